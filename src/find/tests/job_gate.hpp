// Holds a find-in-files worker inside its repaint request (that is, right after a send) until the
// test opens the gate, so a test can act while the job is known to be mid-search.
#pragma once

#include <atomic>
#include <functional>
#include <future>
#include <memory>

namespace penwright::find::testing {

class JobGate {
public:
  JobGate() : opened_(open_.get_future().share()) {}
  ~JobGate() { open(); }  // a failed test must not leave the worker waiting
  JobGate(const JobGate&) = delete;
  JobGate& operator=(const JobGate&) = delete;

  // The repaint callable to start the job with.
  std::function<void()> repaint() {
    return [opened = opened_, held = held_] {
      held->store(true);
      opened.wait();
    };
  }
  bool held() const { return held_->load(); }
  void open() {
    if (!is_open_) open_.set_value();
    is_open_ = true;
  }

private:
  std::promise<void> open_;
  std::shared_future<void> opened_;
  std::shared_ptr<std::atomic<bool>> held_ = std::make_shared<std::atomic<bool>>(false);
  bool is_open_ = false;
};

}  // namespace penwright::find::testing

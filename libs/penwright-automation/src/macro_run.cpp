// The macro player. Bodies run from an explicit stack of frames: nested macros and blocks reach
// thousands of levels, far past what the worker's stack would take by recursion.
//
// [SECTION] Step counts and the PlayMacro check
// [SECTION] The run context and the frame stack
// [SECTION] Conditions
// [SECTION] run_macro, run_macro_by_name, format_macro_error, expand_macro_codes
#include "penwright-automation/macro_run.hpp"

#include <fmt/format.h>

#include <unordered_map>
#include <unordered_set>

#include "macro_step_exec.hpp"

namespace penwright::automation {

// [SECTION] Step counts and the PlayMacro check

namespace {

// The blocks of a step: then and else for If, the body for Loop; none otherwise.
void for_each_body(const MacroStep& step, auto&& visit) {
  if (const auto* i = step_as<steps::If>(step)) {
    visit(i->then_steps);
    if (i->else_steps) visit(*i->else_steps);
  } else if (const auto* l = step_as<steps::Loop>(step)) {
    visit(l->steps);
  }
}

// Visits every step of `body` in text order with its index, without recursion.
void walk_steps(const MacroSteps& body, auto&& visit) {
  struct Pos {
    const MacroSteps* steps;
    std::size_t next;
  };
  std::vector<Pos> stack{{&body, 0}};
  std::uint64_t index = 0;
  while (!stack.empty()) {
    Pos& top = stack.back();
    if (top.next == top.steps->size()) {
      stack.pop_back();
      continue;
    }
    const MacroStep& step = (*top.steps)[top.next++];
    visit(step, index++);
    std::vector<const MacroSteps*> bodies;
    for_each_body(step, [&](const MacroSteps& b) { bodies.push_back(&b); });
    for (auto it = bodies.rbegin(); it != bodies.rend(); ++it) stack.push_back({*it, 0});
  }
}

std::uint64_t count_steps(const MacroSteps& body) {
  std::uint64_t n = 0;
  walk_steps(body, [&](const MacroStep&, std::uint64_t) { ++n; });
  return n;
}

std::optional<MacroRunError> check_references(const Macro& macro, const std::vector<Macro>* collection) {
  std::vector<const Macro*> to_visit{&macro};
  std::unordered_set<std::string_view> visited;
  while (!to_visit.empty()) {
    const Macro* m = to_visit.back();
    to_visit.pop_back();
    if (!visited.insert(m->name).second) continue;
    std::optional<MacroRunError> missing;
    walk_steps(m->steps, [&](const MacroStep& step, std::uint64_t index) {
      const auto* play = step_as<steps::PlayMacro>(step);
      if (!play || missing) return;
      const Macro* found = collection ? find_macro(*collection, play->name) : nullptr;
      if (!found)
        missing = MacroRunError{m->name, index, macro_error::NoMacro{play->name}};
      else
        to_visit.push_back(found);
    });
    if (missing) return missing;
  }
  return std::nullopt;
}

// [SECTION] The run context and the frame stack

enum class Flow : std::uint8_t { SearchFailed = 0, StopRequested = 1, Next = 5, ExitLoop = 6, ExitMacro = 7 };

struct Frame {
  enum class Kind : std::uint8_t { Top, Branch, Loop, Play };
  Kind kind;
  const Macro* macro;       // the running macro
  const MacroSteps* steps;
  std::uint64_t first = 0;  // index of steps[0]
  std::size_t next = 0;     // position of the next step
  std::uint64_t index = 0;  // index of steps[next]
  std::uint64_t limit = 0;  // Loop: count − 1 (unsigned); Play: the runs asked for
  std::uint64_t done = 0;   // Loop: iterations done; Play: runs done

  void restart() {
    next = 0;
    index = first;
  }
};

class Player {
 public:
  Player(const std::vector<Macro>* collection, AutomationHost& host, const MacroRunOptions& options)
      : exec_(host), collection_(collection), options_(options) {}

  bool stop_requested() const { return options_.stop && options_.stop->load(std::memory_order_relaxed); }
  std::uint64_t steps() const { return exec_.steps; }
  StepExecutor& exec() { return exec_; }

  // One run of the macro's body.
  std::expected<Flow, MacroRunError> run_body(const Macro& macro);

 private:
  std::uint64_t nested_count(const MacroSteps& body) {
    auto [it, inserted] = counts_.try_emplace(&body, 0);
    if (inserted) it->second = count_steps(body);
    return it->second;
  }
  std::uint64_t step_size(const MacroStep& step) {
    std::uint64_t n = 1;
    for_each_body(step, [&](const MacroSteps& b) { n += nested_count(b); });
    return n;
  }
  // Pops the frame that ended with `flow` and answers the flow its parent goes on with, or none
  // when the parent simply goes on with its next step.
  std::optional<Flow> finish_frame(Flow flow);
  std::expected<std::optional<Flow>, MacroRunError> start_step(Frame& frame, const MacroStep& step,
                                                               std::uint64_t index);

  StepExecutor exec_;
  const std::vector<Macro>* collection_;
  const MacroRunOptions& options_;
  std::vector<Frame> stack_;
  std::uint64_t depth_ = 0;
  std::unordered_map<const MacroSteps*, std::uint64_t> counts_;
};

std::optional<Flow> Player::finish_frame(Flow flow) {
  Frame child = stack_.back();
  stack_.pop_back();
  switch (child.kind) {
    case Frame::Kind::Top:
      return flow;
    case Frame::Kind::Branch:
      return flow == Flow::Next ? std::nullopt : std::optional(flow);
    case Frame::Kind::Loop:
      if (flow == Flow::ExitLoop) return std::nullopt;
      if (flow != Flow::Next) return flow;
      if (++child.done > child.limit) return std::nullopt;
      if (stop_requested()) return Flow::StopRequested;
      child.restart();
      stack_.push_back(child);
      return std::nullopt;
    case Frame::Kind::Play:
      if (flow == Flow::StopRequested || flow == Flow::SearchFailed) {
        --depth_;
        return flow;
      }
      if (++child.done >= child.limit) {
        --depth_;
        return std::nullopt;
      }
      if (stop_requested()) {
        --depth_;
        return Flow::StopRequested;
      }
      child.restart();
      stack_.push_back(child);
      return std::nullopt;
  }
  return flow;
}

// Starts one step of `frame` (already advanced past it): pushes a frame for a block or a nested
// macro, or runs a plain step. Answers the flow that ends `frame`, if any.
std::expected<std::optional<Flow>, MacroRunError> Player::start_step(Frame& frame, const MacroStep& step,
                                                                     std::uint64_t index) {
  const Macro& macro = *frame.macro;
  auto fail = [&](auto reason) { return std::unexpected(MacroRunError{macro.name, index, std::move(reason)}); };
  if (const auto* play = step_as<steps::PlayMacro>(step)) {
    if (depth_ + 1 > options_.max_depth) return fail(macro_error::TooDeep{options_.max_depth});
    const Macro* called = collection_ ? find_macro(*collection_, play->name) : nullptr;
    if (!called) return fail(macro_error::NoMacro{play->name});
    if (play->count == 0) return std::nullopt;
    if (stop_requested()) return Flow::StopRequested;
    ++depth_;
    stack_.push_back({Frame::Kind::Play, called, &called->steps, 0, 0, 0, play->count, 0});
    return std::nullopt;
  }
  if (const auto* branch = step_as<steps::If>(step)) {
    auto truth = evaluate_condition(exec_, branch->condition);
    if (!truth) return fail(std::move(truth.error()));
    if (*truth) {
      stack_.push_back({Frame::Kind::Branch, &macro, &branch->then_steps, index + 1, 0, index + 1, 0, 0});
    } else if (branch->else_steps) {
      std::uint64_t first = index + 1 + nested_count(branch->then_steps);
      stack_.push_back({Frame::Kind::Branch, &macro, &*branch->else_steps, first, 0, first, 0, 0});
    }
    return std::nullopt;
  }
  if (const auto* loop = step_as<steps::Loop>(step)) {
    if (stop_requested()) return Flow::StopRequested;
    stack_.push_back({Frame::Kind::Loop, &macro, &loop->steps, index + 1, 0, index + 1, loop->count - 1, 0});
    return std::nullopt;
  }
  auto doc = exec_.host.active_document();
  if (doc) exec_.host.begin_undo_group(*doc);
  auto flow = execute_plain_step(exec_, step, macro.on_find_failure, doc);
  if (doc) exec_.host.end_undo_group(*doc);
  ++exec_.steps;
  if (!flow) return fail(std::move(flow.error()));
  if (*flow == StepResult::Next) return std::nullopt;
  return static_cast<Flow>(*flow);
}

std::expected<Flow, MacroRunError> Player::run_body(const Macro& macro) {
  stack_.clear();
  stack_.push_back({Frame::Kind::Top, &macro, &macro.steps, 0, 0, 0, 0, 0});
  for (;;) {
    Frame& frame = stack_.back();
    std::optional<Flow> ending;
    if (frame.next == frame.steps->size()) {
      ending = Flow::Next;
    } else if (stop_requested()) {
      ending = Flow::StopRequested;
    } else {
      const MacroStep& step = (*frame.steps)[frame.next++];
      std::uint64_t index = frame.index;
      frame.index += step_size(step);
      auto started = start_step(frame, step, index);  // may push: `frame` is not used after this
      if (!started) {
        depth_ = 0;
        return std::unexpected(std::move(started.error()));
      }
      ending = *started;
    }
    // A flow ends frames until one goes on.
    while (ending) {
      if (stack_.size() == 1) {
        stack_.pop_back();
        return *ending;
      }
      ending = finish_frame(*ending);
    }
  }
}

// Equal snapshots: same document, flags, length, caret, anchor, line, column and path, and the same
// revision in place of comparing the whole text.
std::optional<DocInfo> snapshot(AutomationHost& host) {
  auto doc = host.active_document();
  if (!doc) return std::nullopt;
  auto info = host.document_info(*doc);
  if (!info) return std::nullopt;
  return std::move(*info);
}

}  // namespace

// [SECTION] run_macro, run_macro_by_name, format_macro_error, expand_macro_codes

MacroRunResult run_macro(const Macro& macro, const std::vector<Macro>* collection, AutomationHost& host,
                         const MacroRunOptions& options) {
  if (auto missing = check_references(macro, collection)) return std::unexpected(std::move(*missing));
  Player player(collection, host, options);
  MacroRunOutcome outcome;
  auto end_with = [&](std::uint8_t end) {
    outcome.steps = player.steps();
    outcome.end = end;
    return outcome;
  };
  for (;;) {
    std::optional<DocInfo> before;
    if (options.until_end_of_file) {
      if (auto now = snapshot(host); now && now->caret_offset >= now->file_size) return end_with(macro_end::end_of_file);
    } else if (outcome.runs == options.count) {
      return end_with(macro_end::all_runs);
    }
    // Also read before every repetition: a macro without steps would never read it otherwise.
    if (player.stop_requested()) return end_with(macro_end::stopped);
    if (options.until_end_of_file) before = snapshot(host);
    auto flow = player.run_body(macro);
    if (!flow) return std::unexpected(std::move(flow.error()));
    if (*flow == Flow::SearchFailed) return end_with(macro_end::search_failed);
    if (*flow == Flow::StopRequested) return end_with(macro_end::stopped);
    ++outcome.runs;
    if (*flow == Flow::ExitMacro) return end_with(macro_end::exit_macro);
    if (before && snapshot(host) == before) return end_with(macro_end::unchanged);
  }
}

MacroRunResult run_macro_by_name(const std::vector<Macro>* collection, std::string_view name, AutomationHost& host,
                                 const MacroRunOptions& options) {
  const Macro* macro = collection ? find_macro(*collection, name) : nullptr;
  if (!macro) return std::unexpected(MacroRunError{std::string(name), 0, macro_error::NoMacro{std::string(name)}});
  return run_macro(*macro, collection, host, options);
}

std::string format_macro_error(const MacroRunError& error) {
  std::string inner = std::visit(
      [](const auto& r) -> std::string {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, macro_error::NoMacro>) return fmt::format("no macro named {}", r.name);
        else if constexpr (std::is_same_v<R, macro_error::TooDeep>)
          return fmt::format("macros nested more than {} deep", r.max_depth);
        else if constexpr (std::is_same_v<R, macro_error::NoDocument>) return "no document is open";
        else if constexpr (std::is_same_v<R, macro_error::ReplaceWithoutQuery>)
          return "Replace has no query and no Find came before it";
        else return r.text;
      },
      error.reason);
  return fmt::format("macro {}, step {}: {}", error.macro, error.step + 1, inner);
}

std::string expand_macro_codes(std::string_view path, std::string_view clipboard, std::string_view selection) {
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '^' || i + 1 == path.size()) {
      out += path[i];
      continue;
    }
    char code = path[i + 1];
    if (code == 'c') out += clipboard;
    else if (code == 's') out += selection;
    else if (code == '^') out += '^';
    else {
      out += '^';
      out += code;
    }
    ++i;
  }
  return out;
}

}  // namespace penwright::automation

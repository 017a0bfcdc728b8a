// The Encrypt/Decrypt File window's record and its job, without the toolkit. UI thread only, except
// the job's own thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "encryption/crypt_action.hpp"
#include "platform/channel.hpp"

namespace penwright::encryption {

// A run of the action on the thread "file-crypt". Dropping it stops the run between pieces and waits
// for it; the temporary file beside the output is then removed.
class CryptJob {
 public:
  // `repaint` is called from the job's thread when the outcome is sent.
  CryptJob(CryptTask task, std::function<void()> repaint);
  CryptJob(const CryptJob&) = delete;
  CryptJob& operator=(const CryptJob&) = delete;
  ~CryptJob();
  // The outcome once the run has ended; then the thread is joined.
  std::optional<CryptOutcome> poll();

 private:
  std::atomic<bool> stop_{false};
  std::optional<platform::Receiver<CryptOutcome>> outcome_;
  std::thread thread_;
};

// The window's record; present in the App while the window is open. The passphrase texts are wiped
// when it goes.
struct CryptDialog {
  CryptDialog() = default;
  CryptDialog(const CryptDialog&) = delete;
  CryptDialog& operator=(const CryptDialog&) = delete;
  ~CryptDialog() {
    wipe(request.passphrase);
    wipe(request.again);
  }

  CryptRequest request;  // input, output, passphrase, again, decrypt and the two check boxes
  std::optional<std::string> message;
  std::unique_ptr<CryptJob> job;  // present while a run is going: the window is read-only
  bool focus_pending = true;      // the keys go to the first field the user needs, once
  // While the keyboard moves to another control: the frames its keys may still wait, and the field
  // that had them (0: none).
  int hold_frames = 0;
  std::uint32_t hold_from = 0;
};

// A fresh record for the command: `document_path` is the active document's path when it has one.
std::unique_ptr<CryptDialog> open_crypt_dialog(bool decrypt, const std::optional<std::string>& document_path);

// The App's block: the window's record, absent while closed, and the repaint handle jobs call.
struct CryptWindowState {
  std::unique_ptr<CryptDialog> dialog;
  std::function<void()> repaint;  // safe from any thread; the App sets it
  std::array<std::uint32_t, 2> password_fields{};  // the toolkit's ids of the two password fields
};

// Starts the window's job, or stores the first failing check's text and starts nothing.
void start_crypt(CryptDialog& dialog, const std::function<void()>& repaint);

// Once per frame: a finished job's outcome. Success: the status text, and the caller drops the
// record. Failure: the message is stored and the window stays.
std::optional<std::string> poll_crypt(CryptDialog& dialog);

}  // namespace penwright::encryption

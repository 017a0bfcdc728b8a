// The window's record: opening from the active document, and the job's start, run and outcome.
#include "encryption/crypt_dialog.hpp"

#include <pthread.h>

namespace penwright::encryption {

namespace {
// Carries one encrypt or decrypt from the window's fields to a result. start_crypt turns the
// request into a checked task and gives it to a CryptJob, whose thread runs it and sends one
// outcome through a channel. poll_crypt collects that outcome on a later frame, drops the job, and
// returns the success text or stores the failure message.
constexpr std::size_t passphrase_room = 1024;
}  // namespace

CryptJob::CryptJob(CryptTask task, std::function<void()> repaint) {
  auto [sender, receiver] = platform::make_channel<CryptOutcome>();
  outcome_.emplace(std::move(receiver));
  // stop_ is declared before thread_, so it exists before the thread can read it.
  thread_ = std::thread([this, task = std::move(task), sender = std::move(sender), repaint = std::move(repaint)]() mutable {
    pthread_setname_np(pthread_self(), "file-crypt");
    CryptOutcome outcome = run_crypt_task(task, &stop_);
    wipe(task.passphrase);
    // Sent before the repaint, so that the frame it causes finds the outcome waiting.
    sender.send(std::move(outcome));
    if (repaint) repaint();
  });
}

CryptJob::~CryptJob() {
  // Set before the join, which would otherwise wait for the whole file.
  stop_.store(true);
  if (thread_.joinable()) thread_.join();
}

std::optional<CryptOutcome> CryptJob::poll() {
  auto outcome = outcome_->try_receive();
  if (outcome && thread_.joinable()) thread_.join();
  return outcome;
}

std::unique_ptr<CryptDialog> open_crypt_dialog(bool decrypt, const std::optional<std::string>& document_path) {
  auto dialog = std::make_unique<CryptDialog>();
  dialog->request.decrypt = decrypt;
  // Room enough that typing never moves a passphrase and leaves an unwiped copy behind.
  dialog->request.passphrase.reserve(passphrase_room);
  dialog->request.again.reserve(passphrase_room);
  if (document_path) {
    const std::string& input = *document_path;
    dialog->request.input = input;
    // Encrypting a.txt suggests a.txt.enc; decrypting a.txt.enc suggests a.txt, and decrypting
    // a.txt suggests a.txt.decrypted.
    if (!decrypt)
      dialog->request.output = input + ".enc";
    else if (input.size() > 3 && input.ends_with(".enc"))
      dialog->request.output = input.substr(0, input.size() - 4);
    else
      dialog->request.output = input + ".decrypted";
  }
  return dialog;
}

void start_crypt(CryptDialog& dialog, const std::function<void()>& repaint) {
  auto task = check_crypt_request(dialog.request);
  if (!task) {
    dialog.message = std::move(task.error());
    dialog.focus_pending = true;
    return;
  }
  dialog.job = std::make_unique<CryptJob>(std::move(*task), repaint);
}

std::optional<std::string> poll_crypt(CryptDialog& dialog) {
  if (!dialog.job) return std::nullopt;
  auto outcome = dialog.job->poll();
  if (!outcome) return std::nullopt;
  // poll has joined the thread already, so this does not block.
  dialog.job.reset();
  if (outcome->succeeded) return std::move(outcome->text);
  dialog.message = std::move(outcome->text);
  dialog.focus_pending = true;
  return std::nullopt;
}

}  // namespace penwright::encryption

// The Encrypt/Decrypt File action without the toolkit: the checks made in the frame, then the file
// to file work of a job (streamed into a file without a name beside the output, named only when all of
// it is good, so that a killed run leaves nothing).
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <string>

namespace penwright::encryption {

// Wipes a text's bytes (a passphrase) before it goes.
void wipe(std::string& text);

// What the user typed in the window.
struct CryptRequest {
  std::string input;
  std::string output;
  std::string passphrase;
  std::string again;  // ignored when decrypting
  bool decrypt = false;
  bool delete_input = false;
  bool replace_output = false;
};

// A request that passed the checks: trimmed paths and its own copy of the passphrase, wiped when it
// goes.
struct CryptTask {
  CryptTask() = default;
  CryptTask(CryptTask&&) = default;
  CryptTask& operator=(CryptTask&&) = default;
  ~CryptTask() { wipe(passphrase); }

  std::string input;   // trimmed, as displayed
  std::string output;  // trimmed, as displayed
  std::string passphrase;
  bool decrypt = false;
  bool delete_input = false;
  bool replace_output = false;
  std::uint32_t iterations = 600'000;  // of a new container; the window never changes it
};

// The checks in order, up to whether the output may be written; the text of the first that fails.
// Input and output are one file also when both exist with the same device and inode.
std::expected<CryptTask, std::string> check_crypt_request(const CryptRequest& request);

// How a run ended: the status text of a success, or the message the window shows.
struct CryptOutcome {
  bool succeeded = false;
  std::string text;
};

// Reads, encrypts or decrypts, writes and deletes as the task says; any thread. A decrypt's plaintext
// gets a name only once the tag checked out (where the output's folder has no unnamed files, the tag
// is checked before any file is created). A new output is created 0600; a replaced one keeps its
// mode. What killed writers left in the output's folder is removed first. `stop` ends the run between
// pieces, the output untouched.
CryptOutcome run_crypt_task(const CryptTask& task, const std::atomic<bool>* stop = nullptr);

}  // namespace penwright::encryption

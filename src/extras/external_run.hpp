// Running an outside text filter (HTML Tidy, xmllint) on a worker thread: one thread per run, one
// result sent over the run's channel, then a repaint request. The UI thread keeps the receiving end
// in an ExternalRun and polls it once per frame; dropping it discards the run's result.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include <platform/channel.hpp>

namespace penwright::extras {

// The program's output (the text to put in), or the error text to show.
using ExternalResult = std::expected<std::string, std::string>;

// What a failed start of `program` says: a start the system refused reads "{program}: {reason}" and
// becomes "{program} is not installed or could not start: {reason}"; a failure after the start is
// the reason alone.
std::string start_error_text(std::string_view program, std::string_view detail);
// Whether `error` is the text of a program that never started.
bool is_not_started_text(std::string_view error, std::string_view program);

// The one run in flight, with what its result is to replace.
struct ExternalRun {
  platform::Receiver<ExternalResult> result;
  std::uint64_t document_id = 0;
  std::uint64_t start = 0, end = 0;  // the character range whose text was sent
  std::uint64_t revision = 0;        // the document's revision when it was sent
  std::string program;               // "tidy" or "xmllint"
  // xmllint heads its output with a declaration the sent text lacked (see without_added_declaration).
  bool drop_declaration = false;
};

// Runs `program` (found on PATH) with `args`, feeding it `input`; sends the output on success (exit
// 0, or exit 1 with output that is not blank), else the error text; then calls `repaint`. A program
// that cannot start gives "{} is not installed or could not start: {}"; one that writes more than
// 64 MiB is stopped and gives "{} wrote more than 64 MiB; the text is unchanged".
void run_external_program(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                          platform::Sender<ExternalResult> sender, const std::function<void()>& repaint);

// Starts run_external_program on a thread of its own and returns the receiving end of its result.
platform::Receiver<ExternalResult> spawn_external_run(std::string program, std::vector<std::string> args,
                                                      std::string input, std::function<void()> repaint);

// The output without its first line when that line is an XML declaration ("<?xml … ?>"): xmllint
// adds one to every document, which inside a larger file makes the XML malformed.
std::string without_added_declaration(std::string output);

}  // namespace penwright::extras

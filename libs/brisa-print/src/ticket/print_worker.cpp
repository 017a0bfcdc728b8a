// The thread "print job": the ticket agreed with the printer, the copy decision, the sheets placed
// and imposed, the commit, the spool file written and sent once per job, with page progress.
#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>
#include <variant>

#include <fmt/format.h>

#include <platform/fs.hpp>

#include "brisa-print/impose.hpp"
#include "brisa-print/placement.hpp"
#include "brisa-print/ticket/confirm.hpp"
#include "brisa-print/ticket/print_job.hpp"
#include "brisa-print/ticket/schema_doc.hpp"
#include "brisa-print/ticket/ticket_provider.hpp"

namespace brisa::print {

namespace {

using Failure = std::unexpected<std::string>;

// There are 25400 micrometres and 72 points to the inch, so 210000 becomes about 595.28.
double micrometres_to_points(std::uint32_t um) { return static_cast<double>(um) * 72 / 25400; }

// The printer's capabilities, optionally for a ticket's paper; none when they cannot be read.
std::optional<std::string> capabilities_of(const PrintWorkerInput& in, std::optional<std::string_view> ticket) {
  // The lock covers both the query and the conversion, and is released on return, before
  // print_job_worker takes the same lock for the commit.
  std::scoped_lock lock(provider_lock());
  const auto attributes = in.system.attributes(in.printer);
  if (!attributes) return std::nullopt;
  return print_capabilities(*attributes, ticket);
}

// Unreadable capabilities give the default summary and not an error, so the copy decision goes on
// without them.
CapabilitySummary capability_flags(const PrintWorkerInput& in) {
  const auto text = capabilities_of(in, std::nullopt);
  return text ? capability_summary(*text) : CapabilitySummary{};
}

double printer_margin(const PrintWorkerInput& in, std::string_view ticket) {
  const auto text = capabilities_of(in, ticket);
  const auto margin = text ? largest_unprintable_margin(*text) : std::nullopt;
  return margin ? micrometres_to_points(*margin) : 0;
}

std::expected<MergedTicket, std::string> agreed_ticket(const PrintWorkerInput& in, const PrintOptions& options) {
  auto merged = merge_print_ticket(in.system, in.printer, options, in.sheet_width, in.sheet_height, in.landscape);
  if (!merged) return merged;
  if (auto utf8 = check_utf8(merged->ticket); !utf8) return Failure(utf8.error());
  return merged;
}

// How the copies get made. With a mode other than None they are laid out inside one file and
// `jobs` is 1; with `jobs` above 1 the same file is sent that many times. In both cases the ticket
// was merged for a single copy, so the copies are not multiplied twice.
struct CopyPlan {
  MergedTicket ticket;
  CopyMode mode = CopyMode::None;
  std::uint64_t jobs = 1;
};

std::expected<CopyPlan, std::string> decide_copies(const PrintWorkerInput& in) {
  auto ticket = agreed_ticket(in, in.options);
  if (!ticket) return Failure(ticket.error());
  // This first try uses an empty capability summary. The printer's capabilities are read only if
  // it fails or if collation matters for these options and sheets.
  const auto first = confirm_job_settings(ticket->ticket, in.options, in.sheets, CapabilitySummary{});
  if (first && !collation_matters(in.options, in.sheets)) return CopyPlan{std::move(*ticket)};
  const CapabilitySummary flags = capability_flags(in);
  if (program_collates(in.options, in.sheets, flags)) {
    // The program makes the copies itself on this path, so the ticket is agreed again with a count
    // of one and that second ticket is the one confirmed.
    PrintOptions single = in.options;
    single.copies = 1;
    auto second = agreed_ticket(in, single);
    if (!second) return Failure(second.error());
    if (auto kept = confirm_job_settings(second->ticket, single, in.sheets, flags); !kept) return Failure(kept.error());
    const SheetSides sides = ticket_sheet_sides(second->ticket);
    // The copy layout depends on whether sheets are printed on one side or both. When the ticket
    // does not tell, each copy becomes its own job: three copies give three jobs.
    if (sides == SheetSides::Unknown) return CopyPlan{std::move(*second), CopyMode::None, clamped_copies(in.options.copies)};
    return CopyPlan{std::move(*second), sides == SheetSides::TwoSided ? CopyMode::TwoSided : CopyMode::OneSided, 1};
  }
  // A failed first try gets a second chance with the real capabilities, and only this second error
  // is reported.
  if (!first)
    if (auto again = confirm_job_settings(ticket->ticket, in.options, in.sheets, flags); !again) return Failure(again.error());
  return CopyPlan{std::move(*ticket)};
}

std::expected<std::vector<SheetPlacement>, std::string> placements(const PrintWorkerInput& in, const MergedTicket& ticket) {
  if (!in.options.fit_to_paper) return place_sheets_on_paper(in.pdf.pages, in.sheet_width, in.sheet_height, false, 0);
  const double margin = printer_margin(in, ticket.ticket);
  const double a = micrometres_to_points(ticket.paper_width_um), b = micrometres_to_points(ticket.paper_height_um);
  // The ticket's paper sides are ordered by length first, so the result does not depend on which
  // one it calls the width. For 210000 by 297000 in landscape, the 297000 side becomes the width.
  const double long_side = std::max(a, b), short_side = std::min(a, b);
  return in.landscape ? place_sheets_on_paper(in.pdf.pages, long_side, short_side, true, margin)
                      : place_sheets_on_paper(in.pdf.pages, short_side, long_side, true, margin);
}

// The bytes to spool: the imposed copy, or the input itself when no sheet needs placing.
struct SpoolBytes {
  // Empty when the input's own bytes are spooled.
  std::vector<std::uint8_t> imposed;
  // A view of `imposed` or of the input's data. Moving the struct keeps the vector's buffer and so
  // the view; a copy would still point into the original.
  PdfBytes bytes;
};

// The plan falls back to one job per copy when the copies cannot be laid out.
// Copies are laid out even when no sheet needs placing, or they would be lost.
std::expected<SpoolBytes, std::string> imposed(const PrintWorkerInput& in, const std::vector<SheetPlacement>& placed, CopyPlan& plan) {
  const auto owned = [](std::vector<std::uint8_t>&& bytes) {
    SpoolBytes out{std::move(bytes), {}};
    out.bytes = out.imposed;
    return out;
  };
  if (plan.mode != CopyMode::None) {
    const DuplexState sides = plan.mode == CopyMode::TwoSided ? DuplexState::TwoSided : DuplexState::OneSided;
    ImposeResult copies = impose_sheets(in.pdf, placed, clamped_copies(in.options.copies), sides);
    if (auto* bytes = std::get_if<std::vector<std::uint8_t>>(&copies)) return owned(std::move(*bytes));
    if (auto* error = std::get_if<ImposeError>(&copies)) return Failure(std::move(error->text));
    // Reached when imposing gave neither bytes nor an error. Mode and job count change together,
    // and since the plan is the caller's object, the send loop and the summary see the new values.
    plan.mode = CopyMode::None;
    plan.jobs = clamped_copies(in.options.copies);
  }
  // Nothing to place in a single copy: the input's bytes are spooled as they are, without copying them.
  if (placed.empty()) return SpoolBytes{{}, in.pdf.data};
  ImposeResult once = impose_sheets(in.pdf, placed, 1, DuplexState::Undetermined);
  if (auto* bytes = std::get_if<std::vector<std::uint8_t>>(&once)) return owned(std::move(*bytes));
  if (auto* error = std::get_if<ImposeError>(&once)) return Failure(std::move(error->text));
  return SpoolBytes{{}, in.pdf.data};
}

// The file must not exist yet and is created readable and writable by its owner alone. Closing is
// checked as well, because a write error can surface only then.
std::expected<void, std::string> write_spool_file(const std::string& path, PdfBytes bytes) {
  const auto written_error = [](const platform::IoError& e) { return Failure(fmt::format("the print job could not be written: {}", e.text)); };
  auto file = platform::create_exclusive(path, 0600);
  if (!file) return written_error(file.error());
  const std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (auto written = platform::write_all(*file, all); !written) return written_error(written.error());
  if (auto closed = file->close(); !closed) return written_error(closed.error());
  return {};
}

// `k` is the number of jobs already sent. With none sent the text is passed on unchanged; with k =
// 2 of 5 it says that 2 of 5 copies were sent, so the user does not print those again.
std::string copies_failure_text(std::uint64_t k, std::uint64_t jobs, std::string text) {
  if (k == 0) return text;
  return fmt::format("{} of {} copies were sent, each as a job of its own, and the next was not: {}", k, jobs, text);
}

}  // namespace

// Accepts only well-formed UTF-8 and names the first bad index. Text that ends inside a character
// is reported as incomplete, a wrong byte as invalid.
std::expected<void, std::string> check_utf8(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const auto continuation = [](std::uint8_t b) { return (b & 0xC0) == 0x80; };
  const auto invalid = [](std::size_t length, std::size_t at) {
    return Failure(fmt::format("invalid utf-8 sequence of {} bytes from index {}", length, at));
  };
  const auto incomplete = [](std::size_t at) { return Failure(fmt::format("incomplete utf-8 byte sequence from index {}", at)); };
  for (std::size_t i = 0; i < text.size();) {
    const std::uint8_t b = byte(i);
    if (b < 0x80) {
      ++i;
      continue;
    }
    // The lead byte sets the length. Continuation bytes, C0 and C1 (which could only start
    // overlong forms) and everything from F5 up get width 0 and are refused.
    const std::size_t width = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    if (width == 0) return invalid(1, i);
    if (i + 1 >= text.size()) return incomplete(i);
    const std::uint8_t second = byte(i + 1);
    // Four lead bytes narrow the range of the second byte: E0 and F0 to rule out overlong forms,
    // ED to rule out surrogates, F4 to stay within U+10FFFF. ED A0 80, which would be U+D800,
    // fails here because A0 is above 9F.
    const std::uint8_t low = b == 0xE0 ? 0xA0 : b == 0xF0 ? 0x90 : 0x80;
    const std::uint8_t high = b == 0xED ? 0x9F : b == 0xF4 ? 0x8F : 0xBF;
    if (second < low || second > high) return invalid(1, i);
    for (std::size_t k = 2; k < width; ++k) {
      if (i + k >= text.size()) return incomplete(i);
      // The length reported is the count of good bytes before the bad one: E2 82 41 gives 2 bytes
      // from index 0.
      if (!continuation(byte(i + k))) return invalid(k, i);
    }
    i += width;
  }
  return {};
}

// Everything that can be worked out without side effects comes first: the copy plan, the placement
// and the imposed bytes. A failure there leaves no spool file and no job.
std::expected<PrintSummary, std::string> print_job_worker(const PrintWorkerInput& in, ProgressChannel& progress) {
  auto plan = decide_copies(in);
  if (!plan) return Failure(plan.error());
  const auto placed = placements(in, plan->ticket);
  if (!placed) return Failure(placed.error());
  const auto bytes = imposed(in, *placed, *plan);
  if (!bytes) return Failure(bytes.error());

  // Held without a break from the ticket check through the commit and the file write into the
  // first send.
  std::unique_lock hold(provider_lock());
  if (auto ticket = read_schema_document(plan->ticket.ticket, SchemaRoot::PrintTicket); !ticket)
    return Failure(fmt::format("the print ticket could not be turned into CUPS job attributes: {}", ticket.error()));
  // The commit comes before the file is written, so a job whose commit fails leaves nothing on
  // disk and sends nothing.
  if (auto committed = commit_job(*in.cancel); !committed) return Failure(committed.error());
  if (auto written = write_spool_file(in.spool_path, bytes->bytes); !written) return Failure(written.error());

  const PageProgress send = [&](std::uint64_t done, std::uint64_t total) { progress.send({done, total}); };
  for (std::uint64_t k = 0; k < plan->jobs; ++k) {
    // The first pass arrives with the lock held; later ones take it again, as it is let go between
    // jobs. render_pdf_pages receives the lock object and may return without owning it, and
    // unlocking it then would throw, hence the ownership test after the call.
    if (!hold.owns_lock()) hold.lock();
    auto sent = render_pdf_pages(in.system, in.printer, in.spool_path, plan->ticket.ticket, hold, send, k, plan->jobs);
    if (hold.owns_lock()) hold.unlock();
    if (!sent) return Failure(copies_failure_text(k, plan->jobs, std::move(sent.error())));
  }
  // The clamped count is reported when the program made the copies, otherwise the count exactly as
  // requested.
  const std::uint32_t copies = plan->mode != CopyMode::None || plan->jobs > 1 ? clamped_copies(in.options.copies) : in.options.copies;
  return PrintSummary{copies, plan->mode, plan->jobs};
}

// Runs the job on its own thread while the calling thread waits and delivers progress, so
// `on_progress` is called on the caller's thread.
std::expected<PrintSummary, std::string> run_on_print_thread(const PrintWorkerInput& input, const PageProgress& on_progress) {
  ProgressChannel channel;
  // With no one reading the pages' progress, each page would still wait for this thread to wake.
  if (!on_progress) channel.close_receiver();
  std::expected<PrintSummary, std::string> result =
      Failure("the print job stopped unexpectedly; check the printer's queue before printing again");
  std::thread worker;
  try {
    worker = std::thread([&] {
      pthread_setname_np(pthread_self(), "print job");
      // An exception that left the thread's function would end the whole process, so it is turned
      // into a failed result.
      try {
        result = print_job_worker(input, channel);
      } catch (...) {
        result = Failure("the print job stopped unexpectedly; check the printer's queue before printing again");
      }
      // Placed after the try block so that it runs for a thrown exception too; the receive loop
      // below depends on it to end.
      channel.close_sender();
    });
  } catch (const std::system_error& e) {
    return Failure(fmt::format("the print job could not be started: {}", std::strerror(e.code().value())));
  }
  while (const auto message = channel.receive())
    if (on_progress) on_progress(message->done, message->total);
  // The worker writes `result`, so it may be read only after this join.
  worker.join();
  return result;
}

}  // namespace brisa::print

// The checks that the printer's driver kept what the job asked for, run on the merged ticket before
// anything is sent. The first failing step decides the message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "brisa-print/ticket/job.hpp"
#include "brisa-print/ticket/ticket_read.hpp"

namespace brisa::print {

struct PaperSize {
  std::uint32_t width_um = 0;
  std::uint32_t height_um = 0;
  bool operator==(const PaperSize&) const = default;
};

// Where the ticket readers' warnings go; none by default, and then no warning is even formatted.
// Safe to set from any thread.
using TicketWarningSink = std::function<void(std::string_view warning)>;
void set_ticket_warning_sink(TicketWarningSink sink);

// The paper the driver confirmed: its own size, or the request's when it reported one side only.
std::expected<PaperSize, std::string> confirm_paper_and_orientation(std::string_view merged, std::optional<PaperSize> request,
                                                                    bool landscape);
std::expected<void, std::string> confirm_dialog_settings(std::string_view dialog_ticket, std::string_view merged);
std::expected<void, std::string> confirm_job_settings(std::string_view merged, const PrintOptions& options, std::size_t sheets,
                                                      const CapabilitySummary& summary);

// The copies a job makes: 0 counts as 1, and never more than 999.
std::uint32_t clamped_copies(std::uint32_t copies);
bool collation_matters(const PrintOptions& options, std::size_t sheets);
// The driver cannot collate: the worker prints collated copies itself.
bool program_collates(const PrintOptions& options, std::size_t sheets, const CapabilitySummary& summary);

}  // namespace brisa::print

// The PrintTicket texts the program hands to the printer's driver, and the driver-dialog ticket with
// the features this program controls cut out.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "brisa-print/ticket/job.hpp"
#include "brisa-print/ticket/ticket_read.hpp"

namespace brisa::print {

inline constexpr std::string_view kStripFailure =
    "the printer driver's settings are not a PrintTicket it can read; choose them again in its dialog";

std::string_view duplex_mode_name(DuplexMode mode);
std::string write_print_ticket(const PrintOptions& options, bool landscape, DuplexLevel level, bool grayscale);
std::string empty_print_ticket();
std::expected<std::string, std::string> strip_controlled_features(std::string_view dialog_ticket, const PrintOptions& options);

}  // namespace brisa::print

// The print-ticket provider on IPP: a printer's attributes as PrintCapabilities, tickets merged the
// way the printer takes them, and tickets turned into job attributes and back.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <platform/print_system.hpp>

namespace brisa::print {

inline constexpr std::string_view kCupsUri = "urn:penwright:cups";

// The media keyword's size from its PWG self-describing name (iso_a4_210x297mm, na_letter_8.5x11in).
std::optional<std::pair<std::uint32_t, std::uint32_t>> pwg_keyword_size_um(std::string_view keyword);

// The printer's PrintCapabilities; the imageable area is the ticket's paper's (else the default's).
std::string print_capabilities(const platform::PrinterAttributes& printer, std::optional<std::string_view> ticket = std::nullopt);

// The delta's features and parameter inits replace the base's by name; then an option the printer
// lacks becomes its default (none: the feature goes), copies are capped, and a missing feature takes
// the printer's default. Reader failures are the document reader's texts.
std::expected<std::string, std::string> merge_tickets(const platform::PrinterAttributes& printer, std::string_view base,
                                                      std::string_view delta);
// The ticket the printer prints with when asked for nothing.
std::expected<std::string, std::string> default_ticket(const platform::PrinterAttributes& printer);

// The job attributes a ticket asks for, and the ticket for the attributes a job has.
platform::JobSettings job_attributes(std::string_view ticket);
std::string job_ticket(const platform::JobSettings& settings);

}  // namespace brisa::print

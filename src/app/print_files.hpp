// "-p": each file of the command line printed on the default printer, then the process ends.
#pragma once

#include <cstdio>
#include <vector>

#include "app/command_line.hpp"

namespace platform {
class PrintSystem;
}

namespace penwright::app {

// Each file read, decoded, laid out with the default page setup and sent as one job of one copy,
// waiting until the print system holds it; each failure is one "penwright: could not print {}: {}"
// line on `errors`. The exit status: 1 when there was no file or any file failed, else 0.
int print_files(const std::vector<FileArg>& files, platform::PrintSystem& system, std::FILE* errors);

// `print_files` on the print system the CUPS client settings name, then exit with its status.
[[noreturn]] void print_files_and_exit(const std::vector<FileArg>& files);

}  // namespace penwright::app

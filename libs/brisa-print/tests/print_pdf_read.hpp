// brisa-print-pdf read FILE and fuzz FILE...: the reader's view of a PDF as JSON, and the fuzz entry.
#pragma once

#include <string>
#include <string_view>
#include <vector>

int print_pdf_read(const std::vector<std::string_view>& files);
int print_pdf_fuzz(const std::vector<std::string_view>& files);

// A whole file into out; false when it cannot be read.
bool read_file(std::string_view path, std::string& out);
std::string json_string(std::string_view s);

// brisa-print-pdf impose [options] IN OUT: the placements and the imposed file's page count as JSON.
#pragma once

#include <string_view>
#include <vector>

int print_pdf_impose(const std::vector<std::string_view>& args);

// The print system on CUPS over IPP: one connection per call, 5 s to connect, 30 s for each wait.
#include <cups/cups.h>
#include <cups/ipp.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "platform/print_system.hpp"

namespace platform {

namespace {

constexpr int kConnectMs = 5000;
constexpr double kWaitSeconds = 30.0;
constexpr std::size_t kPiece = 64 * 1024;

// Gives up on a wait that ran its whole time.
int stop_waiting(http_t*, void*) { return 0; }

struct HttpClose {
  void operator()(http_t* http) const { httpClose(http); }
};
using Http = std::unique_ptr<http_t, HttpClose>;
struct IppDelete {
  void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using Ipp = std::unique_ptr<ipp_t, IppDelete>;

std::vector<std::string> strings_of(ipp_t* response, const char* name) {
  std::vector<std::string> out;
  if (ipp_attribute_t* a = ippFindAttribute(response, name, IPP_TAG_ZERO))
    for (int i = 0; i < ippGetCount(a); ++i)
      if (const char* s = ippGetString(a, i, nullptr)) out.emplace_back(s);
  return out;
}

std::optional<std::string> string_of(ipp_t* ipp, const char* name) {
  ipp_attribute_t* a = ippFindAttribute(ipp, name, IPP_TAG_ZERO);
  const char* s = a ? ippGetString(a, 0, nullptr) : nullptr;
  return s ? std::optional<std::string>(s) : std::nullopt;
}

std::optional<int> integer_of(ipp_t* ipp, const char* name) {
  ipp_attribute_t* a = ippFindAttribute(ipp, name, IPP_TAG_ZERO);
  if (!a) return std::nullopt;
  const ipp_tag_t tag = ippGetValueTag(a);
  if (tag != IPP_TAG_INTEGER && tag != IPP_TAG_ENUM) return std::nullopt;
  return ippGetInteger(a, 0);
}

KeywordChoice keyword_choice(ipp_t* response, const std::string& name) {
  return {strings_of(response, (name + "-supported").c_str()), string_of(response, (name + "-default").c_str())};
}

EnumChoice enum_choice(ipp_t* response, const std::string& name) {
  EnumChoice out;
  if (ipp_attribute_t* a = ippFindAttribute(response, (name + "-supported").c_str(), IPP_TAG_ENUM))
    for (int i = 0; i < ippGetCount(a); ++i) out.supported.push_back(ippGetInteger(a, i));
  out.default_value = integer_of(response, (name + "-default").c_str());
  return out;
}

std::optional<Resolution> resolution_at(ipp_attribute_t* a, int i) {
  ipp_res_t units;
  int y = 0;
  const int x = ippGetResolution(a, i, &y, &units);
  if (x <= 0 || y <= 0) return std::nullopt;
  if (units == IPP_RES_PER_CM) return Resolution{static_cast<int>(x * 2.54 + 0.5), static_cast<int>(y * 2.54 + 0.5)};
  return Resolution{x, y};
}

std::uint32_t hundredths_to_um(int v) { return v > 0 ? static_cast<std::uint32_t>(v) * 10U : 0U; }

std::vector<MediaMargins> media_margins(ipp_t* response) {
  std::vector<MediaMargins> out;
  ipp_attribute_t* db = ippFindAttribute(response, "media-col-database", IPP_TAG_BEGIN_COLLECTION);
  for (int i = 0; db && i < ippGetCount(db); ++i) {
    ipp_t* col = ippGetCollection(db, i);
    ipp_attribute_t* size = ippFindAttribute(col, "media-size", IPP_TAG_BEGIN_COLLECTION);
    if (!size) continue;
    ipp_t* dims = ippGetCollection(size, 0);
    const auto x = integer_of(dims, "x-dimension");
    const auto y = integer_of(dims, "y-dimension");
    if (!x || !y) continue;  // a range of custom sizes
    out.push_back({hundredths_to_um(*x), hundredths_to_um(*y), hundredths_to_um(integer_of(col, "media-left-margin").value_or(0)),
                   hundredths_to_um(integer_of(col, "media-right-margin").value_or(0)),
                   hundredths_to_um(integer_of(col, "media-top-margin").value_or(0)),
                   hundredths_to_um(integer_of(col, "media-bottom-margin").value_or(0))});
  }
  return out;
}

JobSettings job_settings_of(ipp_t* response) {
  JobSettings s;
  s.copies = integer_of(response, "copies");
  s.multiple_document_handling = string_of(response, "multiple-document-handling");
  s.sides = string_of(response, "sides");
  s.print_color_mode = string_of(response, "print-color-mode");
  s.orientation_requested = integer_of(response, "orientation-requested");
  s.media = string_of(response, "media");
  s.print_scaling = string_of(response, "print-scaling");
  if (ipp_attribute_t* a = ippFindAttribute(response, "printer-resolution", IPP_TAG_RESOLUTION)) s.printer_resolution = resolution_at(a, 0);
  s.print_quality = integer_of(response, "print-quality");
  return s;
}

void add_job_settings(ipp_t* request, const JobSettings& s) {
  if (s.copies) ippAddInteger(request, IPP_TAG_JOB, IPP_TAG_INTEGER, "copies", *s.copies);
  const auto keyword = [&](const char* name, const std::optional<std::string>& v) {
    if (v) ippAddString(request, IPP_TAG_JOB, IPP_TAG_KEYWORD, name, nullptr, v->c_str());
  };
  keyword("multiple-document-handling", s.multiple_document_handling);
  keyword("sides", s.sides);
  keyword("print-color-mode", s.print_color_mode);
  if (s.orientation_requested) ippAddInteger(request, IPP_TAG_JOB, IPP_TAG_ENUM, "orientation-requested", *s.orientation_requested);
  keyword("media", s.media);
  keyword("print-scaling", s.print_scaling);
  if (s.printer_resolution)
    ippAddResolution(request, IPP_TAG_JOB, "printer-resolution", IPP_RES_PER_INCH, s.printer_resolution->x_dpi, s.printer_resolution->y_dpi);
  if (s.print_quality) ippAddInteger(request, IPP_TAG_JOB, IPP_TAG_ENUM, "print-quality", *s.print_quality);
}

class CupsPrintSystem final : public PrintSystem {
 public:
  explicit CupsPrintSystem(std::optional<std::string> server) {
    if (server) {
      server_ = *server;
    } else {
      server_ = cupsServer();
      if (!server_.starts_with('/')) server_ += fmt::format(":{}", ippPort());
    }
  }

  std::expected<std::vector<PrinterRecord>, std::string> printers() override {
    auto http = connect();
    if (!http) return std::unexpected(http.error());
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    static const std::array<const char*, 2> wanted = {"printer-name", "sides-supported"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", static_cast<int>(wanted.size()), nullptr,
                  wanted.data());
    auto response = call(http->get(), request, "/", "CUPS-Get-Printers", {});
    if (!response) return std::unexpected(response.error());
    std::vector<PrinterRecord> out;
    // One group of printer attributes per printer, separated by IPP_TAG_ZERO.
    PrinterRecord current;
    const auto flush = [&] {
      if (!current.name.empty()) out.push_back(std::move(current));
      current = {};
    };
    for (ipp_attribute_t* a = ippFirstAttribute(response->get()); a; a = ippNextAttribute(response->get())) {
      const char* name = ippGetName(a);
      if (!name) {
        flush();
        continue;
      }
      if (ippGetGroupTag(a) != IPP_TAG_PRINTER) continue;
      if (std::strcmp(name, "printer-name") == 0) {
        current.name = ippGetString(a, 0, nullptr);
        current.server = server_;
      } else if (std::strcmp(name, "sides-supported") == 0) {
        for (int i = 0; i < ippGetCount(a); ++i) current.sides_supported.emplace_back(ippGetString(a, i, nullptr));
      }
    }
    flush();
    return out;
  }

  std::expected<std::optional<std::string>, std::string> default_printer() override {
    auto http = connect();
    if (!http) return std::unexpected(http.error());
    cups_dest_t* dest = cupsGetNamedDest(http->get(), nullptr, nullptr);
    if (!dest) {
      const ipp_status_t status = cupsLastError();
      if (status != IPP_STATUS_OK && status != IPP_STATUS_ERROR_NOT_FOUND)
        return std::unexpected(refused("CUPS-Get-Default", cupsLastErrorString()));
      return std::optional<std::string>{};
    }
    std::optional<std::string> name(dest->name);
    cupsFreeDests(1, dest);
    return name;
  }

  std::expected<PrinterAttributes, std::string> attributes(std::string_view name) override {
    auto http = connect();
    if (!http) return std::unexpected(http.error());
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    add_printer_uri(request, name);
    static const std::array<const char*, 23> wanted = {
        "media-supported", "media-default", "media-col-database", "media-type-supported", "media-type-default",
        "sides-supported", "sides-default", "print-color-mode-supported", "print-color-mode-default",
        "multiple-document-handling-supported", "multiple-document-handling-default", "print-scaling-supported",
        "print-scaling-default", "orientation-requested-supported", "orientation-requested-default",
        "print-quality-supported", "print-quality-default", "printer-resolution-supported", "printer-resolution-default",
        "copies-supported", "copies-default", "printer-name", "printer-state"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", static_cast<int>(wanted.size()), nullptr,
                  wanted.data());
    auto response = call(http->get(), request, "/", "Get-Printer-Attributes", std::string(name));
    if (!response) return std::unexpected(response.error());
    ipp_t* r = response->get();
    PrinterAttributes out;
    out.name = std::string(name);
    for (auto& keyword : strings_of(r, "media-supported")) {
      if (keyword.starts_with("custom_min_") || keyword.starts_with("custom_max_")) continue;
      MediaRecord m{keyword, keyword, 0, 0};
      if (pwg_media_t* pwg = pwgMediaForPWG(keyword.c_str())) {
        if (pwg->ppd) m.display_name = pwg->ppd;
        m.width_um = hundredths_to_um(pwg->width);
        m.height_um = hundredths_to_um(pwg->length);
      }
      out.media.push_back(std::move(m));
    }
    out.media_default = string_of(r, "media-default");
    out.media_margins = media_margins(r);
    out.media_type = keyword_choice(r, "media-type");
    out.sides = keyword_choice(r, "sides");
    out.print_color_mode = keyword_choice(r, "print-color-mode");
    out.multiple_document_handling = keyword_choice(r, "multiple-document-handling");
    out.print_scaling = keyword_choice(r, "print-scaling");
    out.orientation_requested = enum_choice(r, "orientation-requested");
    out.print_quality = enum_choice(r, "print-quality");
    if (ipp_attribute_t* a = ippFindAttribute(r, "printer-resolution-supported", IPP_TAG_RESOLUTION))
      for (int i = 0; i < ippGetCount(a); ++i)
        if (auto res = resolution_at(a, i)) out.resolution_supported.push_back(*res);
    if (ipp_attribute_t* a = ippFindAttribute(r, "printer-resolution-default", IPP_TAG_RESOLUTION)) out.resolution_default = resolution_at(a, 0);
    if (ipp_attribute_t* a = ippFindAttribute(r, "copies-supported", IPP_TAG_RANGE)) {
      int upper = 0;
      (void)ippGetRange(a, 0, &upper);
      out.copies_max = upper;
    }
    out.copies_default = integer_of(r, "copies-default");
    return out;
  }

  std::expected<CreatedJob, std::string> create_job(std::string_view printer, std::string_view job_name,
                                                    const JobSettings& settings) override {
    auto http = connect();
    if (!http) return std::unexpected(http.error());
    ipp_t* request = ippNewRequest(IPP_OP_CREATE_JOB);
    add_printer_uri(request, printer);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, std::string(job_name).c_str());
    add_job_settings(request, settings);
    auto response = call(http->get(), request, resource(printer).c_str(), "Create-Job", std::string(printer));
    if (!response) return std::unexpected(response.error());
    const auto id = integer_of(response->get(), "job-id");
    if (!id) return std::unexpected(refused("Create-Job", "no job-id in the answer"));
    ipp_t* query = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    add_printer_uri(query, printer);
    ippAddInteger(query, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", *id);
    ippAddString(query, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    auto job = call(http->get(), query, "/jobs/", "Get-Job-Attributes", std::string(printer));
    if (!job) {
      (void)cancel(http->get(), printer, *id);
      return std::unexpected(job.error());
    }
    return CreatedJob{*id, job_settings_of(job->get())};
  }

  std::expected<void, std::string> send_document(std::string_view printer, int job_id, const std::string& path,
                                                 const SendProgress& progress) override {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(fmt::format("{}: {}", path, std::strerror(errno)));
    struct stat st {};
    const bool sized = ::fstat(fd, &st) == 0;
    const auto total = sized ? static_cast<std::uint64_t>(st.st_size) : 0;
    auto result = send_file(printer, job_id, fd, total, progress);
    ::close(fd);
    return result;
  }

  std::expected<std::optional<std::string>, std::string> job_stopped(std::string_view printer, int job_id) override {
    auto http = connect();
    if (!http) return std::unexpected(http.error());
    ipp_t* query = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    add_printer_uri(query, printer);
    ippAddInteger(query, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job_id);
    ippAddString(query, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    static const std::array<const char*, 3> wanted = {"job-state", "job-state-reasons", "job-printer-state-message"};
    ippAddStrings(query, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", static_cast<int>(wanted.size()), nullptr,
                  wanted.data());
    auto job = call(http->get(), query, "/jobs/", "Get-Job-Attributes", std::string(printer));
    if (!job) return std::unexpected(job.error());
    const int state = integer_of(job->get(), "job-state").value_or(IPP_JSTATE_PENDING);
    if (state != IPP_JSTATE_CANCELED && state != IPP_JSTATE_ABORTED) return std::optional<std::string>{};
    std::string why;
    for (const auto& reason : strings_of(job->get(), "job-state-reasons")) why += (why.empty() ? "" : ", ") + reason;
    if (const auto message = string_of(job->get(), "job-printer-state-message"); message && !message->empty())
      why += (why.empty() ? "" : " (") + *message + (why.empty() ? "" : ")");
    return std::optional<std::string>(why.empty() ? (state == IPP_JSTATE_CANCELED ? "canceled" : "aborted") : why);
  }

  std::expected<void, std::string> cancel_job(std::string_view printer, int job_id) override {
    auto http = connect();
    if (!http) return std::unexpected(http.error());
    return cancel(http->get(), printer, job_id);
  }

 private:
  std::expected<Http, std::string> connect() const {
    std::string host = server_;
    int port = 0;
    if (!host.starts_with('/')) {
      const auto colon = host.rfind(':');
      if (colon == std::string::npos || host.find(']', colon) != std::string::npos) {
        port = ippPort();
      } else {
        port = std::atoi(host.c_str() + colon + 1);
        host.resize(colon);
      }
      if (host.starts_with('[') && host.ends_with(']')) host = host.substr(1, host.size() - 2);
    }
    int cancel = 0;
    http_t* http = httpConnect2(host.c_str(), port, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1, kConnectMs, &cancel);
    if (!http) return std::unexpected(no_answer());
    httpSetTimeout(http, kWaitSeconds, stop_waiting, nullptr);
    return Http(http);
  }

  std::string no_answer() const { return fmt::format("CUPS does not answer at {}: {}", server_, cupsLastErrorString()); }

  std::string refused(std::string_view operation, std::string_view message) const {
    return fmt::format("CUPS refused {}: {}", operation, message);
  }

  static std::string resource(std::string_view printer) { return fmt::format("/printers/{}", printer); }

  static void add_printer_uri(ipp_t* request, std::string_view printer) {
    std::array<char, 1024> uri{};
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri.data(), static_cast<int>(uri.size()), "ipp", nullptr, "localhost", 0, "/printers/%s",
                     std::string(printer).c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.data());
  }

  // The answer to `request` (consumed), or the text for the failure.
  std::expected<Ipp, std::string> call(http_t* http, ipp_t* request, const char* path, std::string_view operation,
                                       std::optional<std::string> printer) const {
    Ipp response(cupsDoRequest(http, request, path));
    return judge(std::move(response), operation, printer);
  }

  std::expected<Ipp, std::string> judge(Ipp response, std::string_view operation, const std::optional<std::string>& printer) const {
    const ipp_status_t status = cupsLastError();
    if (status == IPP_STATUS_ERROR_NOT_FOUND && printer)
      return std::unexpected(fmt::format("the printer is not available: {} (reopen Print to refresh the list)", *printer));
    // No answer at all is the connection failing; any answer of CUPS's own is a refusal.
    if (!response && status != IPP_STATUS_ERROR_NOT_FOUND)
      return std::unexpected(no_answer());
    if (!response || status > IPP_STATUS_OK_EVENTS_COMPLETE) return std::unexpected(refused(operation, cupsLastErrorString()));
    return response;
  }

  std::expected<void, std::string> cancel(http_t* http, std::string_view printer, int job_id) const {
    ipp_t* request = ippNewRequest(IPP_OP_CANCEL_JOB);
    add_printer_uri(request, printer);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job_id);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    auto response = call(http, request, "/jobs/", "Cancel-Job", std::string(printer));
    if (!response) return std::unexpected(response.error());
    return {};
  }

  std::expected<void, std::string> send_file(std::string_view printer, int job_id, int fd, std::uint64_t total,
                                             const SendProgress& progress) const {
    auto http = connect();
    if (!http) return std::unexpected(http.error());
    const std::string name(printer);
    const std::string title = fmt::format("job {}", job_id);
    const http_status_t started = cupsStartDocument(http->get(), name.c_str(), job_id, title.c_str(), "application/pdf", 1);
    if (started != HTTP_STATUS_CONTINUE)
      return std::unexpected(no_answer());
    std::vector<char> buffer(kPiece);
    std::uint64_t sent = 0;
    for (;;) {
      const ssize_t n = ::read(fd, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return std::unexpected(std::string(std::strerror(errno)));
      if (n == 0) break;
      if (cupsWriteRequestData(http->get(), buffer.data(), static_cast<std::size_t>(n)) != HTTP_STATUS_CONTINUE)
        return std::unexpected(no_answer());
      sent += static_cast<std::uint64_t>(n);
      if (progress) progress(sent, total);
    }
    const ipp_status_t status = cupsFinishDocument(http->get(), name.c_str());
    if (status == IPP_STATUS_ERROR_NOT_FOUND)
      return std::unexpected(fmt::format("the printer is not available: {} (reopen Print to refresh the list)", name));
    if (status > IPP_STATUS_OK_EVENTS_COMPLETE) {
      // A broken connection leaves no answer of CUPS's own.
      if (httpGetState(http->get()) == HTTP_STATE_ERROR || status == IPP_STATUS_ERROR_INTERNAL)
        return std::unexpected(no_answer());
      return std::unexpected(refused("Send-Document", cupsLastErrorString()));
    }
    return {};
  }

  std::string server_;
};

}  // namespace

std::unique_ptr<PrintSystem> make_cups_print_system(std::optional<std::string> server) {
  return std::make_unique<CupsPrintSystem>(std::move(server));
}

}  // namespace platform

// The print system on CUPS over IPP: one connection per call, 5 s to connect, 30 s of silence before
// a wait gives up.
#include <cups/cups.h>
#include <cups/ipp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fmt/format.h>

#include "platform/print_system.hpp"

namespace platform {

namespace {

// Carries out the PrintSystem operations by talking IPP to a CUPS server through libcups. Each
// public operation opens its own Connection; requests built here go through call and judge, which
// turn the outcome into a response or an error text, and the values wanted are copied out before
// the response is freed. Printing takes two operations in order: create_job yields the job id,
// then send_document streams the file into that job. The Waits of a connection record why a wait
// ended, so that lost can tell a stop from a silence or a break.
constexpr int kConnectMs = 5000;
constexpr std::time_t kSilenceSeconds = 30;
// How often a wait looks at the clock.
constexpr double kSliceSeconds = 0.1;
// The most that is read from the file and handed to CUPS between two progress reports. With full
// reads, a file of 150000 bytes goes out as 65536, 65536 and 18928.
constexpr std::size_t kPiece = 64 * 1024;

struct HttpClose {
  void operator()(http_t* http) const { httpClose(http); }
};
using Http = std::unique_ptr<http_t, HttpClose>;

// What a connection's waits learnt: a stop asked, or a server silent for its whole time.
struct Waits {
  // The flags start false and are only set by keep_waiting, never cleared, so lost can still read
  // the reason after the CUPS call has failed.
  std::stop_token stop;
  bool stopped = false;
  bool silent = false;
};

// Called by CUPS each slice a wait spends without anything to read or write.
int keep_waiting(http_t* http, void* data) {
  // Returning 0 makes CUPS give up the wait, 1 grants it another slice. The stop is looked at
  // first, so it wins when both reasons hold.
  auto& waits = *static_cast<Waits*>(data);
  if (waits.stop.stop_requested()) {
    waits.stopped = true;
    return 0;
  }
  // The silence counts from the connection's last activity, not from the start of the request, so
  // a long transfer that keeps moving is not cut off.
  if (std::time(nullptr) - httpGetActivity(http) >= kSilenceSeconds) {
    waits.silent = true;
    return 0;
  }
  return 1;
}

// The waits sit behind a pointer CUPS keeps, so they outlive the connection. A stop shuts the socket,
// which ends every wait at once, also CUPS's own fixed ones; it is gone before the socket is closed.
struct Connection {
  // The order of the members matters: they are destroyed from the last to the first, so the
  // callback goes before the connection and the connection before its waits. Destroying the
  // callback also waits for one running on another thread, which therefore cannot touch a closed
  // http_t.
  std::unique_ptr<Waits> waits;
  Http http;
  std::unique_ptr<std::stop_callback<std::function<void()>>> on_stop;
  http_t* get() const { return http.get(); }
};

// Why nothing could be connected at host:port (or the socket path `host`): the system's text of a
// plain connect, which httpConnect2 loses. Empty when that connect succeeds.
std::string connect_failure(const std::string& host, int port) {
  // Returns 0 for a connection made, else an errno value. The socket is non-blocking so that poll
  // can bound the wait.
  const auto attempt = [](int family, const sockaddr* address, socklen_t length) -> int {
    const int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return errno;
    int error = ::connect(fd, address, length) == 0 ? 0 : errno;
    if (error == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      socklen_t size = sizeof error;
      // No event within the time counts as ETIMEDOUT. Otherwise SO_ERROR overwrites error with the
      // outcome of the connect, 0 when it succeeded, and the comma expression hands that value on.
      error = ::poll(&p, 1, kConnectMs) <= 0 ? ETIMEDOUT : (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size), error);
    }
    ::close(fd);
    return error;
  };
  int error = 0;
  if (host.starts_with('/')) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The copy stops one byte short of the array, and the zero left there by the initialisation
    // ends the string.
    std::strncpy(address.sun_path, host.c_str(), sizeof address.sun_path - 1);
    error = attempt(AF_UNIX, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } else {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    // Resolver failures have their own numbers and texts, so they return here instead of going
    // through strerror below.
    if (const int failed = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); failed != 0) return gai_strerror(failed);
    // The first address that connects ends the search with error 0; when none does, the error of
    // the last one tried is reported.
    for (addrinfo* a = found; a; a = a->ai_next)
      if ((error = attempt(a->ai_family, a->ai_addr, a->ai_addrlen)) == 0) break;
    ::freeaddrinfo(found);
  }
  return error == 0 ? std::string() : std::strerror(error);
}

struct IppDelete {
  void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using Ipp = std::unique_ptr<ipp_t, IppDelete>;

// IPP_TAG_ZERO accepts the attribute whatever its value type, so keywords and names are both read.
// A missing attribute gives an empty list, and values that are not strings are left out.
std::vector<std::string> strings_of(ipp_t* response, const char* name) {
  std::vector<std::string> out;
  if (ipp_attribute_t* a = ippFindAttribute(response, name, IPP_TAG_ZERO))
    for (int i = 0; i < ippGetCount(a); ++i)
      if (const char* s = ippGetString(a, i, nullptr)) out.emplace_back(s);
  return out;
}

// Takes the first value only, as a copy that stays good after the response is deleted.
std::optional<std::string> string_of(ipp_t* ipp, const char* name) {
  ipp_attribute_t* a = ippFindAttribute(ipp, name, IPP_TAG_ZERO);
  const char* s = a ? ippGetString(a, 0, nullptr) : nullptr;
  return s ? std::optional<std::string>(s) : std::nullopt;
}

// The type check matters to media_margins: a dimension given as a range yields nothing here, which
// is how custom sizes are told from fixed ones.
std::optional<int> integer_of(ipp_t* ipp, const char* name) {
  ipp_attribute_t* a = ippFindAttribute(ipp, name, IPP_TAG_ZERO);
  if (!a) return std::nullopt;
  const ipp_tag_t tag = ippGetValueTag(a);
  if (tag != IPP_TAG_INTEGER && tag != IPP_TAG_ENUM) return std::nullopt;
  return ippGetInteger(a, 0);
}

// The name is the common stem: "sides" reads "sides-supported" for the list and "sides-default"
// for the default, which stays empty when the printer gives none.
KeywordChoice keyword_choice(ipp_t* response, const std::string& name) {
  return {strings_of(response, (name + "-supported").c_str()), string_of(response, (name + "-default").c_str())};
}

// The list is searched for as an enum attribute, so one sent with another value type leaves it
// empty.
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

// IPP gives media sizes in hundredths of a millimetre, each 10 µm: 21000 becomes 210000 µm, the
// 210 mm width of A4. Zero and negative values become 0, so the cast to unsigned cannot wrap.
std::uint32_t hundredths_to_um(int v) { return v > 0 ? static_cast<std::uint32_t>(v) * 10U : 0U; }

std::vector<MediaMargins> media_margins(ipp_t* response) {
  std::vector<MediaMargins> out;
  ipp_attribute_t* db = ippFindAttribute(response, "media-col-database", IPP_TAG_BEGIN_COLLECTION);
  // The test of db in the loop condition turns a missing database into an empty list. The
  // collections read inside belong to the response and must not be deleted here.
  for (int i = 0; db && i < ippGetCount(db); ++i) {
    ipp_t* col = ippGetCollection(db, i);
    ipp_attribute_t* size = ippFindAttribute(col, "media-size", IPP_TAG_BEGIN_COLLECTION);
    if (!size) continue;
    ipp_t* dims = ippGetCollection(size, 0);
    const auto x = integer_of(dims, "x-dimension");
    const auto y = integer_of(dims, "y-dimension");
    if (!x || !y) continue;  // a range of custom sizes
    // A margin the entry does not mention counts as 0. The same sheet size can appear more than
    // once, since entries are not merged.
    out.push_back({hundredths_to_um(*x), hundredths_to_um(*y), hundredths_to_um(integer_of(col, "media-left-margin").value_or(0)),
                   hundredths_to_um(integer_of(col, "media-right-margin").value_or(0)),
                   hundredths_to_um(integer_of(col, "media-top-margin").value_or(0)),
                   hundredths_to_um(integer_of(col, "media-bottom-margin").value_or(0))});
  }
  return out;
}

// Reads back the attributes that add_job_settings writes; a setting the server does not report
// stays empty. A new field has to be added to both functions to make the round trip.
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

// Only the settings that are present go into the request; the others are left for the server to
// choose. Numbers carry the tag their attribute has in IPP, so copies is an integer while
// orientation and quality are enums.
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

// The server address is the only state: it is set in the constructor and only read afterwards. No
// connection or response is kept from one operation to the next.
class CupsPrintSystem final : public PrintSystem {
 public:
  // A given server is kept word for word. Otherwise the CUPS configuration decides: a socket path
  // stays as it is, while a host gets the port, so "localhost" with port 631 becomes
  // "localhost:631". connect takes this text apart again, and the error texts show it.
  explicit CupsPrintSystem(std::optional<std::string> server) {
    if (server) {
      server_ = *server;
    } else {
      server_ = cupsServer();
      if (!server_.starts_with('/')) server_ += fmt::format(":{}", ippPort());
    }
  }

  std::expected<std::vector<PrinterRecord>, std::string> printers(std::stop_token stop) override {
    auto http = connect(std::move(stop));
    if (!http) return std::unexpected(http.error());
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    static const std::array<const char*, 2> wanted = {"printer-name", "sides-supported"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", static_cast<int>(wanted.size()), nullptr,
                  wanted.data());
    auto response = call(*http, request, "/", "CUPS-Get-Printers", {});
    if (!response) return std::unexpected(response.error());
    std::vector<PrinterRecord> out;
    // One group of printer attributes per printer, separated by IPP_TAG_ZERO.
    PrinterRecord current;
    // Stores the record gathered so far and starts an empty one. Groups without a printer name,
    // such as the operation attributes at the front, leave nothing behind.
    const auto flush = [&] {
      if (!current.name.empty()) out.push_back(std::move(current));
      current = {};
    };
    for (ipp_attribute_t* a = ippFirstAttribute(response->get()); a; a = ippNextAttribute(response->get())) {
      const char* name = ippGetName(a);
      // An attribute without a name is the separator between groups.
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
    // The last printer has no separator after it that the loop could count on, so its record is
    // stored here.
    flush();
    return out;
  }

  std::expected<std::optional<std::string>, std::string> default_printer(std::stop_token stop) override {
    auto http = connect(std::move(stop));
    if (!http) return std::unexpected(http.error());
    // LPDEST, PRINTER and lpoptions first, unchecked, so that a missing printer they name is told as such.
    if (const char* name = cupsGetDefault2(http->get())) return std::optional<std::string>(name);
    // No name has two meanings. A good status or "not found" means that no default is set, which
    // is a success with an empty value; anything else is a failure.
    const ipp_status_t status = cupsLastError();
    if (status == IPP_STATUS_OK || status == IPP_STATUS_ERROR_NOT_FOUND) return std::optional<std::string>{};
    // Signs of trouble on the connection itself give the text from lost; without them the server
    // did answer, and its refusal is reported.
    if (httpGetState(http->get()) == HTTP_STATE_ERROR || httpError(http->get()) != 0 || http->waits->silent ||
        http->waits->stopped)
      return std::unexpected(lost(*http));
    return std::unexpected(refused("CUPS-Get-Default", cupsLastErrorString()));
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
    auto response = call(*http, request, "/", "Get-Printer-Attributes", std::string(name));
    if (!response) return std::unexpected(response.error());
    ipp_t* r = response->get();
    PrinterAttributes out;
    out.name = std::string(name);
    for (auto& keyword : strings_of(r, "media-supported")) {
      // These two prefixes name the bounds of a custom size range, not a sheet that could be
      // chosen.
      if (keyword.starts_with("custom_min_") || keyword.starts_with("custom_max_")) continue;
      // The keyword doubles as the display name and the size stays 0 by 0 unless CUPS can
      // interpret it. "iso_a4_210x297mm" comes out as 210000 by 297000 µm.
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
    // Only the upper end of the range is kept: 1 to 99 gives 99. Without the attribute copies_max
    // is left as it was initialised.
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
    // The temporary string supplies the terminating zero that a string_view may lack; ippAddString
    // copies the text before it goes away.
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, std::string(job_name).c_str());
    // The job attributes come after the operation attributes because IPP requires the operation
    // group to be first in a request.
    add_job_settings(request, settings);
    auto response = call(*http, request, resource(printer).c_str(), "Create-Job", std::string(printer));
    if (!response) return std::unexpected(response.error());
    const auto id = integer_of(response->get(), "job-id");
    if (!id) return std::unexpected(refused("Create-Job", "no job-id in the answer"));
    // The new job is asked for its attributes, so the caller gets the settings the server
    // recorded, which can differ from those requested.
    ipp_t* query = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    add_printer_uri(query, printer);
    ippAddInteger(query, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", *id);
    ippAddString(query, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    auto job = call(*http, query, "/jobs/", "Get-Job-Attributes", std::string(printer));
    // Without the settings the caller gets no job id either, so the job is cancelled rather than
    // left waiting for a document. Whether that works is ignored, and the error of the query is
    // the one returned.
    if (!job) {
      (void)cancel(*http, printer, *id);
      return std::unexpected(job.error());
    }
    return CreatedJob{*id, job_settings_of(job->get())};
  }

  // Owns the descriptor around send_file, whose many early returns therefore need no close of
  // their own. A file that cannot be opened fails before any connection is made.
  std::expected<void, std::string> send_document(std::string_view printer, int job_id, const std::string& path,
                                                 const SendProgress& progress, const SendFinish& finish) override {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(fmt::format("{}: {}", path, std::strerror(errno)));
    struct stat st {};
    const bool sized = ::fstat(fd, &st) == 0;
    // When the size cannot be read the total is 0, so a progress callback must not divide by it
    // unchecked. An empty file has the same total.
    const auto total = sized ? static_cast<std::uint64_t>(st.st_size) : 0;
    auto result = send_file(printer, job_id, fd, total, progress, finish);
    ::close(fd);
    return result;
  }

  // An empty value means that the job was neither cancelled nor aborted; it may be waiting,
  // printing or completed. A text means that it ended early, and says why.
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
    auto job = call(*http, query, "/jobs/", "Get-Job-Attributes", std::string(printer));
    if (!job) return std::unexpected(job.error());
    // An answer without a job state is taken as pending, hence as not stopped.
    const int state = integer_of(job->get(), "job-state").value_or(IPP_JSTATE_PENDING);
    if (state != IPP_JSTATE_CANCELED && state != IPP_JSTATE_ABORTED) return std::optional<std::string>{};
    std::string why;
    // Several reasons are joined with commas: "a" and "b" become "a, b".
    for (const auto& reason : strings_of(job->get(), "job-state-reasons")) why += (why.empty() ? "" : ", ") + reason;
    // The right side is built before anything is appended, so both tests see the same text. Reason
    // "a" with message "m" gives "a (m)"; with no reasons the message stands alone, without
    // brackets.
    if (const auto message = string_of(job->get(), "job-printer-state-message"); message && !message->empty())
      why += (why.empty() ? "" : " (") + *message + (why.empty() ? "" : ")");
    return std::optional<std::string>(why.empty() ? (state == IPP_JSTATE_CANCELED ? "canceled" : "aborted") : why);
  }

  std::expected<void, std::string> cancel_job(std::string_view printer, int job_id) override {
    auto http = connect();
    if (!http) return std::unexpected(http.error());
    return cancel(*http, printer, job_id);
  }

 private:
  // Splits server_ into host and port, connects, and arms the time-out and the stop. A socket path
  // is passed on whole, with port 0.
  std::expected<Connection, std::string> connect(std::stop_token stop = {}) const {
    std::string host = server_;
    int port = 0;
    if (!host.starts_with('/')) {
      const auto colon = host.rfind(':');
      // A last colon with a ']' after it lies inside an IPv6 literal and starts no port. "[::1]"
      // therefore gets the default port, while "[::1]:8631" is split into "[::1]" and 8631; the
      // brackets come off below in both cases.
      if (colon == std::string::npos || host.find(']', colon) != std::string::npos) {
        port = ippPort();
      } else {
        port = std::atoi(host.c_str() + colon + 1);
        host.resize(colon);
      }
      if (host.starts_with('[') && host.ends_with(']')) host = host.substr(1, host.size() - 2);
    }
    // CUPS reads the flag between its polls; a stop while connecting ends the attempt there.
    int cancel = 0;
    // The callback can run on the thread that asks for the stop, hence the atomic store. It is
    // declared after the flag and so is unregistered before the flag goes out of scope.
    const std::stop_callback on_stop(stop, [&cancel] { std::atomic_ref(cancel).store(1); });
    const auto began = std::chrono::steady_clock::now();
    http_t* http = httpConnect2(host.c_str(), port, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1, kConnectMs, &cancel);
    if (!http) {
      // httpConnect2 gives only null for every failure, so the cause is worked out in order: a
      // stop, then the whole time used up, then an error found by connecting again.
      if (stop.stop_requested()) return std::unexpected(std::string("stopped"));
      if (std::chrono::steady_clock::now() - began >= std::chrono::milliseconds(kConnectMs)) return std::unexpected(silent());
      const std::string why = connect_failure(host, port);
      // If the second, plain connect succeeds there is no system text to show, and CUPS's own last
      // error fills in.
      return std::unexpected(fmt::format("the print server at {} cannot be reached: {}", server_,
                                         why.empty() ? cupsLastErrorString() : why));
    }
    // The token is copied into the waits here because it is moved into the callback below.
    Connection connection{std::make_unique<Waits>(Waits{stop}), Http(http), nullptr};
    // CUPS keeps the raw pointer to the waits. Returning the Connection moves only the unique_ptr,
    // so the address stays the same.
    httpSetTimeout(http, kSliceSeconds, keep_waiting, connection.waits.get());
    // If the stop was asked for in the meantime, constructing the callback runs it at once, and
    // the socket is already shut down when the first request uses it.
    connection.on_stop = std::make_unique<std::stop_callback<std::function<void()>>>(
        std::move(stop), std::function<void()>([http] { ::shutdown(httpGetFd(http), SHUT_RDWR); }));
    return connection;
  }

  std::string silent() const { return fmt::format("the print server at {} does not answer", server_); }

  // The text for a connection that broke off or fell silent.
  std::string lost(const Connection& connection) const {
    // The token is asked as well as the flag, since the shutdown can break a wait before
    // keep_waiting has recorded the stop.
    if (connection.waits->stopped || connection.waits->stop.stop_requested()) return "stopped";
    if (connection.waits->silent) return silent();
    const int error = httpError(connection.get());
    // Error 0 on a failed connection is treated like a broken pipe or a reset: the other side went
    // away, and there is no useful system text.
    if (error == 0 || error == EPIPE || error == ECONNRESET)
      return fmt::format("the print server at {} closed the connection", server_);
    return fmt::format("the connection to the print server at {} failed: {}", server_, std::strerror(error));
  }

  std::string refused(std::string_view operation, std::string_view message) const {
    return fmt::format("CUPS refused {}: {}", operation, message);
  }

  static std::string resource(std::string_view printer) { return fmt::format("/printers/{}", printer); }

  // The URI names the printer, not the route to the server, so it says "localhost" whichever
  // server is connected. The coding flag escapes special characters: "My Printer" ends up as
  // /printers/My%20Printer.
  static void add_printer_uri(ipp_t* request, std::string_view printer) {
    std::array<char, 1024> uri{};
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri.data(), static_cast<int>(uri.size()), "ipp", nullptr, "localhost", 0, "/printers/%s",
                     std::string(printer).c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.data());
  }

  // The answer to `request` (consumed), or the text for the failure.
  std::expected<Ipp, std::string> call(const Connection& connection, ipp_t* request, const char* path, std::string_view operation,
                                       std::optional<std::string> printer) const {
    Ipp response(cupsDoRequest(connection.get(), request, path));
    return judge(connection, std::move(response), operation, printer);
  }

  std::expected<Ipp, std::string> judge(const Connection& connection, Ipp response, std::string_view operation,
                                        const std::optional<std::string>& printer) const {
    // CUPS keeps the last status per thread, so it has to be read before another CUPS call on this
    // thread replaces it.
    const ipp_status_t status = cupsLastError();
    // printers passes no printer name, so a "not found" there falls through to the general
    // refusal.
    if (status == IPP_STATUS_ERROR_NOT_FOUND && printer)
      return std::unexpected(fmt::format("the printer is not available: {} (reopen Print to refresh the list)", *printer));
    // No answer at all is the connection failing; any answer of CUPS's own is a refusal.
    if (!response && status != IPP_STATUS_ERROR_NOT_FOUND) return std::unexpected(lost(connection));
    // Statuses up to this one are successes, including those that say some attributes were ignored
    // or substituted. A request can thus pass although not all its settings were taken.
    if (!response || status > IPP_STATUS_OK_EVENTS_COMPLETE) return std::unexpected(refused(operation, cupsLastErrorString()));
    return response;
  }

  // Works on the caller's connection, so create_job can withdraw a job over the one it already
  // has, while cancel_job opens its own.
  std::expected<void, std::string> cancel(const Connection& connection, std::string_view printer, int job_id) const {
    ipp_t* request = ippNewRequest(IPP_OP_CANCEL_JOB);
    add_printer_uri(request, printer);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job_id);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    auto response = call(connection, request, "/jobs/", "Cancel-Job", std::string(printer));
    if (!response) return std::unexpected(response.error());
    return {};
  }

  std::expected<void, std::string> send_file(std::string_view printer, int job_id, int fd, std::uint64_t total,
                                             const SendProgress& progress, const SendFinish& finish) const {
    auto http = connect();
    if (!http) return std::unexpected(http.error());
    const std::string name(printer);
    const std::string title = fmt::format("job {}", job_id);
    // The final 1 marks this as the last document of the job, so a job holds one file. Anything
    // but "continue" means that the server does not want the data.
    const http_status_t started = cupsStartDocument(http->get(), name.c_str(), job_id, title.c_str(), "application/pdf", 1);
    if (started != HTTP_STATUS_CONTINUE) return std::unexpected(lost(*http));
    std::vector<char> buffer(kPiece);
    std::uint64_t sent = 0;
    for (;;) {
      const ssize_t n = ::read(fd, buffer.data(), buffer.size());
      // A signal that interrupts the read is no failure; the same piece is read again.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return std::unexpected(std::string(std::strerror(errno)));
      if (n == 0) break;
      if (cupsWriteRequestData(http->get(), buffer.data(), static_cast<std::size_t>(n)) != HTTP_STATUS_CONTINUE)
        return std::unexpected(lost(*http));
      sent += static_cast<std::uint64_t>(n);
      // Progress is reported after CUPS has accepted the piece. The total was measured before
      // sending, so sent can end up different from it if the file changes meanwhile.
      if (progress) progress(sent, total);
    }
    // Closing the connection with the request unfinished drops the document.
    if (finish)
      if (auto finished = finish(); !finished) return finished;
    // Completes the request and fetches the server's verdict. Only a status comes back, not a
    // response, so the cases that judge handles elsewhere are sorted out here.
    const ipp_status_t status = cupsFinishDocument(http->get(), name.c_str());
    if (status == IPP_STATUS_ERROR_NOT_FOUND)
      return std::unexpected(fmt::format("the printer is not available: {} (reopen Print to refresh the list)", name));
    if (status > IPP_STATUS_OK_EVENTS_COMPLETE) {
      // A broken connection leaves no answer of CUPS's own.
      if (httpGetState(http->get()) == HTTP_STATE_ERROR || status == IPP_STATUS_ERROR_INTERNAL)
        return std::unexpected(lost(*http));
      return std::unexpected(refused("Send-Document", cupsLastErrorString()));
    }
    return {};
  }

  std::string server_;
};

}  // namespace

// No connection is made yet: an address that does not work is first reported by an operation.
// Without a server the CUPS configuration is read once, at this point, and later changes to it do
// not reach the object.
std::unique_ptr<PrintSystem> make_cups_print_system(std::optional<std::string> server) {
  return std::make_unique<CupsPrintSystem>(std::move(server));
}

}  // namespace platform

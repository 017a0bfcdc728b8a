// The spool file sent to the printer as one job: created with the ticket's attributes, CUPS's copy
// of them confirmed, then the file sent as is while poppler checks every page; the document is
// finished only once they pass.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <poppler.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <future>
#include <optional>

#include <fmt/format.h>

#include "brisa-print/ticket/confirm.hpp"
#include "brisa-print/ticket/job.hpp"
#include "brisa-print/ticket/ticket_provider.hpp"

namespace brisa::print {

namespace {

constexpr int kFallbackDpi = 300;

// poppler-glib and its GLib are loaded on the first send, so that no program linking the print
// code pays for loading them at start-up.
struct Poppler {
  decltype(&g_bytes_new_static) bytes_new_static;
  decltype(&g_bytes_unref) bytes_unref;
  decltype(&g_error_free) error_free;
  decltype(&g_object_unref) object_unref;
  decltype(&poppler_document_new_from_bytes) document_new_from_bytes;
  decltype(&poppler_document_get_n_pages) document_get_n_pages;
  decltype(&poppler_document_get_page) document_get_page;
  decltype(&poppler_page_get_size) page_get_size;
};

template <typename F>
bool bind(void* library, const char* name, F& f) {
  f = reinterpret_cast<F>(dlsym(library, name));
  return f != nullptr;
}

std::expected<Poppler, std::string> load_poppler() {
  void* library = dlopen(BRISA_POPPLER_GLIB_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (!library) return std::unexpected(fmt::format("poppler-glib could not be loaded: {}", dlerror()));
  Poppler p{};
  if (!bind(library, "g_bytes_new_static", p.bytes_new_static) || !bind(library, "g_bytes_unref", p.bytes_unref) ||
      !bind(library, "g_error_free", p.error_free) || !bind(library, "g_object_unref", p.object_unref) ||
      !bind(library, "poppler_document_new_from_bytes", p.document_new_from_bytes) ||
      !bind(library, "poppler_document_get_n_pages", p.document_get_n_pages) ||
      !bind(library, "poppler_document_get_page", p.document_get_page) || !bind(library, "poppler_page_get_size", p.page_get_size))
    return std::unexpected(fmt::format("poppler-glib lacks a function: {}", dlerror()));
  return p;  // the library stays loaded for the process
}

const std::expected<Poppler, std::string>& poppler() {
  static const std::expected<Poppler, std::string> loaded = load_poppler();
  return loaded;
}

// What the ticket asks of the job, as the job settings check reads it.
PrintOptions options_of(const platform::JobSettings& asked) {
  PrintOptions options;
  options.copies = static_cast<std::uint32_t>(std::max(asked.copies.value_or(1), 1));
  options.collate = asked.multiple_document_handling != "separate-documents-uncollated-copies";
  if (asked.sides == "one-sided") options.duplex = DuplexMode::OneSided;
  if (asked.sides == "two-sided-long-edge") options.duplex = DuplexMode::TwoSidedLongEdge;
  if (asked.sides == "two-sided-short-edge") options.duplex = DuplexMode::TwoSidedShortEdge;
  options.monochrome = asked.print_color_mode == "monochrome";
  return options;
}

// CUPS keeps what it was asked, even what the printer lacks: its copy must still be the request.
std::expected<void, std::string> confirm_kept(const std::string& ticket, const platform::JobSettings& asked,
                                              const platform::JobSettings& kept) {
  const bool landscape = asked.orientation_requested == 4;
  const auto paper = confirm_paper_and_orientation(ticket, std::nullopt, landscape);
  if (!paper) return std::unexpected(paper.error());
  const std::string copy = job_ticket(kept);
  if (auto kept_paper = confirm_paper_and_orientation(copy, *paper, landscape); !kept_paper) return std::unexpected(kept_paper.error());
  // Two sheets: whether collation was kept always counts.
  return confirm_job_settings(copy, options_of(asked), 2, CapabilitySummary{});
}

std::string page_too_large(double dips, double scale) {
  return fmt::format("The page ({} DIPs) cannot be rendered at {} times its size", dips, scale);
}

// The spool file mapped for reading, so that poppler parses it in memory instead of a read per object.
class MappedFile {
 public:
  explicit MappedFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      error_ = errno;
      return;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      error_ = errno;
    } else if (st.st_size > 0) {
      void* at = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      if (at == MAP_FAILED) {
        error_ = errno;
      } else {
        data_ = at;
        size_ = static_cast<std::size_t>(st.st_size);
      }
    }
    ::close(fd);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile() {
    if (data_) ::munmap(data_, size_);
  }
  int error() const { return error_; }
  const void* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  void* data_ = nullptr;
  std::size_t size_ = 0;
  int error_ = 0;
};

// Every page has a size the printer's resolution can address.
std::expected<std::uint64_t, std::string> checked_pages(const std::string& path, platform::Resolution dpi) {
  const auto& loaded = poppler();
  if (!loaded) return std::unexpected(fmt::format("Failed to open the document: {}", loaded.error()));
  const Poppler& p = *loaded;
  const auto unref = [&p](void* object) { p.object_unref(object); };
  const MappedFile file(path);
  if (file.error() != 0) return std::unexpected(fmt::format("Failed to open the document: {}", std::strerror(file.error())));
  GBytes* bytes = p.bytes_new_static(file.data(), file.size());
  GError* error = nullptr;
  PopplerDocument* raw = p.document_new_from_bytes(bytes, nullptr, &error);
  p.bytes_unref(bytes);  // the document keeps its own reference while it lives, before `file` is unmapped
  if (!raw) {
    std::string text = fmt::format("Failed to open the document: {}", error ? error->message : "unknown error");
    if (error) p.error_free(error);
    return std::unexpected(std::move(text));
  }
  const std::unique_ptr<PopplerDocument, decltype(unref)> document(raw, unref);
  const int pages = p.document_get_n_pages(document.get());
  const float sx = static_cast<float>(dpi.x_dpi) / 96.0F;
  const float sy = static_cast<float>(dpi.y_dpi) / 96.0F;
  for (int i = 0; i < pages; ++i) {
    const std::unique_ptr<PopplerPage, decltype(unref)> page(p.document_get_page(document.get(), i), unref);
    double w = 0, h = 0;
    if (page) p.page_get_size(page.get(), &w, &h);
    const double wd = w * 4 / 3, hd = h * 4 / 3;
    const auto usable = [](double pixels) { return pixels >= 1 && pixels < 4294967296.0; };
    if (!usable(std::ceil(sx * wd))) return std::unexpected(page_too_large(wd, sx));
    if (!usable(std::ceil(sy * hd))) return std::unexpected(page_too_large(hd, sy));
  }
  return static_cast<std::uint64_t>(std::max(pages, 0));
}

}  // namespace

void load_page_checker() { (void)poppler(); }

std::expected<void, std::string> render_pdf_pages(platform::PrintSystem& system, std::string_view printer, const std::string& spool_path,
                                                  std::string ticket, std::unique_lock<std::mutex>& provider_hold,
                                                  const PageProgress& progress, std::uint64_t k, std::uint64_t jobs) {
  const std::filesystem::path spool(spool_path);
  const std::string job_name = spool.has_filename() ? spool.filename().string() : spool_path;
  const platform::JobSettings asked = job_attributes(ticket);
  auto created = system.create_job(printer, job_name, asked);
  if (!created) return std::unexpected(fmt::format("the print job could not be started: {}", created.error()));
  const auto cancelled = [&](std::string text) -> std::expected<void, std::string> {
    (void)system.cancel_job(printer, created->id);
    return std::unexpected(std::move(text));
  };
  if (auto kept = confirm_kept(ticket, asked, created->settings); !kept) return cancelled(kept.error());

  platform::Resolution dpi{kFallbackDpi, kFallbackDpi};
  if (asked.printer_resolution) {
    dpi = *asked.printer_resolution;
  } else if (const auto attributes = system.attributes(printer); attributes && attributes->resolution_default) {
    dpi = *attributes->resolution_default;
  }
  // The pages are checked while the file goes out; the document is finished only once they pass, so
  // a refused page still leaves nothing to print.
  std::future<std::expected<std::uint64_t, std::string>> checking =
      std::async(std::launch::async, [&spool_path, dpi] { return checked_pages(spool_path, dpi); });
  std::optional<std::expected<std::uint64_t, std::string>> checked;
  const auto take_check = [&] {
    checked = checking.get();
    if (provider_hold.owns_lock()) provider_hold.unlock();
  };
  // Pages are reported once their count is known: page 0 first, then each page the bytes reach.
  bool begun = false;
  std::uint64_t reported = 0;
  const auto advance = [&](long double part_sent) {
    if (!checked || !*checked) return;
    const std::uint64_t p = **checked;
    const auto report = [&](std::uint64_t done) {
      if (progress) progress(k * p + done, jobs * p);
    };
    if (!begun) report(0);
    begun = true;
    for (const auto reached = std::min(p, static_cast<std::uint64_t>(part_sent * p)); reported < reached;) report(++reported);
  };
  const auto sent = system.send_document(
      printer, created->id, spool_path,
      [&](std::uint64_t bytes, std::uint64_t total) {
        if (!checked && checking.wait_for(std::chrono::seconds(0)) == std::future_status::ready) take_check();
        advance(total == 0 ? 1 : static_cast<long double>(bytes) / total);
      },
      [&]() -> std::expected<void, std::string> {
        if (!checked) take_check();
        if (!*checked) return std::unexpected(checked->error());
        return {};
      });
  if (!checked) take_check();
  if (!*checked) return cancelled(checked->error());
  if (!sent) return cancelled(fmt::format("the document could not be sent: {}", sent.error()));
  // CUPS answers before its filters run; one that already ended the job says so here.
  const auto stopped = system.job_stopped(printer, created->id);
  if (stopped && *stopped) return std::unexpected(fmt::format("CUPS stopped the job: {}", **stopped));
  advance(1);
  return {};
}

}  // namespace brisa::print

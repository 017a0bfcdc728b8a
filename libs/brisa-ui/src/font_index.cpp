// The system font index: its states, its thread and the hand-over.
#include "brisa-ui/font_index.hpp"

#include "font_index_cache.hpp"

#include <fontconfig/fontconfig.h>
#include <pthread.h>
#include <unicode/uloc.h>

#include <cstdio>
#include <exception>
#include <thread>

namespace brisa::ui {

// Builds the fontconfig index at most once per cell and tells waiting users when it is there.
// spawn_font_index moves the phase from NotStarted to Running and starts the job, in which
// publish_font_index builds the index and sets Ready or Failed. acquire_font_index returns the
// index once Ready; during the run it returns null and asks for a refit. The cell's lock guards
// phase, index, waiters and refit flag, while building and waking happen outside it.
FontIndex::FontIndex() = default;

FontIndex::~FontIndex() {
  // Done by hand because members are destroyed only after this body, when the configuration would
  // already be gone.
  cache.reset();
  if (config != nullptr) FcConfigDestroy(config);
}

FontIndexPhase SystemFontIndex::phase() const {
  std::lock_guard guard(lock_);
  return phase_;
}

SystemFontIndex& system_font_index() {
  // Never deleted, so a detached thread can still use the cell while the process exits.
  static SystemFontIndex* cell = new SystemFontIndex(build_system_font_index);
  return *cell;
}

void spawn_font_index(SystemFontIndex& cell, std::shared_ptr<FontWaiter> waiter) {
  bool started = false;
  {
    std::lock_guard guard(cell.lock_);
    if (cell.phase_ == FontIndexPhase::NotStarted) {
      cell.phase_ = FontIndexPhase::Running;
      cell.refit_ = false;
      started = true;
    }
    if (cell.phase_ == FontIndexPhase::Running && waiter) cell.waiting_.push_back(std::move(waiter));
  }
  // Called without the lock, because the job may run right here and takes the lock itself.
  if (started) cell.start_([&cell] { publish_font_index(cell); });
}

void start_font_index_thread(std::function<void()> job) {
  try {
    // The thread gets a copy of the job, so the original is still usable in the handler if no
    // thread can be created.
    std::thread([job] {
      pthread_setname_np(pthread_self(), "brisa-ui fonts");
      job();
    }).detach();
  } catch (const std::system_error&) {
    job();
  }
}

void publish_font_index(SystemFontIndex& cell) {
  std::expected<std::shared_ptr<FontIndex>, std::string> built = std::unexpected(std::string());
  try {
    built = cell.build_();
  } catch (const std::exception& e) {
    built = std::unexpected(std::string(e.what()));
  } catch (...) {
    built = std::unexpected(std::string("non-string panic payload"));
  }
  if (built && *built == nullptr) built = std::unexpected(std::string("no index"));
  if (!built)
    std::fprintf(stderr, "brisa-ui: building the system font index failed, so it adds no fonts: %s\n",
                 built.error().c_str());
  std::vector<std::shared_ptr<FontWaiter>> waiting;
  bool refit = false;
  {
    std::lock_guard guard(cell.lock_);
    // Waiters are woken only if someone came away without the index during the run.
    refit = cell.phase_ == FontIndexPhase::Running && cell.refit_;
    cell.phase_ = built ? FontIndexPhase::Ready : FontIndexPhase::Failed;
    if (built) cell.index_ = std::move(*built);
    waiting.swap(cell.waiting_);
  }
  if (!refit) return;
  for (const std::shared_ptr<FontWaiter>& w : waiting) {
    if (!w->has_providers) continue;
    // Set before the wake call, so that a woken user finds it.
    w->refit = true;
    if (w->wake) w->wake();
  }
}

std::shared_ptr<FontIndex> acquire_font_index(SystemFontIndex& cell) {
  spawn_font_index(cell, nullptr);
  std::lock_guard guard(cell.lock_);
  // The phase is read anew, since the job may have finished after spawn_font_index returned.
  if (cell.phase_ == FontIndexPhase::Running) cell.refit_ = true;
  return cell.phase_ == FontIndexPhase::Ready ? cell.index_ : nullptr;
}

std::expected<std::shared_ptr<FontIndex>, std::string> build_system_font_index() {
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (config == nullptr) return std::unexpected(std::string("fontconfig could not load its configuration"));
  auto index = std::make_shared<FontIndex>();
  index->config = config;
  index->cache = std::make_unique<FontIndexCache>();
  return index;
}

std::optional<std::string> locale_language_tag(std::string_view locale) {
  // Drops encoding and modifier: "pt_BR.UTF-8" becomes "pt_BR" and ends up as "pt-BR".
  const std::string_view head = locale.substr(0, locale.find_first_of(".@"));
  if (head.empty() || head == "C" || head == "POSIX") return std::nullopt;
  std::string tag(head);
  for (char& c : tag)
    if (c == '_') c = '-';
  char id[ULOC_FULLNAME_CAPACITY];
  int32_t parsed = 0;
  UErrorCode status = U_ZERO_ERROR;
  uloc_forLanguageTag(tag.c_str(), id, sizeof id, &parsed, &status);
  // ICU can accept just the front of a tag, so a parsed length short of the whole counts as
  // failure.
  if (U_FAILURE(status) || parsed != static_cast<int32_t>(tag.size()) || id[0] == '\0') return std::nullopt;
  char canonical[ULOC_FULLNAME_CAPACITY];
  status = U_ZERO_ERROR;
  uloc_toLanguageTag(id, canonical, sizeof canonical, true, &status);
  if (U_FAILURE(status)) return std::nullopt;
  return std::string(canonical);
}

}  // namespace brisa::ui

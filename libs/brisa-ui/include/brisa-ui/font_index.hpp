// The index of the fonts installed in the system, built once per process on its own thread. Until it
// is ready, queries answer with nothing and mark that text waited; at the hand-over every window that
// registered meanwhile is flagged to install its font providers again and woken, so that the missing
// characters are asked for once more. The index thread never touches Dear ImGui.
#pragma once

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct _FcConfig;

namespace brisa::ui {

struct FontIndexCache;

// Fontconfig's collection of the installed fonts; queries run under `lock`.
struct FontIndex {
  FontIndex();
  FontIndex(const FontIndex&) = delete;
  FontIndex& operator=(const FontIndex&) = delete;
  ~FontIndex();
  std::mutex lock;
  _FcConfig* config = nullptr;            // owned
  std::unique_ptr<FontIndexCache> cache;  // lookups' mapped files, faces and sorted candidates
};

// A window's font state as the index thread sees it.
struct FontWaiter {
  std::atomic<bool> has_providers{false};  // the window installed a provider list
  std::atomic<bool> refit{false};          // install the providers again at the next frame
  std::function<void()> wake;              // the window's repaint request, callable from any thread
};

using FontIndexBuilder = std::function<std::expected<std::shared_ptr<FontIndex>, std::string>()>;

enum class FontIndexPhase : std::uint8_t { NotStarted, Running, Ready, Failed };

// Runs the build somewhere: by default on a detached "brisa-ui fonts" thread, or on the calling
// thread when none can be started.
using FontIndexStarter = std::function<void(std::function<void()> job)>;
void start_font_index_thread(std::function<void()> job);

class SystemFontIndex {
public:
  explicit SystemFontIndex(FontIndexBuilder build, FontIndexStarter start = start_font_index_thread)
      : build_(std::move(build)), start_(std::move(start)) {}
  FontIndexPhase phase() const;

private:
  friend void spawn_font_index(SystemFontIndex&, std::shared_ptr<FontWaiter>);
  friend void publish_font_index(SystemFontIndex&);
  friend std::shared_ptr<FontIndex> acquire_font_index(SystemFontIndex&);

  FontIndexBuilder build_;
  FontIndexStarter start_;
  mutable std::mutex lock_;
  FontIndexPhase phase_ = FontIndexPhase::NotStarted;
  std::vector<std::shared_ptr<FontWaiter>> waiting_;  // in the order they asked, repeats kept
  bool refit_ = false;
  std::shared_ptr<FontIndex> index_;
};

// The process's cell, with build_system_font_index; never destroyed, since its thread may outlive main.
SystemFontIndex& system_font_index();

// Starts the build once ("brisa-ui fonts" thread; on the calling thread when no thread starts) and,
// while it runs, records `waiter` when one is given.
void spawn_font_index(SystemFontIndex& cell, std::shared_ptr<FontWaiter> waiter);
// The build and the hand-over; a failure is reported once on standard error.
void publish_font_index(SystemFontIndex& cell);
// The ready index, or nothing (while it is built, which marks that a refit is due, or after a failure).
std::shared_ptr<FontIndex> acquire_font_index(SystemFontIndex& cell);

// A private fontconfig configuration of the installed fonts (FONTCONFIG_FILE is honoured).
std::expected<std::shared_ptr<FontIndex>, std::string> build_system_font_index();

// The language tag of a locale text ("de_DE.UTF-8@euro" gives "de-DE"): nothing for C, POSIX or a
// text that is no valid tag.
std::optional<std::string> locale_language_tag(std::string_view locale);

}  // namespace brisa::ui

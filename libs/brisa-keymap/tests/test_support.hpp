// Small builders shared by the keymap tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "brisa-keymap/chord.hpp"
#include "brisa-keymap/keymap.hpp"
#include "brisa-keymap/overrides.hpp"

namespace brisa::keymap::testing {

// A chord from a modifier string such as "cs" (c = Cmd, t = Ctrl, a = Alt, s = Shift).
inline Chord chord(std::string_view mods, KeyCode key, bool double_press = false) {
  Chord c;
  c.cmd = mods.find('c') != std::string_view::npos;
  c.ctrl = mods.find('t') != std::string_view::npos;
  c.alt = mods.find('a') != std::string_view::npos;
  c.shift = mods.find('s') != std::string_view::npos;
  c.key = key;
  c.double_press = double_press;
  return c;
}

inline constexpr KeyCode letter(char c) { return static_cast<KeyCode>(c - 'A'); }

// A binding from its text; the test fails when the text does not parse.
inline Binding bind(std::string_view text) {
  auto b = parse_chord(text);
  EXPECT_TRUE(b.has_value()) << text;
  return b.value_or(Binding{});
}

// A command without arguments, labelled by its id.
inline CommandSpec spec(std::string id, std::vector<std::string_view> defaults = {}, std::vector<std::string> menu = {},
                        std::string scope = "Application") {
  CommandSpec s;
  s.call = make_command_call(std::move(id));
  s.label = s.call.id;
  s.scope = std::move(scope);
  if (!menu.empty()) s.menu_paths.push_back(std::move(menu));
  for (std::string_view d : defaults) s.defaults.push_back(bind(d));
  return s;
}

// Overrides with one entry.
inline KeymapOverrides table(std::string id, std::vector<std::string> texts) {
  KeymapOverrides t;
  t.overrides.emplace(std::move(id), std::move(texts));
  return t;
}

// A Python expression giving the text, whatever bytes it holds.
inline std::string python_text(std::string_view text) {
  std::string out = "bytes.fromhex('";
  for (const unsigned char c : text) {
    out += "0123456789abcdef"[c >> 4];
    out += "0123456789abcdef"[c & 15];
  }
  return out + "').decode('utf-8')";
}

struct Run {
  std::string out;
  int status = -1;
};

// Runs a command line of the test's own making (fixed program names, paths it created).
inline Run run(const std::string& command) {
  Run result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[65536];
  while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) result.out.append(buffer, got);
  result.status = ::pclose(pipe);
  return result;
}

// A file in the temporary folder, named for this process, removed at the end of the scope.
class TempFile {
 public:
  explicit TempFile(std::string_view stem)
      : path_(std::filesystem::temp_directory_path() /
              (std::string(stem) + "-" + std::to_string(::getpid()) + ".tmp")) {}
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  const std::string& write(std::string_view content) {
    std::ofstream(path_, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
    name_ = path_.string();
    return name_;
  }

 private:
  std::filesystem::path path_;
  std::string name_;
};

}  // namespace brisa::keymap::testing

// Test helpers: reading a document's values back with Python's tomllib and comparing them with ours.
#include "python_check.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "toml_edit_tests_paths.hpp"

namespace toml_edit::testing {

namespace {

// Puts document values into one canonical line of text and fetches the same form from Python, so
// that two parsers can be compared as strings. our_dump and dump call each other to go down
// through tables and arrays. python_dumps writes the texts to a temporary folder, runs
// tomllib_dump.py once over all of them, and splits the output into one answer per line. The
// format here and the script's must change together. Strings and keys are written in hex, so no
// comma, quote or line break inside them can disturb the line.
std::string hex(std::string_view s) {
  std::string out;
  for (unsigned char c : s) out += fmt::format("{:02x}", c);
  return out;
}

std::string iso_time(const LocalTime& t) {
  std::string s = fmt::format("{:02}:{:02}:{:02}", t.hour, t.minute, t.second);
  // Python's time type stops at microseconds, so finer digits are cut, not rounded: 999999123
  // gives .999999, and anything below 1000 gives no fraction.
  if (t.nanosecond / 1000) s += fmt::format(".{:06}", t.nanosecond / 1000);
  return s;
}

std::string iso_date(const LocalDate& d) { return fmt::format("{:04}-{:02}-{:02}", d.year, d.month, d.day); }

std::string dump(const Value& v) {
  struct Visitor {
    std::string operator()(const std::string& s) const { return "s:" + hex(s); }
    std::string operator()(std::int64_t i) const { return fmt::format("i:{}", i); }
    std::string operator()(double f) const {
      // NaN has many bit patterns, so they all get one name before the bits are compared.
      if (f != f) return "f:nan";
      std::uint64_t bits;
      // Comparing bits keeps 0.0 and -0.0 apart and leaves no difference hidden by decimal
      // rounding.
      std::memcpy(&bits, &f, sizeof bits);
      return fmt::format("f:{:016x}", bits);
    }
    std::string operator()(bool b) const { return b ? "b:true" : "b:false"; }
    std::string operator()(const OffsetDateTime& t) const {
      return fmt::format("odt:{}T{}:{}", iso_date(t.date), iso_time(t.time), t.offset_minutes);
    }
    std::string operator()(const LocalDateTime& t) const {
      return fmt::format("ldt:{}T{}", iso_date(t.date), iso_time(t.time));
    }
    std::string operator()(const LocalDate& d) const { return "ld:" + iso_date(d); }
    std::string operator()(const LocalTime& t) const { return "lt:" + iso_time(t); }
    std::string operator()(const Array& a) const {
      std::string s = "[";
      for (std::size_t i = 0; i < a.size(); ++i) s += (i ? "," : "") + dump(a[i]);
      return s + "]";
    }
    std::string operator()(const TableValue& t) const { return our_dump(t); }
  };
  return std::visit(Visitor{}, v.data());
}

}  // namespace

std::string our_dump(const TableValue& table) {
  std::vector<const std::pair<std::string, Value>*> sorted;
  for (const auto& e : table) sorted.push_back(&e);
  // Sorting makes the order of keys in the document irrelevant. Strings compare by byte, which for
  // UTF-8 is also code point order, the order Python sorts strings in.
  std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->first < b->first; });
  std::string s = "{";
  for (std::size_t i = 0; i < sorted.size(); ++i)
    s += (i ? "," : "") + hex(sorted[i]->first) + "=" + dump(sorted[i]->second);
  return s + "}";
}

std::vector<std::string> python_dumps(const std::vector<std::string>& texts) {
  // mkdtemp fills in the X's in place, so this must be a writable array, and dir points into it.
  char dir_template[] = "/tmp/toml-edit-test-XXXXXX";
  const char* dir = mkdtemp(dir_template);
  if (!dir) return std::vector<std::string>(texts.size(), "error: no temporary folder");
  std::string command = fmt::format("python3 '{}'", TOML_EDIT_TESTS "/tomllib_dump.py");
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string path = fmt::format("{}/doc{}.toml", dir, i);
    // The unnamed stream closes at the end of the statement, so the file is complete before Python
    // starts.
    std::ofstream(path, std::ios::binary) << texts[i];
    command += fmt::format(" '{}'", path);
  }
  // Joining the error stream to the output puts a Python traceback into the failure message below.
  command += " 2>&1";
  std::string out;
  // Stays -1 when popen fails, which leads to the error answers below.
  int status = -1;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    // pclose waits for the script to end, so the folder is removed only after its last read.
    status = pclose(pipe);
  }
  std::filesystem::remove_all(dir);
  // One line a document; anything else means the script itself failed, and every answer says so.
  std::vector<std::string> dumps;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) dumps.push_back(line);
  if (status != 0 || dumps.size() != texts.size())
    return std::vector<std::string>(texts.size(), "error: tomllib_dump.py failed: " + out);
  return dumps;
}

std::string python_dump(const std::string& text) { return python_dumps({text}).front(); }

std::string read_corpus(const std::string& name) {
  std::ifstream in(std::string(TOML_EDIT_TESTS) + "/corpus/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace toml_edit::testing

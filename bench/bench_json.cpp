// Data-file JSON speed: the field writers and the record reader on a 20,000-record file, and the
// compact recovery snapshot of a 46 MB text; Python's json module is timed in the same run.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "brisa-json/enums.hpp"
#include "brisa-json/reader.hpp"
#include "brisa-json/writer.hpp"
#include "files/recovery.hpp"
#include "python_peer.hpp"

namespace {

using namespace brisa::json;
using penwright::bench::python_ms;

// The position in this list is the value held in Rec::mode: 0 is "Executable", 1 is "Shell".
// Writer and reader share the list, so reordering it would still round-trip but would no longer
// agree with the tuple in python_rec.
constexpr std::array<std::string_view, 2> mode_names{"Executable", "Shell"};
constexpr std::array<std::string_view, 2> auth_names{"password", "key-file"};
// Runs parallel to auth_names: "password" has no content, "key-file" has a path string. Both
// arrays are handed to read_tag_and_content together, so a new kind needs an entry at the same
// index in each.
constexpr std::array<ContentShape, 2> auth_shapes{{{false, "unit variant Auth::Password"}, {true, "path string"}}};

// mode and auth are indexes into the name lists, not names. data_file sets key exactly when auth
// is 1, "key-file".
struct Rec {
  std::string name;
  std::optional<std::string> note;
  bool on = false;
  std::optional<std::uint16_t> port;
  std::uint64_t u64 = 0;
  std::vector<std::filesystem::path> paths;
  std::size_t mode = 0;
  std::size_t auth = 0;
  std::optional<std::string> key;
};
struct DataFile {
  std::uint32_t version = 0;
  std::vector<Rec> records;
};

// Each field derives from i alone, so python_rec can rebuild the same records; a change here must
// be made there too. For i = 7 there is no note, on is false, the port is 7, the one path is
// "/p/0", the mode is "Shell" and the key is "/k/7".
DataFile data_file() {
  DataFile file{1, {}};
  for (int i = 0; i < 20000; ++i) {
    Rec r;
    r.name = fmt::format("r{} \t\"\\\x01/\u00e9\u2713", i);
    if (i % 3 == 0) r.note = fmt::format("n{}", i);
    r.on = i % 2 == 0;
    // The largest i is 19,999, which fits in 16 bits, so the cast loses nothing.
    if (i % 5 != 0) r.port = static_cast<std::uint16_t>(i);
    // Values just below 2^64 do not fit a signed 64-bit integer, and most have no exact double, so
    // the field must be handled as a full unsigned number.
    r.u64 = UINT64_MAX - static_cast<std::uint64_t>(i);
    for (int j = 0; j < i % 3; ++j) r.paths.emplace_back(fmt::format("/p/{}", j));
    r.mode = static_cast<std::size_t>(i % 2);
    r.auth = static_cast<std::size_t>(i % 2);
    if (i % 2) r.key = fmt::format("/k/{}", i);
    file.records.push_back(std::move(r));
  }
  return file;
}

// Fields go out in the key order of the Python dicts, because the JSON text depends on that order.
void write_data_file(std::string& out, const DataFile& file) {
  (void)write_pretty(out, [&](Writer& w) {
    w.open_object();
    json_field_number(w, "version", file.version);
    json_field_records(w, "records", std::span<const Rec>(file.records), [](Writer& inner, const Rec& r) {
      json_field_string(inner, "name", r.name);
      json_field_opt_string(inner, "note", r.note);
      json_field_bool(inner, "on", r.on);
      json_field_opt_port(inner, "port", r.port);
      json_field_u64(inner, "u64", r.u64);
      json_field_path_list(inner, "paths", r.paths);
      json_field_variant_name(inner, "mode", mode_names[r.mode]);
      // A named local is needed because its address is passed to the call below. For a password
      // record it is only an empty placeholder: the null pointer, not the empty path, says that
      // there is no content.
      const std::filesystem::path key = r.key.value_or("");
      json_field_tag_and_path(inner, "auth", "kind", auth_names[r.auth], "path", r.key ? &key : nullptr);
    });
    w.close_object();
  });
}

// Turns a reader that returns a value into the form the field callbacks need: store into the
// record, return only success or an error. On an error the target keeps its old value.
template <class T, class Read>
ReadResult<void> into(T& target, Reader& r, Read&& read) {
  auto value = read(r);
  if (!value) return std::unexpected(std::move(value.error()));
  target = std::move(*value);
  return {};
}

// Both descriptions are built on the first call and reused after that. The field names must equal
// those that write_data_file writes.
const RecordDescription<DataFile>& data_file_description() {
  static const RecordDescription<Rec> rec{
      "Rec",
      {{"name", [](Reader& r, Rec& x) { return into(x.name, r, read_text); }},
       {"note", [](Reader& r, Rec& x) { return into(x.note, r, [](Reader& q) { return read_optional(q, read_text); }); }},
       {"on", [](Reader& r, Rec& x) { return into(x.on, r, read_bool); }},
       {"port", [](Reader& r, Rec& x) { return into(x.port, r, [](Reader& q) { return read_optional(q, read_u16); }); }},
       {"u64", [](Reader& r, Rec& x) { return into(x.u64, r, read_u64); }},
       {"paths",
        [](Reader& r, Rec& x) {
          // The whole list is read before x.paths is touched, so a bad element leaves the field as
          // it was.
          auto list = read_list(r, read_path_text);
          if (!list) return ReadResult<void>(std::unexpected(std::move(list.error())));
          x.paths.assign(list->begin(), list->end());
          return ReadResult<void>();
        }},
       {"mode", [](Reader& r, Rec& x) { return into(x.mode, r, [](Reader& q) { return read_variant_name(q, mode_names); }); }},
       {"auth",
        [](Reader& r, Rec& x) -> ReadResult<void> {
          // Splits one JSON object into two fields: kind "key-file" with path "/k/1" gives variant
          // 1 and key "/k/1", while kind "password" gives variant 0 and no key.
          auto auth = read_tag_and_content(r, {"kind", "path", "adjacently tagged enum Auth", auth_names, auth_shapes});
          if (!auth) return std::unexpected(std::move(auth.error()));
          x.auth = auth->variant;
          x.key = std::move(auth->content);
          return {};
        }}},
      0,
      {}};
  static const RecordDescription<DataFile> file{
      "DataFile",
      {{"version", [](Reader& r, DataFile& f) { return into(f.version, r, read_u32); }},
       {"records",
        [](Reader& r, DataFile& f) {
          // rec is static, so the innermost lambda can use it without a capture.
          return into(f.records, r, [](Reader& q) { return read_list(q, [](Reader& s) { return read_record(s, rec); }); });
        }}},
      0,
      {}};
  return file;
}

// Both line breaks matter: the first ends the python_rec statement put in front, the last lets
// BM_DataFileRead append another statement.
constexpr const char* python_data_file = R"(
P = {"version": 1, "records": [rec(i) for i in range(20000)]}
)";
// The literals are raw, so Python rather than C++ resolves escapes such as \x01, which gives the
// same names as data_file.
constexpr const char* python_rec =
    R"(rec = lambda i: {"name": f"r{i} \t\"\\\x01/é✓", "note": None if i % 3 else f"n{i}", "on": i % 2 == 0, )"
    R"("port": None if i % 5 == 0 else i, "u64": 2**64 - 1 - i, "paths": [f"/p/{j}" for j in range(i % 3)], )"
    R"("mode": ("Executable", "Shell")[i % 2], "auth": ({"kind": "password"}, {"kind": "key-file", "path": f"/k/{i}"})[i % 2]})";
// Must describe the same record as recovery_record, with None for its missing path.
constexpr const char* python_recovery =
    R"(R = {"path": None, "text": ("x" * 60 + "\t\"é\\\n") * 700000, "encoding": "UTF-8", "bom": False, "eol": "\n", "language": "text"})";

// The checksum shows whether two runs produced the same text; its 32 bits fit a double exactly.
// Without a Python time the python_ms counter is left out.
void report(benchmark::State& state, const std::string& text, const std::optional<double>& python) {
  state.counters["bytes"] = static_cast<double>(text.size());
  state.counters["crc32"] =
      static_cast<double>(crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
  if (python) state.counters["python_ms"] = *python;
}

void BM_DataFilePretty(benchmark::State& state) {
  const DataFile file = data_file();
  std::string out;
  // Grows the buffer before timing starts; clearing it in the loop keeps the capacity for the next
  // write.
  write_data_file(out, file);
  for (auto _ : state) {
    out.clear();
    write_data_file(out, file);
    benchmark::DoNotOptimize(out.data());
  }
  report(state, out,
         python_ms(std::string(python_rec) + python_data_file, "json.dumps(P, indent=2, ensure_ascii=False).encode()"));
}
BENCHMARK(BM_DataFilePretty)->Unit(benchmark::kMillisecond);

void BM_DataFileRead(benchmark::State& state) {
  std::string text;
  write_data_file(text, data_file());
  std::optional<DataFile> last;
  for (auto _ : state) {
    auto read = read_record_text(text, data_file_description());
    if (!read) return state.SkipWithError(read.error().text().c_str());
    // Kept for the check after the loop. From the second iteration on, this assignment also frees
    // the previous 20,000 records within the measured time.
    last = std::move(*read);
  }
  // Writing the parsed file again and comparing texts checks all the fields at once, with no
  // comparison operator needed for Rec.
  std::string again;
  write_data_file(again, *last);
  if (again != text) state.SkipWithError("the file read back differs");
  report(state, again,
         python_ms(std::string(python_rec) + python_data_file + "T = json.dumps(P, indent=2, ensure_ascii=False)",
                   "json.loads(T)"));
}
BENCHMARK(BM_DataFileRead)->Unit(benchmark::kMillisecond);

// A line is 66 bytes: 60 letters, a tab, a quote, two bytes for the accented letter, a backslash
// and a line break. Repeated 700,000 times that is 46,200,000 bytes, reserved up front.
penwright::files::Recovery recovery_record() {
  std::string line(60, 'x');
  line += "\t\"\u00e9\\\n";
  std::string text;
  text.reserve(line.size() * 700000);
  for (int i = 0; i < 700000; ++i) text += line;
  return {std::nullopt, std::move(text), "UTF-8", false, "\n", "text"};
}

void BM_RecoveryWrite(benchmark::State& state) {
  const auto record = recovery_record();
  std::string out;
  (void)penwright::files::serialize_recovery(record, out);  // the buffer's growth is not the writer's time
  for (auto _ : state) {
    out.clear();
    (void)penwright::files::serialize_recovery(record, out);
    benchmark::DoNotOptimize(out.data());
  }
  // encode() belongs to the timed expression because the C++ writer also ends with UTF-8 bytes.
  report(state, out, python_ms(python_recovery, R"(json.dumps(R, separators=(",", ":"), ensure_ascii=False).encode())"));
}
BENCHMARK(BM_RecoveryWrite)->Unit(benchmark::kMillisecond);

void BM_RecoveryRead(benchmark::State& state) {
  const auto record = recovery_record();
  std::string text;
  (void)penwright::files::serialize_recovery(record, text);
  for (auto _ : state) {
    auto read = penwright::files::parse_recovery(text);
    if (!read) return state.SkipWithError(read.error().c_str());
    benchmark::DoNotOptimize(read->text.data());
  }
  // T is kept as bytes and decoded inside the timed expression, since parse_recovery starts from
  // UTF-8 bytes too.
  report(state, text,
         python_ms(std::string(python_recovery) + R"(
T = json.dumps(R, separators=(",", ":"), ensure_ascii=False).encode())",
                   "json.loads(T.decode())"));
}
BENCHMARK(BM_RecoveryRead)->Unit(benchmark::kMillisecond);

}  // namespace

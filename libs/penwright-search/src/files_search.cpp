// Find in files: reading one file, the binary rule, and the hits of one decoded text.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <utility>

#include <fmt/format.h>
#include <utf8proc.h>

#include "files_walk.hpp"
#include "matcher.hpp"
#include "penwright-search/files.hpp"
#include "utf8_chars.hpp"

namespace penwright::search {
namespace {

constexpr std::size_t binary_probe = 8192;
constexpr std::size_t max_line_chars = 400;

bool is_binary(std::span<const std::uint8_t> head) {
  if (head.size() >= 2 && ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF))) return false;
  if (head.size() >= 4 && head[0] == 0 && head[1] == 0 && head[2] == 0xFE && head[3] == 0xFF) return false;
  return std::memchr(head.data(), 0, std::min(head.size(), binary_probe)) != nullptr;
}

// Large buffers are mapped in huge pages where the system allows: every first touch of a small
// page is a fault, and a big file would take thousands of them.
struct Unmap {
  std::size_t length = 0;  // 0: from new[]
  void operator()(char* p) const {
    if (length == 0) {
      delete[] p;
    } else {
      ::munmap(p, length);
    }
  }
};
using Block = std::unique_ptr<char[], Unmap>;
Block allocate_block(std::size_t n) {
  constexpr std::size_t huge = std::size_t{2} << 20;
  if (n >= 2 * huge) {
    const std::size_t length = (n + huge - 1) / huge * huge;
    void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p != MAP_FAILED) {
      ::madvise(p, length, MADV_HUGEPAGE);
      return Block(static_cast<char*>(p), Unmap{length});
    }
  }
  return Block(new char[n], Unmap{});
}

constexpr std::size_t ascii_block = 64;

// Whether none of the 64 bytes at `p` has its high bit set.
bool is_ascii_block(const char* p) {
#if defined(__SSE2__)
  const auto load = [p](int i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p) + i); };
  const __m128i any = _mm_or_si128(_mm_or_si128(load(0), load(1)), _mm_or_si128(load(2), load(3)));
  return _mm_movemask_epi8(any) == 0;
#else
  std::uint64_t w[8];
  std::memcpy(w, p, sizeof w);
  return ((w[0] | w[1] | w[2] | w[3] | w[4] | w[5] | w[6] | w[7]) & 0x8080808080808080ULL) == 0;
#endif
}

// Most text is mostly ASCII: 64 bytes at a time are skipped while no byte has its high bit set;
// a block with one is checked through to the next character start.
bool ascii_or_valid(std::string_view bytes) {
  std::size_t at = 0;
  while (at + ascii_block <= bytes.size()) {
    if (is_ascii_block(bytes.data() + at)) {
      at += ascii_block;
      continue;
    }
    std::size_t end = at + ascii_block;
    while (end < bytes.size() && end < at + ascii_block + 3 && detail::is_continuation(static_cast<unsigned char>(bytes[end]))) ++end;
    if (!detail::valid_utf8(bytes.substr(at, end - at))) return false;
    at = end;
  }
  return detail::valid_utf8(bytes.substr(at));
}

// The bytes of the file being searched, reused from file to file and never zero-filled. Their UTF-8
// is checked as they come in, a piece at a time while the piece is still in the cache.
class ReadBuffer {
public:
  // Address space for the largest file is set aside at once, in huge pages where the system
  // allows, so that the buffer never moves or copies as it grows and memory is touched only as
  // files fill it. Where that space cannot be had, the buffer grows by doubling instead.
  explicit ReadBuffer(std::uint64_t max_file_size) {
    constexpr std::size_t huge = std::size_t{2} << 20;
    if (max_file_size >= SIZE_MAX / 2) return;
    const std::size_t length = (static_cast<std::size_t>(max_file_size) + 1 + huge - 1) / huge * huge;
    void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return;
    ::madvise(p, length, MADV_HUGEPAGE);
    data_ = Block(static_cast<char*>(p), Unmap{length});
    capacity_ = length;
    reserved_ = true;
  }
  std::string_view view() const { return {data_.get(), size_}; }
  std::size_t size() const { return size_; }
  // Empties the buffer; the memory of a very large file is given back rather than kept for the next.
  void clear() {
    if (size_ > kept_limit && reserved_) ::madvise(data_.get() + kept_limit, size_ - kept_limit, MADV_DONTNEED);
    size_ = checked_ = 0;
    utf8_ok_ = true;
    if (capacity_ > kept_limit && !reserved_) {
      data_.reset();
      capacity_ = 0;
    }
  }
  // Reads up to `limit` more bytes, expecting `expected` bytes in all (the file's size), so that a
  // file whose size is known needs no read to see its end; a size of 0 (as /proc gives) is read to
  // the end. False with errno on failure.
  bool read_some(int fd, std::size_t limit, std::size_t expected) {
    const std::size_t goal = size_ + limit;
    while (size_ < goal && (expected == 0 || size_ < expected)) {
      // One byte past the expected end, to see the end of file without a second buffer growth.
      const std::size_t want = expected + 1 > size_ ? expected + 1 - size_ : std::max<std::size_t>(65536, size_ / 2);
      const std::size_t room = std::min(goal, size_ + want);
      reserve(room);
      const ssize_t n = ::read(fd, data_.get() + size_, std::min(room - size_, read_piece));
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if (n == 0) break;
      size_ += static_cast<std::size_t>(n);
      check_utf8(false);
    }
    return true;
  }
  // Valid UTF-8 without a byte order mark, which detect_encoding would give back unchanged (the
  // UTF-16 and UTF-32 marks are never valid UTF-8).
  bool plain_utf8() {
    check_utf8(true);
    return utf8_ok_ && !view().starts_with("\xEF\xBB\xBF");
  }

private:
  static constexpr std::size_t kept_limit = 16u << 20;
  static constexpr std::size_t read_piece = 128u << 10;
  void reserve(std::size_t n) {
    if (n <= capacity_) return;
    // Doubling: files of growing sizes would otherwise each take fresh pages.
    n = std::max(n, capacity_ * 2);
    Block bigger = allocate_block(n);
    if (size_ > 0) std::memcpy(bigger.get(), data_.get(), size_);
    data_ = std::move(bigger);
    capacity_ = n;
  }
  // Checks up to the last character start (all of it at the end): pieces cut before a character's
  // first byte are valid exactly when the whole is.
  void check_utf8(bool at_end) {
    if (!utf8_ok_) return;
    std::size_t cut = size_;
    if (!at_end)
      for (std::size_t back = 0; back < 4 && cut > checked_; ++back)
        if (!detail::is_continuation(static_cast<unsigned char>(data_[--cut]))) break;
    if (cut <= checked_) return;
    utf8_ok_ = ascii_or_valid(std::string_view(data_.get() + checked_, cut - checked_));
    checked_ = cut;
  }
  Block data_;
  bool reserved_ = false;  // data_ spans the largest file
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::size_t checked_ = 0;
  bool utf8_ok_ = true;
};

std::span<const std::uint8_t> as_bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

struct FdCloser {
  int fd;
  ~FdCloser() { ::close(fd); }
};

std::string cut_line(std::string_view line) {
  if (line.size() <= max_line_chars) return std::string(line);  // no more characters than bytes
  std::size_t chars = 0, at = 0;
  while (at < line.size() && chars < max_line_chars) {
    at += detail::decode_at(line, at).size;
    ++chars;
  }
  if (at >= line.size()) return std::string(line);
  std::string out(line.substr(0, at));
  out += "\u2026";
  return out;
}

// The end of the line beginning at `line_start`, before its break; `has_cr`: the text holds a CR.
std::size_t line_text_end(std::string_view text, std::size_t line_start, bool has_cr) {
  if (!has_cr) {
    const void* lf = std::memchr(text.data() + line_start, '\n', text.size() - line_start);
    return lf == nullptr ? text.size() : static_cast<std::size_t>(static_cast<const char*>(lf) - text.data());
  }
  std::size_t e = line_start;
  while (e < text.size() && text[e] != '\n' && text[e] != '\r') ++e;
  return e;
}

// The LF bytes of [p, p + n), sixteen at a time: far fewer steps than a memchr per line.
std::size_t count_lf(const char* p, std::size_t n) {
  using Bytes = unsigned char __attribute__((vector_size(16)));
  std::size_t count = 0, i = 0;
  while (n - i >= 16) {
    Bytes sums{};  // each lane counts at most 255 blocks
    const std::size_t blocks = std::min<std::size_t>((n - i) / 16, 255);
    for (std::size_t b = 0; b < blocks; ++b, i += 16) {
      Bytes v;
      std::memcpy(&v, p + i, sizeof v);
      sums -= reinterpret_cast<Bytes>(v == '\n');  // a lane is all ones where equal
    }
    for (unsigned k = 0; k < sizeof sums; ++k) count += sums[k];
  }
  for (; i < n; ++i) count += p[i] == '\n';
  return count;
}

// Walks forward through the text, keeping the line of a position and, on request, its grapheme column.
class LineCursor {
public:
  explicit LineCursor(std::string_view text)
      : text_(text), has_cr_(!text.empty() && std::memchr(text.data(), '\r', text.size()) != nullptr) {}

  // Moves to `pos` (never backwards) and counts the line breaks before it.
  void advance_to(std::size_t pos) {
    if (!has_cr_) {
      // Only LF breaks lines here: they are counted in bulk, and the last one is looked for once.
      if (scan_ >= pos) return;
      const std::size_t breaks = count_lf(text_.data() + scan_, pos - scan_);
      if (breaks > 0) {
        line_ += breaks;
        const void* lf = ::memrchr(text_.data() + scan_, '\n', pos - scan_);
        line_start_ = static_cast<std::size_t>(static_cast<const char*>(lf) - text_.data()) + 1;
      }
      scan_ = pos;
      return;
    }
    for (; scan_ < pos; ++scan_) {
      const char c = text_[scan_];
      if (c == '\n' || (c == '\r' && (scan_ + 1 >= text_.size() || text_[scan_ + 1] != '\n'))) {
        ++line_;
        line_start_ = scan_ + 1;
      }
    }
  }
  std::uint64_t line() const { return line_; }
  std::size_t line_start() const { return line_start_; }
  bool has_cr() const { return has_cr_; }

  // Clusters between the line start and `pos`, plus one; `pos` must be the last advance_to target.
  std::uint64_t column(std::size_t pos) {
    if (column_line_ != line_ || column_at_ > pos) {
      column_line_ = line_;
      column_at_ = line_start_;
      clusters_ = 0;
      prev_ = -1;
      state_ = 0;
    }
    while (column_at_ < pos) {
      if (prev_ >= 0 && prev_ < 0x80 && static_cast<unsigned char>(text_[column_at_]) < 0x80) {
        // ASCII after ASCII always begins a cluster (the only exception, CR LF, never lies
        // inside a line), so a run of it is counted without asking utf8proc. The state is
        // started afresh from the run's last byte, which is what it holds after any ASCII.
        std::size_t run_end = column_at_ + 1;
        while (run_end < pos && static_cast<unsigned char>(text_[run_end]) < 0x80) ++run_end;
        clusters_ += run_end - column_at_;
        prev_ = static_cast<unsigned char>(text_[run_end - 1]);
        state_ = 0;
        column_at_ = run_end;
        continue;
      }
      utf8proc_int32_t cp = 0;
      const auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text_.data() + column_at_),
                                      static_cast<utf8proc_ssize_t>(text_.size() - column_at_), &cp);
      if (n <= 0) cp = 0xFFFD;
      if (prev_ < 0 || utf8proc_grapheme_break_stateful(prev_, cp, &state_)) ++clusters_;
      prev_ = cp;
      column_at_ += n <= 0 ? 1 : static_cast<std::size_t>(n);
    }
    return clusters_ + 1;
  }

private:
  std::string_view text_;
  bool has_cr_;
  std::size_t scan_ = 0;
  std::uint64_t line_ = 1;
  std::size_t line_start_ = 0;
  std::uint64_t column_line_ = 0;
  std::size_t column_at_ = 0;
  std::uint64_t clusters_ = 0;
  utf8proc_int32_t prev_ = -1;
  utf8proc_int32_t state_ = 0;
};

struct TextHits {
  bool matched = false;  // the text has a match (for lines without matches too)
  bool cut = false;      // more hits than room
};

// Appends at most `room` hits of the text to `out`, straight from the scan: no list of matches.
TextHits hits_in_text(const fs::path& path, std::string_view text, const CompiledSearch& search,
                      bool lines_without_matches, bool text_valid, std::size_t room, std::vector<FileHit>& out);

struct FileSearch {
  const FindInFilesRequest& request;
  const CompiledSearch& search;
  const DecodeFn& decode;
  const std::atomic<bool>& stop;
  const HitFn& on_hit;
  const std::function<void()>& on_file_begins;
  SearchFilesResult& result;
  ReadBuffer buffer{request.max_file_size};
  std::set<std::pair<dev_t, ino_t>> searched{};

  bool visit(const detail::FoundFile& file) {
    if (stop.load(std::memory_order_relaxed)) return false;
    const fs::path& path = file.path;
    // Non-blocking, so that a file replaced by a pipe after the walk looked at it cannot hang us.
    const int fd = ::openat(file.folder_fd, file.name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return problem(path, std::strerror(errno));
    const FdCloser closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return problem(path, std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return problem(path, "not a regular file");
    // A file under two paths (a link beside its target) is searched once, under the first: the
    // counts then name files, and a replace does not change one file twice.
    if (!searched.insert({st.st_dev, st.st_ino}).second) return true;
    if (on_file_begins) on_file_begins();
    buffer.clear();
    const auto size = static_cast<std::size_t>(st.st_size);
    if (!buffer.read_some(fd, binary_probe, std::min(size, binary_probe - 1))) return problem(path, std::strerror(errno));
    if (request.skip_binary && is_binary(as_bytes(buffer.view()))) {
      result.binary_files.push_back(path);
      return true;
    }
    if (static_cast<std::uint64_t>(st.st_size) > request.max_file_size)
      return problem(path, fmt::format("the file is larger than {} MiB", request.max_file_size >> 20));
    if (buffer.size() == binary_probe && !buffer.read_some(fd, request.max_file_size + 1 - buffer.size(), size))
      return problem(path, std::strerror(errno));
    if (buffer.size() > request.max_file_size)
      return problem(path, fmt::format("the file is larger than {} MiB", request.max_file_size >> 20));

    // Plain UTF-8 is searched where it was read, its UTF-8 checked once; other bytes are decoded.
    std::optional<std::string> decoded;
    const bool plain = buffer.plain_utf8();
    if (!plain) {
      decoded = decode(as_bytes(buffer.view()));
      if (!decoded) return problem(path, "the file could not be decoded");
    }
    const std::string_view text = plain ? buffer.view() : std::string_view(*decoded);
    ++result.files_searched;
    const std::size_t first = result.hits.size();
    const std::size_t room = request.max_hits ? static_cast<std::size_t>(*request.max_hits) - first : SIZE_MAX;
    // Decoded text is checked here too, in far fewer steps than the matcher's own check would take.
    const bool valid = plain || ascii_or_valid(text);
    const TextHits found = hits_in_text(path, text, search, request.lines_without_matches, valid, room, result.hits);
    for (std::size_t i = first; i < result.hits.size(); ++i) on_hit(result.hits[i]);
    (found.matched ? result.files_with_matches : result.files_without_matches).push_back(std::move(file.path));
    if (found.cut) result.hit_limit = request.max_hits;
    return !found.cut;
  }

  bool problem(const fs::path& path, std::string message) {
    result.problems.push_back({path, std::move(message)});
    return true;
  }
};

TextHits hits_in_text(const fs::path& path, std::string_view text, const CompiledSearch& search,
                      bool lines_without_matches, bool text_valid, std::size_t room, std::vector<FileHit>& out) {
  TextHits found;
  LineCursor cursor(text);
  std::size_t added = 0;
  if (!lines_without_matches) {
    detail::scan_range(
        search, text, 0, text.size(),
        [&](const SearchMatch& m) {
          found.matched = true;
          if (added == room) {
            found.cut = true;
            return;
          }
          cursor.advance_to(m.start);
          const std::size_t ls = cursor.line_start();
          out.push_back({path, cut_line(text.substr(ls, line_text_end(text, ls, cursor.has_cr()) - ls)), cursor.line(),
                         cursor.column(m.start), m.start, m.end});
          ++added;
        },
        text_valid);
    return found;
  }

  std::vector<std::uint64_t> matched_lines;  // ascending, as the matches are
  detail::scan_range(
      search, text, 0, text.size(),
      [&](const SearchMatch& m) {
        cursor.advance_to(m.start);
        if (matched_lines.empty() || matched_lines.back() != cursor.line()) matched_lines.push_back(cursor.line());
      },
      text_valid);
  found.matched = !matched_lines.empty();
  std::size_t next_matched = 0;
  std::uint64_t line = 1;
  for (std::size_t start = 0; start < text.size(); ++line) {
    const std::size_t end = line_text_end(text, start, cursor.has_cr());
    while (next_matched < matched_lines.size() && matched_lines[next_matched] < line) ++next_matched;
    if (next_matched >= matched_lines.size() || matched_lines[next_matched] != line) {
      if (added == room) {
        found.cut = true;
        break;
      }
      out.push_back({path, cut_line(text.substr(start, end - start)), line, 1, start, end});
      ++added;
    }
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return found;
}

}  // namespace

std::vector<FileHit> find_hits_in_text(const fs::path& path, std::string_view text, const CompiledSearch& search,
                                       bool lines_without_matches) {
  std::vector<FileHit> hits;
  hits_in_text(path, text, search, lines_without_matches, false, SIZE_MAX, hits);
  return hits;
}

SearchFilesResult collect_search_files(const FindInFilesRequest& request, const CompiledSearch& search,
                                       const DecodeFn& decode, const std::atomic<bool>& stop, const HitFn& on_hit,
                                       const std::function<void()>& on_file_begins) {
  SearchFilesResult result;
  FileSearch file_search{request, search, decode, stop, on_hit, on_file_begins, result};
  std::vector<FileProblem> walk_problems;
  result.stopped = detail::walk_found_files(request, stop, walk_problems,
                                            [&](const detail::FoundFile& file) { return file_search.visit(file); });
  // The hit limit ends the walk by itself; only the flag counts as stopped.
  if (result.hit_limit) result.stopped = stop.load(std::memory_order_relaxed);
  result.problems.insert(result.problems.end(), std::make_move_iterator(walk_problems.begin()),
                         std::make_move_iterator(walk_problems.end()));
  return result;
}

}  // namespace penwright::search

// reformat_json from the command line, for the checks against Python and jq.
//   penwright-json pretty|compact INDENT OUT-FOLDER FILE...
// writes OUT-FOLDER/<n> with the new text, or OUT-FOLDER/<n>.error with the message, for the n-th file.
// A file that cannot be read or written is named on stderr and ends the run with exit 1.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include <fmt/format.h>

#include <penwright-text/mapped_file.hpp>
#include <penwright-text/reformat_json.hpp>

namespace {

[[noreturn]] void stop(const std::string& message) {
  fmt::print(stderr, "{}\n", message);
  std::exit(1);
}

// Written straight from the caller's buffer, without a stream's copy of it.
class OutFile {
 public:
  explicit OutFile(std::string path) : path_(std::move(path)) {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) failed();
  }
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;
  ~OutFile() {
    if (fd_ >= 0) (void)::close(fd_);
  }

  void write(std::string_view data) {
    while (!data.empty()) {
      const ssize_t written = ::write(fd_, data.data(), data.size());
      if (written < 0 && errno == EINTR) continue;
      if (written < 0) failed();
      data.remove_prefix(static_cast<std::size_t>(written));
    }
  }
  void close() {
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) failed();
  }
  void remove() {
    close();
    if (::unlink(path_.c_str()) != 0) failed();
  }

 private:
  [[noreturn]] void failed() const { stop(fmt::format("Cannot write {}: {}", path_, std::strerror(errno))); }

  std::string path_;
  int fd_ = -1;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5 || (std::string_view(argv[1]) != "pretty" && std::string_view(argv[1]) != "compact")) {
    fmt::print(stderr, "usage: penwright-json pretty|compact INDENT OUT-FOLDER FILE...\n");
    return 2;
  }
  const bool pretty = std::string_view(argv[1]) == "pretty";
  for (int i = 4; i < argc; ++i) {
    const auto file = penwright::text::MappedFile::open(argv[i]);
    if (!file) stop(file.error());
    const std::string out = fmt::format("{}/{}", argv[3], i - 4);
    OutFile text(out);
    const auto result = penwright::text::reformat_json_to(file->bytes(), pretty, argv[2], "\n",
                                                            [&](std::string_view piece) { text.write(piece); });
    if (result) {
      text.close();
      continue;
    }
    text.remove();
    OutFile error(out + ".error");
    error.write(result.error());
    error.close();
  }
  return 0;
}

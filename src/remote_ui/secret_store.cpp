// The secret-tool runs: argv only, the password on standard input, the outputs drained together.
#include "remote_ui/secret_store.hpp"

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <platform/process.hpp>

#include "remote_ui/unicode_text.hpp"

namespace penwright::remote_ui {

namespace {

// Runs secret-tool as a child process to look up, store and clear account passwords. Each
// operation builds an argument list and goes through run_secret_tool, which starts the child, lets
// exchange move the bytes over its pipes and waits for its end; the caller then judges exit status
// and outputs. Lookups run on the calling thread, while store_saved_password and
// run_clear_password_job hand their work to start_job. Those jobs run one at a time in ticket
// order, share one process-wide JobOrder and report through the event channel.
constexpr std::size_t max_error_chars = 200;

struct SecretToolRun {
  // Filled after wait; while absent it equals neither 0 nor 1, so the status tests of the callers
  // fail.
  std::optional<int> exit_status;
  std::string output;
  std::string error;
};

std::string system_text(int code) { return std::strerror(code); }

// Drains the child's pipes and feeds `input` whole; the error is the text after "secret-tool: ".
std::expected<void, std::string> exchange(platform::Child& child, std::string_view input, SecretToolRun& run) {
  // Bytes of `input` already taken by the pipe, since one write may take only a part. With 10,000
  // bytes and a first write of 4,096, the second starts at offset 4,096 with 5,904 left.
  std::size_t written = 0;
  // An empty input must be closed before the loop: a write of 0 bytes would return 0 and count as
  // a failure below.
  if (child.input_fd() >= 0 && input.empty()) child.close_input();
  char buffer[4096];
  // All open pipes are watched at once: a child blocked on a full error pipe would never finish
  // the output this side waits for.
  while (child.input_fd() >= 0 || child.output_fd() >= 0 || child.error_fd() >= 0) {
    pollfd fds[3];
    nfds_t count = 0;
    const auto watch = [&](int fd, short events) {
      if (fd >= 0) fds[count++] = {fd, events, 0};
    };
    watch(child.input_fd(), POLLOUT);
    watch(child.output_fd(), POLLIN);
    watch(child.error_fd(), POLLIN);
    if (::poll(fds, count, -1) < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_text(errno));
    }
    for (nfds_t i = 0; i < count; ++i) {
      // Hang-ups and errors, which poll reports unasked, go on to the read or write as well; that
      // call then returns the end or the reason.
      if (fds[i].revents == 0) continue;
      const int fd = fds[i].fd;
      // The index in `fds` does not tell the stream: once the input is closed, the output moves to
      // index 0. The descriptor decides.
      if (fd == child.input_fd()) {
        const ssize_t n = ::write(fd, input.data() + written, input.size() - written);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0) return std::unexpected(system_text(errno));
        if (n == 0) return std::unexpected(std::string("failed to write whole buffer"));
        written += static_cast<std::size_t>(n);
        // The end of the input is the end of the secret.
        if (written == input.size()) child.close_input();
        continue;
      }
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      // End of file and a lasting read error both just close this pipe. What was read stays in
      // `run`, and the other pipes are still served.
      if (n <= 0) {
        if (fd == child.output_fd()) child.close_output();
        else child.close_error();
        continue;
      }
      (fd == child.output_fd() ? run.output : run.error).append(buffer, static_cast<std::size_t>(n));
    }
  }
  return {};
}

// Runs secret-tool; the error is the whole text shown for a run that could not happen.
std::expected<SecretToolRun, std::string> run_secret_tool(std::vector<std::string> args, std::string_view input,
                                                          platform::ChildStream input_kind,
                                                          platform::ChildStream output_kind,
                                                          platform::ChildStream error_kind) {
  platform::ChildSpec spec{"secret-tool", std::move(args), std::nullopt, input_kind, output_kind, error_kind, {}};
  auto child = platform::start_child(spec);
  if (!child) return std::unexpected(fmt::format("secret-tool could not start: {}", system_text(child.error())));
  SecretToolRun run;
  // A failure is held back until the child has been waited for, so that no ended child is left
  // behind.
  auto exchanged = exchange(*child, input, run);
  // After a failed exchange, pipes may still be open. Closing them first lets a child that still
  // reads or writes see the end instead of blocking, which would keep wait from returning.
  child->close_input();
  child->close_output();
  child->close_error();
  auto end = child->wait();
  if (!exchanged) return std::unexpected(fmt::format("secret-tool: {}", exchanged.error()));
  if (!end) return std::unexpected(fmt::format("secret-tool: {}", system_text(end.error())));
  run.exit_status = end->exit_status;
  return run;
}

std::vector<std::string> attribute_args(std::string_view verb, std::string_view service, std::string_view account_id) {
  return {std::string(verb), "service", std::string(service), "account", std::string(account_id)};
}

// Jobs run in the order they were started: a clear after a store of the same password must win.
struct JobOrder {
  std::mutex mutex;
  std::condition_variable turn;
  // The next ticket to hand out; `serving` is the ticket whose turn it is. Both start at 0, so the
  // first job runs at once, and both are touched only under `mutex`.
  std::uint64_t next = 0;
  std::uint64_t serving = 0;
};
JobOrder& job_order() {
  static auto* const order = new JobOrder;  // never destroyed: a job may still run at the end
  return *order;
}

void start_job(std::function<std::expected<void, std::string>()> work, RemoteEventSender events,
               RepaintNotifier repaint) {
  JobOrder& order = job_order();
  std::uint64_t ticket = 0;
  {
    const std::lock_guard lock(order.mutex);
    // Drawn on the caller's thread: inside the new thread, tickets would follow the scheduler
    // instead of the order of the calls.
    ticket = order.next++;
  }
  std::thread([work = std::move(work), events = std::move(events), repaint = std::move(repaint), ticket, &order]() mutable {
    std::expected<void, std::string> done;
    {
      std::unique_lock lock(order.mutex);
      order.turn.wait(lock, [&] { return order.serving == ticket; });
      // Unlocked for the run, so that callers can draw tickets without waiting for secret-tool. No
      // other job starts meanwhile, because `serving` still holds this ticket.
      lock.unlock();
      done = work();
      lock.lock();
      ++order.serving;
    }
    // Wakes all waiters, since each waits for a ticket of its own: waking one could pick a job
    // whose turn has not come, and the queue would stall.
    order.turn.notify_all();
    events.send({0, RemoteEvent{RemoteEvent::PasswordNotStorable{done ? std::nullopt : std::optional(std::move(done.error()))}}});
    if (repaint) repaint();
  }).detach();
}

}  // namespace

bool secret_tool_on_path() {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string_view rest(path);
  for (;;) {
    const auto colon = rest.find(':');
    // Without another colon, `colon` is npos and substr takes the whole rest. "/usr/bin::/opt"
    // gives "/usr/bin", then "" read as ".", then "/opt".
    std::string folder(rest.substr(0, colon));
    if (folder.empty()) folder = ".";
    const std::string candidate = folder + "/secret-tool";
    struct stat facts{};
    if (::stat(candidate.c_str(), &facts) == 0 && !S_ISDIR(facts.st_mode)) return true;
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

bool secret_tool_available() {
  static std::once_flag once;
  static bool available = false;
  // Threads that ask together wait for one search. A secret-tool installed later is noticed only
  // in the next run.
  std::call_once(once, [] { available = secret_tool_on_path(); });
  return available;
}

std::string secret_tool_error_text(std::string_view error_bytes, std::string_view fallback) {
  const std::string text = valid_utf8(error_bytes);
  std::string_view rest(text);
  for (;;) {
    const auto lf = rest.find('\n');
    std::string_view line = rest.substr(0, lf);
    if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    // For "\r\n  no service \n", the first line is blank and skipped, and "no service" is
    // returned.
    if (const auto kept = trimmed(line); !kept.empty()) return first_chars(kept, max_error_chars);
    if (lf == std::string_view::npos) break;
    rest.remove_prefix(lf + 1);
  }
  return first_chars(fallback, max_error_chars);
}

std::expected<std::optional<std::string>, std::string> lookup_password_in_service(std::string_view service,
                                                                                   std::string_view account_id) {
  using platform::ChildStream;
  auto run = run_secret_tool(attribute_args("lookup", service, account_id), {}, ChildStream::null_device,
                             ChildStream::pipe, ChildStream::pipe);
  if (!run) return std::unexpected(std::move(run.error()));
  // Output counts only with status 0 and then wins over warnings on the error stream. Empty output
  // is no password and falls through to the tests below.
  if (run->exit_status == 0 && !run->output.empty()) return std::optional(valid_utf8(run->output));
  if (!run->error.empty()) return std::unexpected(secret_tool_error_text(run->error, "the secret service did not answer"));
  // No error text and no usable output means nothing is saved, whatever the exit status.
  return std::optional<std::string>();
}

std::expected<std::optional<std::string>, std::string> lookup_password(std::string_view account_id) {
  auto current = lookup_password_in_service(current_service_name, account_id);
  // Returns on an error as well as on a found password; only a successful but empty answer leads
  // on to the former name.
  if (!current || *current) return current;
  return lookup_password_in_service(former_service_name, account_id);
}

std::expected<void, std::string> store_password(std::string_view account_id, std::string_view display_name,
                                                std::string_view password) {
  using platform::ChildStream;
  // The label is a single argument and no shell reads it, so spaces and quotes in the display name
  // need no escaping.
  std::vector<std::string> args{"store", fmt::format("--label=Penwright: {}", display_name), "service",
                                std::string(current_service_name), "account", std::string(account_id)};
  auto run = run_secret_tool(std::move(args), password, ChildStream::pipe, ChildStream::null_device, ChildStream::pipe);
  if (!run) return std::unexpected(std::move(run.error()));
  if (run->exit_status == 0) return {};
  return std::unexpected(secret_tool_error_text(run->error, "the secret service did not store the password"));
}

std::expected<void, std::string> clear_saved_password(std::string_view account_id) {
  using platform::ChildStream;
  (void)run_secret_tool(attribute_args("clear", former_service_name, account_id), {}, ChildStream::null_device,
                        ChildStream::inherit, ChildStream::null_device);
  // Only this run decides the result; the outcome under the former name was dropped above.
  auto run = run_secret_tool(attribute_args("clear", current_service_name, account_id), {}, ChildStream::null_device,
                             ChildStream::pipe, ChildStream::pipe);
  if (!run) return std::unexpected(std::move(run.error()));
  if (run->exit_status == 0) return {};
  // secret-tool ends with 1 and says nothing when no password was stored: nothing is left to remove.
  if (run->exit_status == 1 && run->error.empty()) return {};
  return std::unexpected(secret_tool_error_text(run->error, "the secret service did not remove the password"));
}

void store_saved_password(std::string account_id, std::string display_name, std::string password,
                          RemoteEventSender events, RepaintNotifier repaint) {
  // The job owns its strings, because its thread goes on after this call has returned.
  start_job([account_id = std::move(account_id), display_name = std::move(display_name),
             password = std::move(password)] { return store_password(account_id, display_name, password); },
            std::move(events), std::move(repaint));
}

void run_clear_password_job(std::string account_id, RemoteEventSender events, RepaintNotifier repaint) {
  start_job([account_id = std::move(account_id)] { return clear_saved_password(account_id); }, std::move(events),
            std::move(repaint));
}

}  // namespace penwright::remote_ui

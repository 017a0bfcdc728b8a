// The remote session worker and the UI thread's side of starting one and sending it requests.
#include "remote_ui/session_worker.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <new>
#include <set>
#include <stdexcept>
#include <thread>
#include <type_traits>

#include <fmt/format.h>

#include <brisa-atomic-write/atomic_write.hpp>
#include <penwright-remote/connect_backend.hpp>
#include <platform/fs.hpp>
#include <platform/user_dirs.hpp>

#include "files/file_load.hpp"
#include "files/text_assembler.hpp"
#include "remote_ui/account_rules.hpp"
#include "remote_ui/unicode_text.hpp"

namespace penwright::remote_ui {

namespace fs = std::filesystem;
using remote::RemoteError;
using remote::RemoteResult;

// Runs each remote connection on a detached thread and gives the UI thread the functions that
// start one and queue its requests. spawn_remote_session records the connection and hands the
// worker the receiving end of a request channel; run_remote_session then completes the
// credentials, connects and lets Session turn each request into one answering event, with Progress
// events before it for transfers. All workers send into one event channel, tagged with their
// connection id. Only the functions that take RemoteUiState touch it; a worker holds copies and
// shares just byte buffers and cancel flags with the UI.
std::expected<fs::path, std::string> known_hosts_path(const std::optional<fs::path>& settings_dir) {
  if (settings_dir) return *settings_dir / "known_hosts";
  // Without a settings folder the file is named after the process, such as
  // penwright-known-hosts-4242, so two running instances do not share it. A failure is returned
  // rather than shown, as only an SFTP connection is stopped by it.
  auto folder = platform::private_runtime_dir();
  if (!folder) return std::unexpected(folder.error());
  return *folder / fmt::format("penwright-known-hosts-{}", ::getpid());
}

// Makes the event channel on the first call and keeps both ends in the state; later calls hand out
// further senders of the same channel, so every worker and password job reaches the one receiver.
RemoteEventSender remote_event_sender(RemoteUiState& remote) {
  if (!remote.event_sender) {
    auto [sender, receiver] = platform::make_channel<std::pair<std::uint64_t, RemoteEvent>>();
    remote.event_sender.emplace(std::move(sender));
    remote.event_receiver.emplace(std::move(receiver));
  }
  return *remote.event_sender;
}

// Collects the secrets typed during this run; one that was not typed stays absent. The accepted
// host key is not kept in the state, so it holds for this one connection.
RemoteCredentials session_credentials(const RemoteUiState& remote, const std::string& account_id,
                                      std::optional<std::string> accepted_host_key) {
  RemoteCredentials credentials;
  if (auto it = remote.session_passwords.find(account_id); it != remote.session_passwords.end())
    credentials.password = it->second;
  if (auto it = remote.session_passphrases.find(account_id); it != remote.session_passphrases.end())
    credentials.passphrase = it->second;
  credentials.accepted_fingerprint = std::move(accepted_host_key);
  return credentials;
}

remote::Account clone_account(const remote::Account& account) { return account; }

// Connections and transfers draw from the same counter, so their ids never coincide. It is raised
// before use, which leaves 0 free for the events of the password jobs.
std::uint64_t next_remote_id(RemoteUiState& remote) { return ++remote.next_remote_id; }

// Starts a worker and returns its connection id at once, before anything is connected; the outcome
// arrives later as Connected or ConnectFailed under that id.
std::uint64_t spawn_remote_session(RemoteUiState& remote, std::expected<fs::path, std::string> known_hosts,
                                   StoredAccount account, RemoteCredentials credentials, ConnectionKind kind,
                                   std::vector<RemoteRequest> unconfirmed) {
  const std::uint64_t id = next_remote_id(remote);
  RemoteEventSender events = remote_event_sender(remote);
  RepaintNotifier repaint = remote.repaint_notifier.value_or(RepaintNotifier{});
  auto [sender, receiver] = platform::make_channel<RemoteRequest>();
  // Queued before the thread starts, in their old order; they wait in the channel until the worker
  // has connected. The originals go into the record below.
  for (const RemoteRequest& request : unconfirmed) sender.send(request);
  // The worker gets its own account, because the original is moved into the record.
  StoredAccount copy{clone_account(account.account), account.console};
  // A worker that cannot start leaves a record no event would ever end: std::thread aborts then.
  std::thread(run_remote_session, std::move(copy), credentials, std::move(known_hosts), std::move(receiver),
              std::move(events), id, std::move(repaint))
      .detach();
  // Counted before `unconfirmed` is moved away: three waiting requests start the record with 3
  // outstanding.
  const std::uint64_t outstanding = unconfirmed.size();
  // The worker may already be sending, but its events are applied on the UI thread, which is still
  // busy here, so the record exists before the first one is looked at.
  remote.connections.insert_or_assign(
      id, RemoteConnection{std::move(sender), std::move(account), std::move(credentials), std::move(unconfirmed),
                           outstanding, false, kind});
  return id;
}

// A request for an unknown id is dropped without an event, so a caller with a transfer row or a
// save to finish must make sure that the connection exists.
void send_remote_request(RemoteUiState& remote, std::uint64_t connection_id, RemoteRequest request) {
  auto it = remote.connections.find(connection_id);
  if (it == remote.connections.end()) return;
  RemoteConnection& connection = it->second;
  // Kept until the connection is confirmed, so that a new attempt after a password or host key
  // question can send it again. The copy has to be taken before the move below.
  if (!connection.connected) connection.unconfirmed.push_back(request);
  ++connection.outstanding;
  connection.requests.send(std::move(request));
}

// Adds a running row and returns its id and cancel flag. Both belong in the request: the id leads
// the events back to the row, and the flag is the one the row holds.
std::pair<std::uint64_t, CancelFlag> add_transfer(RemoteUiState& remote, std::string name, bool refresh) {
  const std::uint64_t id = next_remote_id(remote);
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  if (remote.transfers.size() >= 100) {
    // Rows are in order of age, so the first ended one is the oldest. If all 100 still run, none
    // is removed and the list grows to 101.
    auto ended = std::ranges::find_if(remote.transfers, [](const TransferRow& row) {
      return !std::holds_alternative<TransferState::Running>(row.state.kind);
    });
    if (ended != remote.transfers.end()) remote.transfers.erase(ended);
  }
  remote.transfers.push_back(TransferRow{false, 0, 0, std::move(name), TransferState{TransferState::Running{}}, cancel,
                                         id, refresh});
  return {id, cancel};
}

namespace {

constexpr std::string_view out_of_memory = "not enough memory";
// Idle this long, a session asks its server for a sign of life: a server side that was killed shows
// as lost within it, one that stops answering within it and the request's time-out (10 s over SFTP).
constexpr auto keepalive_interval = std::chrono::seconds(5);
// A server's size is only a hint: a false one must not reserve more than a large file needs.
constexpr std::uint64_t max_size_hint = std::uint64_t{256} << 20;

// Sends Progress at most every 100 ms, and always for the call that ends a known total.
class ProgressReporter {
public:
  // `last_` starts one second in the past, so the first report is sent without waiting.
  ProgressReporter(RemoteEventSender events, RepaintNotifier repaint, std::uint64_t connection_id,
                   std::uint64_t transfer_id)
      : events_(std::move(events)), repaint_(std::move(repaint)), connection_id_(connection_id),
        transfer_id_(transfer_id), last_(std::chrono::steady_clock::now() - std::chrono::seconds(1)) {}

  void operator()(const remote::TransferProgress& progress) {
    const auto now = std::chrono::steady_clock::now();
    const auto since = now > last_ ? now - last_ : std::chrono::steady_clock::duration::zero();
    // A known total that is reached is sent even within the 100 ms, or the row could stop short of
    // its end. Reports at 0, 40, 90 and 120 ms, none of them final, send those at 0 and 120.
    const bool final = progress.total && progress.done == *progress.total;
    if (since < std::chrono::milliseconds(100) && !final) return;
    last_ = now;
    events_.send({connection_id_, RemoteEvent{RemoteEvent::Progress{progress.total, progress.done, transfer_id_}}});
    if (repaint_) repaint_();
  }

private:
  RemoteEventSender events_;
  RepaintNotifier repaint_;
  std::uint64_t connection_id_;
  std::uint64_t transfer_id_;
  std::chrono::steady_clock::time_point last_;
};

// Serves one connection's requests; the backend is its alone.
struct Session {
  // These references point to locals and parameters of run_remote_session, which therefore have to
  // outlive the session.
  remote::RemoteBackend& backend;
  const StoredAccount& account;
  std::string start_folder;
  RemoteEventSender& events;
  RepaintNotifier& repaint;
  std::uint64_t connection_id;
  std::set<std::string> swept{};  // paths whose stale temporary this connection has removed

  // A save cut off by a lost connection leaves its hidden temporary behind: the first save of that
  // path on a later connection removes it, whatever becomes of the save itself.
  void sweep_stale_temporary(const std::string& path) {
    // insert tells whether the path is new to this connection. It is noted before the deletion,
    // whose result is ignored: usually there is no temporary to delete, and a failed try is not
    // repeated.
    if (swept.insert(path).second) (void)backend.delete_file(remote::upload_temporary_path(path));
  }

  remote::ProgressCallback reporter(std::uint64_t transfer_id) const {
    return ProgressReporter(events, repaint, connection_id, transfer_id);
  }
  // A fresh copy for each event, since the UI may still read it after the worker and its account
  // are gone.
  std::shared_ptr<const StoredAccount> account_copy() const {
    return std::make_shared<const StoredAccount>(StoredAccount{clone_account(account.account), account.console});
  }

  // Nothing may be at `path` yet: NotFound lets the caller go on.
  RemoteResult<void> require_absent(const std::string& path, RemoteError exists) {
    // Three outcomes: something found gives the caller's `exists` error, NotFound gives success,
    // and another stat error is passed on, because it does not prove that the path is free.
    auto found = backend.stat(path);
    if (found) return std::unexpected(std::move(exists));
    if (found.error().is<RemoteError::NotFound>()) return {};
    return std::unexpected(found.error());
  }

  RemoteEvent::Kind serve(RemoteRequest::List& r) { return RemoteEvent::Listing{r.path, backend.list_dir(r.path), false}; }
  RemoteEvent::Kind serve(RemoteRequest::TestList& r) {
    // The folder really listed is returned, so a blank path comes back as the start folder.
    std::string folder = trimmed(r.path).empty() ? start_folder : r.path;
    auto result = backend.list_dir(folder);
    return RemoteEvent::Listing{std::move(folder), std::move(result), true};
  }
  RemoteEvent::Kind serve(RemoteRequest::Open& r) {
    // Taken before the content: a change made during the read then differs from this stamp,
    // whereas a later stamp would pass for the text just read. If stat fails, the file is still
    // opened, with an empty stamp and a size hint of 0.
    const RemoteStamp stamp = backend.stat(r.path).value_or(RemoteStamp{});
    // Open carries no cancel flag, so the read gets one that stays unset.
    const remote::CancelFlag never{false};
    // The text goes into the rope while the rest of the file is still on its way.
    files::TextAssembler text(static_cast<std::size_t>(std::min<std::uint64_t>(stamp.size.value_or(0), max_size_hint)));
    auto read = backend.read_file_to(r.path, {}, never, [&](std::string_view piece) { text.add(piece); });
    // Cancelled only fills the result until the read has ended; both branches below replace it.
    RemoteEvent::Opened opened{r.path, std::unexpected(RemoteError::Cancelled{}), account_copy()};
    if (read)
      opened.result = std::pair{text.finish(*r.fallback, r.no_break_ending), stamp};
    else
      opened.result = std::unexpected(std::move(read.error()));
    return opened;
  }
  RemoteEvent::Kind serve(RemoteRequest::Download& r) {
    return RemoteEvent::TransferFinished{download(r), r.transfer_id, true};
  }
  // Reads the whole remote file into memory and only then creates the local one, so a cancelled or
  // failed read leaves nothing in the folder.
  RemoteResult<void> download(const RemoteRequest::Download& r) {
    const auto exists = [&] {
      return std::unexpected(RemoteError::Transfer{fmt::format("{} already exists in the local folder", r.local_path.string())});
    };
    std::error_code ec;
    // Checked first to spare a useless transfer. symlink_status does not follow links, so a link
    // whose target is missing also counts as an existing file.
    if (fs::symlink_status(r.local_path, ec).type() != fs::file_type::not_found) return exists();
    auto bytes = backend.read_file(r.remote_path, reporter(r.transfer_id), *r.cancel);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    // Created exclusively: a file that appeared meanwhile is kept.
    auto written = brisa::atomic_write::atomic_create_new(r.local_path, *bytes);
    if (written) return {};
    // The file appeared during the transfer; the answer is the same as from the check before it.
    if (written.error().kind == platform::ErrorKind::AlreadyExists) return exists();
    return std::unexpected(RemoteError::Transfer{fmt::format("could not write {}: {}", r.local_path.string(), written.error().text)});
  }
  RemoteEvent::Kind serve(RemoteRequest::Upload& r) {
    bool mode_kept = true;
    auto result = upload(r, mode_kept);
    return RemoteEvent::TransferFinished{std::move(result), r.transfer_id, mode_kept};
  }
  RemoteResult<void> upload(const RemoteRequest::Upload& r, bool& mode_kept) {
    // The whole file is held in memory, up to files::max_in_memory_bytes.
    auto bytes = platform::read_file(r.local_path, files::max_in_memory_bytes);
    if (!bytes)
      return std::unexpected(RemoteError::Transfer{fmt::format("could not read {}: {}", r.local_path.string(), bytes.error().text)});
    // This comes before the sweep, so a refused upload deletes nothing on the server.
    if (!r.replace) {
      if (auto absent = require_absent(r.remote_path, RemoteError::Transfer{fmt::format("{} already exists on the server", r.remote_path)});
          !absent)
        return absent;
    }
    // Through a temporary and a backup, as a document's save: a failed upload leaves the old file.
    sweep_stale_temporary(r.remote_path);
    // No stamp is expected: unlike a save, an upload does not ask whether the remote file changed
    // since it was last seen.
    auto saved = remote::safe_upload(backend, r.remote_path, *bytes, std::nullopt, reporter(r.transfer_id), *r.cancel);
    if (!saved) return std::unexpected(std::move(saved.error()));
    mode_kept = saved->mode_kept;
    return {};
  }
  // The document id, edit counter and transfer id go back unchanged, on failure too, so that the
  // UI can tell which save of which document has ended.
  RemoteEvent::Kind serve(RemoteRequest::Save& r) {
    RemoteEvent::Saved saved{r.remote_path, std::unexpected(RemoteError::Cancelled{}), account_copy(), r.document_id,
                             r.edit_counter, r.transfer_id};
    sweep_stale_temporary(r.remote_path);
    if (r.new_file) {
      // An existing file is reported as ChangedOnServer, while the same finding in an upload is a
      // Transfer error.
      if (auto absent = require_absent(r.remote_path, RemoteError::ChangedOnServer{r.remote_path}); !absent) {
        saved.result = std::unexpected(std::move(absent.error()));
        return saved;
      }
    }
    // The request must carry a byte buffer and a cancel flag, as both are dereferenced here.
    saved.result = remote::safe_upload(backend, r.remote_path, *r.bytes, r.expected, reporter(r.transfer_id), *r.cancel);
    return saved;
  }
  RemoteEvent::Kind serve(RemoteRequest::Rename& r) {
    // The message is worded as a success before the outcome is known; it holds only if `result`
    // has no error. The same goes for Delete and CreateFolder.
    return RemoteEvent::Done{fmt::format("Renamed {} to {}", remote_file_name(r.from), remote_file_name(r.to)),
                             backend.rename(r.from, r.to)};
  }
  RemoteEvent::Kind serve(RemoteRequest::Delete& r) {
    return RemoteEvent::Done{fmt::format("Deleted {}", remote_file_name(r.path)),
                             r.folder ? backend.remove_dir(r.path) : backend.delete_file(r.path)};
  }
  RemoteEvent::Kind serve(RemoteRequest::CreateFolder& r) {
    return RemoteEvent::Done{fmt::format("Created {}", remote_file_name(r.path)), backend.make_dir(r.path)};
  }

  // The answer to a request that ran out of memory, which a server's data may cause.
  RemoteEvent::Kind exhausted(const RemoteRequest::Kind& request) const {
    // Listings report the Listing kind of error, the other requests the Transfer kind.
    const std::unexpected<RemoteError> failed(RemoteError::Transfer{std::string(out_of_memory)});
    const std::unexpected<RemoteError> unlisted(RemoteError::Listing{std::string(out_of_memory)});
    // Each request gets the event type it would have had, with its ids, so that the row or save
    // waiting for it still ends. A blank TestList path is returned blank here.
    return std::visit(
        [&](const auto& r) -> RemoteEvent::Kind {
          using R = std::decay_t<decltype(r)>;
          // The last branch stands for CreateFolder without naming it: a new request kind that has
          // a `path` would land there unless it gets its own branch.
          if constexpr (std::is_same_v<R, RemoteRequest::List>) return RemoteEvent::Listing{r.path, unlisted, false};
          else if constexpr (std::is_same_v<R, RemoteRequest::TestList>) return RemoteEvent::Listing{r.path, unlisted, true};
          else if constexpr (std::is_same_v<R, RemoteRequest::Open>) return RemoteEvent::Opened{r.path, failed, account_copy()};
          else if constexpr (std::is_same_v<R, RemoteRequest::Download> || std::is_same_v<R, RemoteRequest::Upload>)
            return RemoteEvent::TransferFinished{failed, r.transfer_id, true};
          else if constexpr (std::is_same_v<R, RemoteRequest::Save>)
            return RemoteEvent::Saved{r.remote_path, failed, account_copy(), r.document_id, r.edit_counter, r.transfer_id};
          else if constexpr (std::is_same_v<R, RemoteRequest::Rename>)
            return RemoteEvent::Done{fmt::format("Renamed {} to {}", remote_file_name(r.from), remote_file_name(r.to)), failed};
          else if constexpr (std::is_same_v<R, RemoteRequest::Delete>)
            return RemoteEvent::Done{fmt::format("Deleted {}", remote_file_name(r.path)), failed};
          else return RemoteEvent::Done{fmt::format("Created {}", remote_file_name(r.path)), failed};
        },
        request);
  }

  // Memory failures leave the try block and end at exhausted, which reads the request again. The
  // serve functions must therefore not move anything out of it.
  RemoteEvent::Kind answer(RemoteRequest& request) {
    try {
      return std::visit([&](auto& r) { return serve(r); }, request.kind);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    return exhausted(request.kind);
  }
};

// Turns a refused login into a question for the missing secret where one can help; other errors,
// and logins that use no password, keep the backend's error.
ConnectFailure connect_failure(const StoredAccount& account, const RemoteCredentials& credentials, RemoteError error) {
  if (const auto* auth = std::get_if<RemoteError::Auth>(&error.kind)) {
    // The key file case is recognised by the word "passphrase" in the backend's message, so it
    // depends on that wording.
    if (account.account.auth.is<remote::Auth::KeyFile>() && auth->message.find("passphrase") != std::string::npos) {
      std::optional<std::string> message;
      // The refusal is shown only if a passphrase was tried; the first question comes without a
      // message.
      if (credentials.passphrase) message = auth->message;
      return ConnectFailure{ConnectFailure::NeedPassphrase{std::move(message)}};
    }
    if (account_needs_password(account))
      return ConnectFailure{
          // A password was tried in this case, because run_remote_session returns before
          // connecting when there is none.
          ConnectFailure::NeedPassword{fmt::format("Authentication failed: {}", auth->message)}};
  }
  return ConnectFailure{std::move(error)};
}

}  // namespace

// The thread's whole life. Its first event is Connected or ConnectFailed; after ConnectFailed it
// ends, and requests already queued get no answer.
void run_remote_session(StoredAccount account, RemoteCredentials credentials,
                        std::expected<fs::path, std::string> known_hosts, platform::Receiver<RemoteRequest> requests,
                        RemoteEventSender events, std::uint64_t connection_id, RepaintNotifier repaint) {
  const auto send = [&](RemoteEvent::Kind event) {
    events.send({connection_id, RemoteEvent{std::move(event)}});
    if (repaint) repaint();
  };
  // Comes before the test for a missing password, so that a saved one can spare the question. The
  // result goes back to the UI in Connected.
  std::optional<std::string> found = lookup_saved_password(account, credentials);
  if (account_needs_password(account) && !credentials.password) {
    // No message here, since no server has refused anything yet.
    send(RemoteEvent::ConnectFailed{ConnectFailure{ConnectFailure::NeedPassword{}}});
    return;
  }
  StoredAccount target{clone_account(account.account), account.console};
  // Only the connecting copy gets this port; `account`, which Opened and Saved return, stays as it
  // was given.
  target.account.port = account_port(account);
  RemoteResult<std::unique_ptr<remote::RemoteBackend>> connected = std::unexpected(RemoteError::Cancelled{});
  // A missing known hosts folder stops SFTP only; the other protocols go on with an empty path.
  if (!known_hosts && target.account.protocol.is<remote::Protocol::Sftp>())
    connected = std::unexpected(RemoteError::Connect{fmt::format("no private folder for the known hosts: {}", known_hosts.error())});
  else
    try {
      connected = remote::connect_backend(target.account, credentials, known_hosts.value_or(fs::path()), remote::TlsTrust{});
    } catch (const std::bad_alloc&) {
      // An exception leaving a thread's function would end the whole program, so it becomes a
      // failed connection.
      connected = std::unexpected(RemoteError::Connect{std::string(out_of_memory)});
    } catch (const std::length_error&) {
      connected = std::unexpected(RemoteError::Connect{std::string(out_of_memory)});
    }
  if (!connected) {
    send(RemoteEvent::ConnectFailed{connect_failure(account, credentials, std::move(connected.error()))});
    return;
  }
  // `connected` stays the owner of the backend until the function returns.
  remote::RemoteBackend& backend = **connected;
  const remote::Encryption encryption = backend.encryption();
  // If the server does not tell its current folder, the session starts at "/".
  Session session{backend, account, backend.current_dir().value_or("/"), events, repaint, connection_id};
  // Sent before the first request is taken, so Connected precedes every answer.
  send(RemoteEvent::Connected{session.start_folder, std::move(found), encryption.control, encryption.data});
  // While no request comes, a keepalive now and then finds a server side that went away, so that the
  // panel says so within seconds rather than at the next save. Once lost, nothing more is asked.
  for (;;) {
    // The wait begins anew after each request, so a busy session sends no keepalive.
    auto request = requests.receive_for(keepalive_interval);
    if (request) {
      send(session.answer(*request));
      continue;
    }
    // The UI has dropped the connection's record, which is the normal end of a worker.
    if (request.error() == platform::ReceiveError::senders_gone) break;
    // Other keepalive errors do not end the session; the next idle interval tries again.
    if (auto alive = backend.keep_alive(); !alive && alive.error().is<RemoteError::ConnectionLost>()) {
      // After Lost the worker still takes requests until the UI drops its sender: each one gets
      // its answer, so nothing that was sent stays waiting.
      send(RemoteEvent::Lost{std::unexpected(std::move(alive.error()))});
      while (auto lost_request = requests.receive()) send(session.answer(*lost_request));
      break;
    }
  }
  // Reached from both ways out of the loop; a connection that was never made has returned earlier.
  backend.close();
}

}  // namespace penwright::remote_ui

// The atomic writer: temporary sibling, full write, flush, permissions, rename with retries.
#include "brisa-atomic-write/atomic_write.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <cerrno>

#include "temp_steps.hpp"

namespace brisa::atomic_write {

using platform::ErrorKind;

namespace {

// Bounds both loops that try fresh names: creating a named temporary file, and linking an unnamed
// one beside its target.
constexpr int max_temp_names = 8;
constexpr std::size_t copy_chunk = 8192;

IoError no_temp_name(const fs::path& folder) {
  return platform::io_error(ErrorKind::AlreadyExists, fmt::format("{}: could not create a temporary file", folder.string()));
}

// A write may take only part of the view, so the loop drops what was taken and offers the rest:
// with 10 bytes and a first write of 4, the second call gets the last 6. An interrupted write took
// nothing and is repeated with the same view.
std::expected<void, IoError> write_all(const FsOps& ops, const platform::File& file, std::string_view bytes) {
  while (!bytes.empty()) {
    auto n = ops.write(file, bytes);
    if (!n) {
      if (n.error().kind == ErrorKind::Interrupted) continue;
      return std::unexpected(n.error());
    }
    // Zero bytes taken with bytes left would make the loop spin forever, so it counts as an error.
    if (*n == 0) return std::unexpected(platform::io_error(ErrorKind::WriteZero, "failed to write whole buffer"));
    // The min keeps remove_prefix within the view, where a larger count is undefined behaviour.
    bytes.remove_prefix(std::min(*n, bytes.size()));
  }
  return {};
}

constexpr std::size_t write_block = std::size_t{1} << 20;

// A chmod is not subject to the umask, so it is taken off by hand: a umask of 022 gives 0644.
mode_t new_file_mode() { return 0666 & ~platform::current_umask(); }

// Gives the file the owner, group and mode it should have; returns whether the owner was kept. Only
// the chmod can fail the write: a file left 0600 would silently lock others out.
std::expected<bool, IoError> apply_ownership(const FsOps& ops, const platform::File& file,
                                             const std::optional<Ownership>& wanted) {
  if (!wanted) {
    if (auto done = ops.chmod(file, new_file_mode()); !done) return std::unexpected(done.error());
    return true;
  }
  bool owner_kept = true;
  auto now = platform::fstat(file);
  // A failed fstat counts as a mismatch, so the chown is tried rather than assumed unnecessary.
  if (!now || now->uid != wanted->uid || now->gid != wanted->gid) {
    if (!ops.chown(file, wanted->uid, wanted->gid)) {
      // This stays false even when the group change below succeeds, since callers are told about
      // the owner alone.
      owner_kept = false;
      // The group alone may still be ours to give, and keeps a shared file shared.
      (void)ops.chown(file, static_cast<uid_t>(-1), wanted->gid);
    }
  }
  mode_t mode = wanted->mode & 07777;
  // With another owner, the set-id bits would run the program as the wrong user or group: 04755
  // becomes 0755. The chmod comes after the chown, which may itself clear these bits.
  if (!owner_kept) mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
  if (auto done = ops.chmod(file, mode); !done) return std::unexpected(done.error());
  return owner_kept;
}

}  // namespace

namespace detail {

// An unnamed file where the file system has them; else up to eight fresh names, a name another file
// holds skipped (its number stays used).
std::expected<Temp, IoError> create_temp_file(const FsOps& ops, const TargetParts& parts, bool new_file,
                                              const fs::path& path, bool existed, Stale stale, Named named) {
  if (stale == Stale::removed) remove_stale_temp_files(ops, parts);
  // There are three outcomes: an error ends the attempt, an empty optional means the folder takes
  // no unnamed files and leads to the named path below, and a file is returned with an empty path,
  // which is what marks it as unnamed.
  auto unnamed = ops.create_unnamed(parts.folder);
  if (!unnamed) return std::unexpected(save_error_for(unnamed.error(), path, parts.folder, existed));
  if (*unnamed) return Temp{fs::path(), std::move(**unnamed), std::nullopt};
  if (named == Named::refused) return std::unexpected(platform::os_error(EOPNOTSUPP));
  note_named_temp(parts.folder);
  for (int attempt = 0; attempt < max_temp_names; ++attempt) {
    fs::path temp = parts.folder / temp_file_name(parts.name);
    auto file = ops.create_temp(temp, new_file);
    if (file) return Temp{std::move(temp), std::move(*file), std::nullopt};
    if (file.error().kind != ErrorKind::AlreadyExists)
      return std::unexpected(save_error_for(file.error(), path, parts.folder, existed));
  }
  return std::unexpected(no_temp_name(parts.folder));
}

// Closes the file and removes its name, if it has one. Clearing the path makes a second call
// harmless, so callers may drop a file that another step already dropped. An unnamed file that was
// linked to its target only loses its descriptor here; the link keeps the data.
void drop_temp(const FsOps& ops, Temp& temp) {
  temp.file = platform::File();
  if (temp.named()) (void)ops.remove(temp.path);
  temp.path.clear();
}

// Writes the content, then sets owner and mode, then flushes, so that the sync comes after all the
// changes to the file. On any failure the temporary file is already dropped when the error
// returns, and the caller has only to report it. The value is whether the owner was kept.
std::expected<bool, IoError> fill_temp(const FsOps& ops, Temp& temp, const ChunkProducer& content,
                                       const std::optional<Ownership>& wanted, Flush flush) {
  auto fail = [&](const IoError& error) -> std::expected<bool, IoError> {
    drop_temp(ops, temp);
    return std::unexpected(error);
  };
  if (auto written = write_chunks(ops, temp.file, content); !written) return fail(written.error());
  auto owner_kept = apply_ownership(ops, temp.file, wanted);
  if (!owner_kept) return fail(owner_kept.error());
  // Every write is done: neither the flush nor the rename moves the modification time.
  if (auto st = platform::fstat(temp.file)) temp.written = *st;
  // The write to the device is only started here, so the file stays open, named or not: it still
  // needs a sync before it may replace anything.
  if (flush == Flush::later) {
    platform::start_writeback(temp.file);
    return *owner_kept;
  }
  if (auto synced = ops.sync(temp.file); !synced) return fail(synced.error());
  // An unnamed file lives by its descriptor until it is linked.
  if (temp.named())
    if (auto closed = temp.file.close(); !closed) return fail(closed.error());
  return *owner_kept;
}

namespace {

bool is_transient(const IoError& error) {
  return error.kind == ErrorKind::PermissionDenied || error.kind == ErrorKind::ResourceBusy;
}

}  // namespace

// Makes one try plus up to `retries` more, and only for errors that may pass. With 3 retries and a
// first delay of 10 ms, it sleeps 10, 20 and 40 ms between four tries, each delay capped at
// max_retry_delay. The error returned is that of the last try.
std::expected<void, IoError> replace_with_retries(const FsOps& ops, const RetryPolicy& retry, const fs::path& from,
                                                  const fs::path& to) {
  auto delay = std::min(std::chrono::milliseconds(retry.first_delay_ms), max_retry_delay);
  for (std::uint32_t attempt = 0;; ++attempt) {
    auto replaced = ops.replace(from, to);
    if (replaced || !is_transient(replaced.error()) || attempt >= retry.retries) return replaced;
    if (retry.sleep)
      retry.sleep(delay);
    else
      std::this_thread::sleep_for(delay);
    delay = std::min(delay * 2, max_retry_delay);
  }
}

// Puts a filled temporary file at the target. A named one goes straight to the rename. An unnamed
// one is linked directly when nothing was there, and otherwise gets a temporary name first.
// Whatever the outcome, the temporary file is closed and its name given up on return, so the
// caller has nothing to clean.
std::expected<void, IoError> replace_target(const FsOps& ops, const RetryPolicy& retry, Temp& temp,
                                            const fs::path& target, const TargetParts& parts, const fs::path& path,
                                            bool existed) {
  if (!temp.named()) {
    // Nothing there: the link gives the file its name at once (and fails if one appeared meanwhile).
    if (!existed) {
      auto linked = ops.link_unnamed(temp.file, target);
      if (linked) {
        drop_temp(ops, temp);
        return {};
      }
      // A name that appeared since the target was examined is no error here: control falls through
      // to the rename, which replaces it.
      if (linked.error().kind != ErrorKind::AlreadyExists) {
        drop_temp(ops, temp);
        return std::unexpected(replace_error_for(linked.error(), path, existed));
      }
    }
    // A link cannot replace a file: the rename below does, from a name of its own.
    note_named_temp(parts.folder);
    for (int attempt = 0; attempt < max_temp_names && !temp.named(); ++attempt) {
      fs::path name = parts.folder / temp_file_name(parts.name);
      auto linked = ops.link_unnamed(temp.file, name);
      if (linked) {
        // From here the file has a name on disk, which ends the loop and makes drop_temp remove it
        // if the rename fails.
        temp.path = std::move(name);
      } else if (linked.error().kind != ErrorKind::AlreadyExists) {
        drop_temp(ops, temp);
        return std::unexpected(save_error_for(linked.error(), path, parts.folder, existed));
      }
    }
    if (!temp.named()) {
      drop_temp(ops, temp);
      return std::unexpected(no_temp_name(parts.folder));
    }
  }
  temp.file = platform::File();
  if (auto replaced = replace_with_retries(ops, retry, temp.path, target); !replaced) {
    drop_temp(ops, temp);
    return std::unexpected(replace_error_for(replaced.error(), path, existed));
  }
  // The rename used up the temporary name; forgetting it keeps a later drop_temp from removing
  // something else under it.
  temp.path.clear();
  return {};
}

// With `keep_on_failure` the temporary file survives a failed link, so that the caller can still
// copy from it. After a success its own name goes, and the target's link holds the data.
std::expected<void, IoError> link_target(const FsOps& ops, Temp& temp, const fs::path& target, bool keep_on_failure) {
  auto made = temp.named() ? ops.link(temp.path, target) : ops.link_unnamed(temp.file, target);
  if (made || !keep_on_failure) drop_temp(ops, temp);
  return made;
}

}  // namespace detail

namespace {

using detail::Flush;

// Copies the flushed temporary file into a new file at `to`, where hard links are missing.
std::expected<void, IoError> copy_into_new(const FsOps& ops, const platform::File& from, const fs::path& to) {
  // A name already held is refused with AlreadyExists, as create_temp_file also relies on, so the
  // copy does not overwrite another file. The failure handler, which removes `to`, is therefore
  // set up only after this succeeded.
  auto target = ops.create_temp(to, true);
  if (!target) return std::unexpected(target.error());
  auto fail = [&](const IoError& error) -> std::expected<void, IoError> {
    *target = platform::File();
    (void)ops.remove(to);
    return std::unexpected(error);
  };
  char buffer[copy_chunk];
  for (off_t offset = 0;;) {
    // Reads at an explicit offset because the descriptor may be the one the content was written
    // through, whose own position is at the end.
    const ssize_t n = ::pread(from.fd(), buffer, sizeof buffer, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(platform::last_os_error());
    }
    if (n == 0) break;
    offset += n;
    if (auto written = write_all(ops, *target, std::string_view(buffer, static_cast<std::size_t>(n))); !written)
      return fail(written.error());
  }
  if (auto mode = ops.chmod(*target, new_file_mode()); !mode) return fail(mode.error());
  if (auto synced = ops.sync(*target); !synced) return fail(synced.error());
  if (auto closed = target->close(); !closed) return fail(closed.error());
  return {};
}

}  // namespace

// The producer holds a view, not a copy: the bytes must outlive it. Empty bytes never reach the
// sink, which leaves an empty file.
ChunkProducer bytes_producer(std::string_view bytes) {
  return [bytes](const ChunkSink& sink) {
    if (!bytes.empty()) sink(bytes);
  };
}

namespace {

// The last close of a replaced file frees its blocks and cached pages, about a second per gigabyte:
// a big one is kept open across the rename and closed on a thread of its own, so that the save
// returns once the new file is in place.
constexpr std::uint64_t hold_from_bytes = std::uint64_t{64} << 20;

// An empty File means there is nothing to hold: the target is missing, not a regular file, smaller
// than 64 MiB, or could not be opened. None of these stops the save, which then just closes
// nothing afterwards.
platform::File hold_if_big(const fs::path& target, const std::expected<platform::FileStat, IoError>& before) {
  if (!before || !S_ISREG(before->mode) || before->size < hold_from_bytes) return {};
  auto file = platform::open_read(target);
  return file ? std::move(*file) : platform::File();
}

void let_go_elsewhere(platform::File file) {
  if (!file.is_open()) return;
  std::thread([f = std::move(file)]() mutable { (void)f.close(); }).detach();
}

}  // namespace

// Gathers small pieces into writes of about `write_block`. Two pieces of 600 KiB would pass 1 MiB
// together, so the first is written when the second arrives, and the second waits in the buffer. A
// big piece goes straight through only while the buffer is empty, as otherwise it would overtake
// the bytes gathered before it.
std::expected<void, IoError> write_chunks(const FsOps& ops, const platform::File& file, const ChunkProducer& content) {
  std::string gathered;
  std::optional<IoError> failed;
  auto flush = [&](std::string_view bytes) {
    if (auto written = write_all(ops, file, bytes); !written) failed = written.error();
    return !failed;
  };
  // False tells the producer to stop. `failed` is not cleared once set, so the call reports an
  // error even if the producer goes on.
  content([&](std::string_view piece) {
    if (piece.size() >= write_block && gathered.empty()) return flush(piece);
    if (gathered.size() + piece.size() > write_block) {
      if (!flush(gathered)) return false;
      gathered.clear();
    }
    if (gathered.capacity() == 0) gathered.reserve(write_block);
    gathered.append(piece);
    return true;
  });
  // What is left in the buffer after the last piece has not been written yet.
  if (!failed && !gathered.empty()) flush(gathered);
  if (failed) return std::unexpected(*failed);
  return {};
}

std::expected<void, IoError> atomic_write(const fs::path& path, std::string_view bytes) {
  auto written = atomic_write_bytes(true, FsOps{}, RetryPolicy{}, path, bytes);
  if (!written) return std::unexpected(written.error());
  return {};
}

std::expected<Written, IoError> atomic_write_bytes(bool new_file, const FsOps& ops, const RetryPolicy& retry,
                                                   const fs::path& path, std::string_view bytes,
                                                   const std::optional<Ownership>& like) {
  return atomic_write_chunks(new_file, ops, retry, path, bytes_producer(bytes), like);
}

namespace detail {

std::expected<Target, IoError> examine_target(const fs::path& path, const std::optional<Ownership>& like) {
  auto resolved = resolve_target_path(path);
  if (!resolved) return std::unexpected(resolved.error());
  auto parts = split_target_path(*resolved);
  if (!parts) return std::unexpected(parts.error());
  // A failed stat is not an error here: it travels in `before`, and a target that does not exist
  // yet is an ordinary case.
  auto before = platform::stat(*resolved);
  // A pipe, a device or a socket is never replaced by a file: what the rename would put there is not
  // what its readers and writers expect (a folder refuses the rename by itself).
  if (before && !before->is_regular() && !before->is_directory())
    return std::unexpected(save_error_for(platform::not_regular_file_error(), path, parts->folder, true));
  // The caller's `like` wins over the file being replaced. With neither, `wanted` stays empty and
  // the new file gets the default mode less the umask.
  std::optional<Ownership> wanted = like;
  if (!wanted && before) wanted = Ownership{before->permissions(), before->uid, before->gid};
  return Target{std::move(*resolved), std::move(*parts), std::move(before), wanted};
}

}  // namespace detail

std::expected<Written, IoError> atomic_write_chunks(bool new_file, const FsOps& ops, const RetryPolicy& retry,
                                                    const fs::path& path, const ChunkProducer& content,
                                                    const std::optional<Ownership>& like) {
  auto target = detail::examine_target(path, like);
  if (!target) return std::unexpected(target.error());
  // Taken once, before the content is written: the later steps choose between link and rename, and
  // word their errors, by this value.
  const bool existed = target->existed();
  auto temp = detail::create_temp_file(ops, target->parts, new_file && !existed, path, existed);
  if (!temp) return std::unexpected(temp.error());
  auto owner_kept = detail::fill_temp(ops, *temp, content, target->wanted, Flush::now);
  if (!owner_kept) return std::unexpected(save_error_for(owner_kept.error(), path, target->parts.folder, existed));

  // Opened before the rename, because afterwards the name leads to the new file and the old one
  // can no longer be reached by it.
  platform::File replaced_file = hold_if_big(target->resolved, target->before);
  if (auto replaced = detail::replace_target(ops, retry, *temp, target->resolved, target->parts, path, existed);
      !replaced)
    return std::unexpected(replaced.error());
  (void)ops.sync_dir(target->parts.folder);
  let_go_elsewhere(std::move(replaced_file));
  return Written{*owner_kept, temp->written};
}

std::expected<void, IoError> atomic_create_new(const fs::path& path, std::string_view bytes) {
  return atomic_create_new(FsOps{}, path, bytes);
}

std::expected<void, IoError> atomic_create_new(const FsOps& ops, const fs::path& path, std::string_view bytes) {
  auto target = resolve_target_path(path);
  if (!target) return std::unexpected(target.error());
  auto parts = split_target_path(*target);
  if (!parts) return std::unexpected(parts.error());
  // This check only spares the writing when the name is plainly taken; the link below is what
  // decides, since a file may appear in between.
  if (platform::stat(*target))
    return std::unexpected(
        save_error_for(platform::io_error(ErrorKind::AlreadyExists, "file exists"), path, parts->folder, true));

  auto temp = detail::create_temp_file(ops, *parts, true, path, false);
  if (!temp) return std::unexpected(temp.error());
  if (auto filled = detail::fill_temp(ops, *temp, bytes_producer(bytes), std::nullopt, Flush::now); !filled)
    return std::unexpected(save_error_for(filled.error(), path, parts->folder, false));

  // A hard link fails when the name has appeared meanwhile, so nothing is ever replaced.
  auto made = detail::link_target(ops, *temp, *target, true);
  // A taken name is final, while another link error may only mean that hard links are missing, so
  // the content is copied instead.
  if (!made && made.error().kind != ErrorKind::AlreadyExists) {
    // A named temporary file was closed once it was flushed and has to be opened again; an unnamed
    // one exists only through its descriptor, which is moved out and closed after the copy.
    auto source = temp->named() ? platform::open_read(temp->path)
                                : std::expected<platform::File, IoError>(std::move(temp->file));
    made = source ? copy_into_new(ops, *source, *target) : std::unexpected(source.error());
  }
  // Does nothing after a successful link, which already dropped the file; it is needed after a
  // copy or a failure.
  detail::drop_temp(ops, *temp);
  if (!made)
    return std::unexpected(
        save_error_for(made.error(), path, parts->folder, made.error().kind == ErrorKind::AlreadyExists));
  return {};
}

}  // namespace brisa::atomic_write

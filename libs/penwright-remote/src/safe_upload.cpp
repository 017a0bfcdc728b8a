// Safe upload: links followed, the change check, the bytes beside the target, then renames.
#include "penwright-remote/safe_upload.hpp"

#include <fmt/format.h>

namespace penwright::remote {

namespace {

// As many links as the kernel follows before it gives up (ELOOP).
constexpr int max_links = 40;

// Both parts are views into the path given to split_path, so that string must outlive them and
// stay unchanged.
struct PathParts {
  std::string_view folder;  // "/" when the only slash is the first character; empty without one
  std::string_view name;
};

PathParts split_path(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {{}, path};
  return {slash == 0 ? path.substr(0, 1) : path.substr(0, slash), path.substr(slash + 1)};
}

// Keeps the side file in the target's own folder, so the later renames do not cross folders.
// "/srv/a.txt" with ".penwright-old" gives "/srv/.a.txt.penwright-old".
std::string side_path(std::string_view path, std::string_view suffix) {
  const PathParts parts = split_path(path);
  return remote_child_path(parts.folder, fmt::format(".{}{}", parts.name, suffix));
}

// A size or time counts only when both sides know it. If the server gives neither, no change can
// be seen and the answer is false.
bool changed(const RemoteStat& seen, const RemoteStat& now) {
  return (seen.size && now.size && *seen.size != *now.size) ||
         (seen.modified && now.modified && *seen.modified != *now.modified);
}

// The file that `path` leads to: its path and its facts, none when the path itself is absent.
struct Target {
  std::string path;
  std::optional<FileFacts> facts;
};

RemoteResult<Target> follow_links(RemoteBackend& backend, std::string_view path) {
  std::string current(path);
  for (int links = 0;; ++links) {
    auto facts = backend.file_facts(current);
    if (!facts) {
      // Absence is fine only for the path itself, which then names a new file. A link that leads
      // to nothing has `links` above 0 and is an error.
      if (links == 0 && facts.error().is<RemoteError::NotFound>()) return Target{current, std::nullopt};
      return std::unexpected(std::move(facts.error()));
    }
    if (facts->kind != EntryKind::Symlink) return Target{current, std::move(*facts)};
    // Tested after the facts are read, so 40 links may be followed and a 41st is refused. This
    // also ends a loop of links.
    if (links == max_links)
      return std::unexpected(RemoteError::Protocol{fmt::format("{}: too many levels of symbolic links", path)});
    if (!facts->link_target || facts->link_target->empty())
      return std::unexpected(RemoteError::Protocol{fmt::format("{}: the symbolic link cannot be followed", path)});
    const std::string& target = *facts->link_target;
    // A relative target counts from the folder of the link that holds it, not from the current
    // folder: "/srv/now" pointing to "v2/app" leads to "/srv/v2/app".
    current = target.front() == '/' ? target : remote_child_path(split_path(current).folder, target);
  }
}

// Gives the temporary the old file's mode; a server that refuses still counts when the file
// shows the mode anyway (a create mode or a umask that gave it).
bool keep_mode(RemoteBackend& backend, const std::string& temporary, std::uint32_t mode) {
  if (backend.set_mode(temporary, mode)) return true;
  const auto facts = backend.file_facts(temporary);
  return facts && facts->mode == mode;
}

}  // namespace

std::string upload_temporary_path(std::string_view path) { return side_path(path, ".penwright-upload"); }
std::string upload_backup_path(std::string_view path) { return side_path(path, ".penwright-old"); }

RemoteResult<SafeUploadResult> safe_upload(RemoteBackend& backend, std::string_view path, std::string_view bytes,
                                           const std::optional<RemoteStat>& seen, const ProgressCallback& progress,
                                           const CancelFlag& cancel) {
  // All later steps work on the resolved file, because a rename onto the link's own path would put
  // a plain file in place of the link.
  auto resolved = follow_links(backend, path);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  const std::string& target = resolved->path;
  const std::optional<std::uint32_t> mode = resolved->facts ? resolved->facts->mode : std::nullopt;

  bool present = true;
  // A file that has gone since it was seen is not reported as a change; it is simply created
  // again.
  if (auto now = backend.stat(target); !now) {
    if (!now.error().is<RemoteError::NotFound>()) return std::unexpected(std::move(now.error()));
    present = false;
  } else if (seen && changed(*seen, *now)) {
    return std::unexpected(RemoteError::ChangedOnServer{std::string(path)});
  }

  const std::string temporary = upload_temporary_path(target);
  // The target is untouched until every byte is beside it. On failure the temporary is removed as
  // far as possible, and the write's own error is returned, not that of the removal.
  if (auto written = backend.write_file(temporary, bytes, progress, cancel, mode); !written) {
    (void)backend.delete_file(temporary);
    return std::unexpected(std::move(written.error()));
  }
  SafeUploadResult result;
  // A mode that could not be kept does not stop the upload; the caller learns of it from
  // mode_kept.
  if (mode) result.mode_kept = keep_mode(backend, temporary, *mode);

  if (!present || backend.rename_replaces()) {
    if (auto renamed = backend.rename(temporary, target); !renamed) {
      (void)backend.delete_file(temporary);
      return std::unexpected(std::move(renamed.error()));
    }
  } else {
    // Here a rename cannot replace a file, so a backup left by an earlier upload has to go before
    // the target can take its name.
    const std::string backup = upload_backup_path(target);
    (void)backend.delete_file(backup);
    if (auto moved = backend.rename(target, backup); !moved) {
      (void)backend.delete_file(temporary);
      return std::unexpected(std::move(moved.error()));
    }
    // At this point nothing stands at the target's name, so a failed rename first moves the old
    // file back and then drops the temporary.
    if (auto renamed = backend.rename(temporary, target); !renamed) {
      (void)backend.rename(backup, target);
      (void)backend.delete_file(temporary);
      return std::unexpected(std::move(renamed.error()));
    }
    (void)backend.delete_file(backup);
  }

  // Asked of the server after the renames, so the result holds the size and time as the server
  // reports them, in the form that `seen` takes.
  auto saved = backend.stat(target);
  if (!saved) return std::unexpected(std::move(saved.error()));
  result.stat = std::move(*saved);
  return result;
}

}  // namespace penwright::remote

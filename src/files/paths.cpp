// Canonical and lexical path forms, and the same-file test.
#include "files/paths.hpp"

#include "platform/fs.hpp"

namespace penwright::files {

// Turns paths into comparable forms, asking the disk first and falling back to text alone. The
// fallback makes the path absolute, then resolves links in its parent if that exists, so a file
// not yet created still gets a stable form.
fs::path lexical_absolute(const fs::path& path) {
  fs::path joined = path;
  if (path.is_relative()) {
    auto cwd = platform::current_dir();
    joined = (cwd ? *cwd : fs::path("/")) / path;
  }
  fs::path out = "/";
  for (const auto& part : joined.relative_path()) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // At the root ".." has no effect: "/a/../../b" becomes "/b".
      if (out.has_relative_path()) out = out.parent_path();
      continue;
    }
    out /= part;
  }
  return out;
}

namespace {

// The canonical parent joined with the name, or the lexical form when there is no such parent.
fs::path with_canonical_parent(const fs::path& lexical) {
  if (!lexical.has_relative_path()) return lexical;
  if (auto parent = platform::real_path(lexical.parent_path())) return *parent / lexical.filename();
  return lexical;
}

}  // namespace

fs::path normalize_path(const fs::path& path) {
  if (auto canonical = platform::real_path(path)) return *canonical;
  return with_canonical_parent(lexical_absolute(path));
}

fs::path normalize_parent(const fs::path& path) {
  const fs::path name = path.filename();
  // These names do not name an entry inside the parent, so the whole path is resolved.
  if (name.empty() || name == "." || name == "..") return normalize_path(path);
  // Only the parent is resolved, so a link in the last place keeps its own name.
  if (auto parent = platform::real_path(path.has_parent_path() ? path.parent_path() : fs::path(".")))
    return *parent / name;
  return with_canonical_parent(lexical_absolute(path));
}

bool is_same_file(const fs::path& a, const fs::path& b) {
  auto first = platform::stat(a);
  auto second = platform::stat(b);
  // If either stat fails the answer is false, even for two equal paths.
  return first && second && first->device == second->device && first->inode == second->inode;
}

}  // namespace penwright::files

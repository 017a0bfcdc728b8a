// Where the program lives and keeps its folders: the program file, the roaming settings root, the
// renderer-marker folder, the one-time move of the former product's folder, and a folder-tree copy.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// The running program file (/proc/self/exe); once that file was replaced, the file now at its path.
// Nothing when it cannot be read.
std::optional<std::filesystem::path> program_path();

// The user's home folder: $HOME when it is absolute, else the password database's; nothing when
// neither gives an absolute path.
std::optional<std::filesystem::path> home_dir();

// The user's roaming settings root: $XDG_CONFIG_HOME when set to an absolute path, else ~/.config
// ($HOME, else the password database); nothing when no home folder can be found.
std::optional<std::filesystem::path> roaming_dir();

// The folder of the renderer marker, in this order: "config" beside the program when a file (not a
// folder) named "portable" lies there; a non-empty $PENWRIGHT_CONFIG_DIR; the roaming root joined
// with "penwright"; the relative path "penwright". Never fails; may be relative.
std::filesystem::path config_dir();

// Moves the roaming root's "tassa" folder to "penwright" once: only when $PENWRIGHT_CONFIG_DIR is not
// set at all, the former folder is a folder (links followed) and nothing is under the new name. A
// failed rename falls back to copy_folder_tree, which leaves the former folder in place. Every
// failure is ignored.
void migrate_former_config_dir();

// Copies the tree under `from` into `to` (created with its parents): folders that are not links are
// copied as folders, everything else as a file with its contents read through any link. The first
// error ends the copy and is returned; what was copied stays.
std::expected<void, std::string> copy_folder_tree(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace platform

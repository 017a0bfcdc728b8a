// Makes a project current without reading a file, for tests of features that only ask which
// project is open.
#pragma once

#include <filesystem>
#include <optional>

#include "app/app.hpp"
#include "workspace/workspace_state.hpp"

namespace penwright::workspace::testing {

inline void open_project_for_test(app::App& app, const std::optional<std::filesystem::path>& file) {
  if (!file) {
    app.workspace->project.reset();
    return;
  }
  Project project = default_project();
  project.name = file->stem().string();
  project.file_path = *file;
  project.project_folder = file->parent_path();
  app.workspace->project = std::move(project);
}

}  // namespace penwright::workspace::testing

// Short git queries that wait for their answer. No toolkit.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "workspace/process_job.hpp"

namespace penwright::workspace {

// Runs git with `args` in `folder`, set up as every workspace program is, and blocks until it ended;
// so never on the UI thread. Its standard output, untrimmed, when it exited with 0; else its standard
// error without surrounding white space (possibly empty), or "git is not available: {}".
// `env` comes on top of the job environment.
std::expected<std::string, std::string> run_git(const std::filesystem::path& folder, const std::vector<std::string>& args,
                                                const EnvironmentEntries& env = {});

}  // namespace penwright::workspace

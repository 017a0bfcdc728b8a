// Internals shared by the script handle and the bridge dispatcher.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "penwright-automation/script.hpp"

namespace penwright::automation {

// The end-of-run steps: restore column modes, join the thread.
ScriptPoll finish_run(ScriptHandle& handle, AutomationHost& host, ScriptOutcome outcome);

// The argument checks of the bridge; positions count from 1, a JSON null counts as missing.
HostResult<std::int64_t> integer_argument(const nlohmann::json& args, std::size_t pos, std::string_view op);
HostResult<std::uint64_t> unsigned_argument(const nlohmann::json& args, std::size_t pos, std::string_view op);
HostResult<std::string> text_argument(const nlohmann::json& args, std::size_t pos, std::string_view op);
HostResult<bool> boolean_argument(const nlohmann::json& args, std::size_t pos, std::string_view op);
HostResult<nlohmann::json> object_argument(const nlohmann::json& args, std::size_t pos, std::string_view op);

}  // namespace penwright::automation

// Running one command with JSON parameters for a macro or script: caret motions, Go To, bookmarks,
// paste, insert line, column mode, the column steps, the hex view and named conversions are carried
// out here; every other id (and these without their parameters) goes to the dispatcher.
#pragma once

#include <string_view>

#include <brisa-ui/ui.hpp>
#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "penwright-automation/host.hpp"

namespace penwright::automation_ui {

// The most bytes one hex insert makes, as the Hex Insert/Delete prompt allows.
inline constexpr std::uint64_t max_hex_insert = std::uint64_t{1} << 30;

automation::HostStatus run_command_step_now(app::App& app, brisa::ui::Ui& ui, std::string_view id,
                                            const nlohmann::json& params);

// The four column ids with their parameters, on the document's pane.
automation::HostStatus run_column_step(app::App& app, brisa::ui::Ui& ui, automation::DocumentId id,
                                       std::string_view command, const nlohmann::json& params);

// Parameter readers: a member of another JSON type counts as absent.
std::optional<std::uint64_t> unsigned_param(const nlohmann::json& params, std::string_view key);
std::optional<std::int64_t> signed_param(const nlohmann::json& params, std::string_view key);
bool flag_param(const nlohmann::json& params, std::string_view key);
bool has_param(const nlohmann::json& params, std::string_view key);

}  // namespace penwright::automation_ui

// Command calls: canonical arguments, command texts and reading them back.
#include "brisa-keymap/command_call.hpp"

#include <nlohmann/json.hpp>

#include "utf8.hpp"

namespace brisa::keymap {
namespace {

std::string canonical_args(const nlohmann::json& args) {
  if (args.is_null() || (args.is_object() && args.empty())) return {};
  // nlohmann's objects keep their members sorted by name (bytewise); invalid UTF-8 in strings is
  // replaced rather than thrown.
  return args.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

CommandCall make_command_call(std::string id) { return CommandCall{std::move(id), {}}; }

CommandCall make_command_call(std::string id, const nlohmann::json& args) {
  return CommandCall{std::move(id), canonical_args(args)};
}

nlohmann::json command_args(const CommandCall& call) {
  if (call.args.empty()) return nullptr;
  return nlohmann::json::parse(call.args, nullptr, false);
}

std::string command_text(const CommandCall& call) {
  if (call.args.empty()) return call.id;
  std::string text;
  text.reserve(call.id.size() + 1 + call.args.size());
  text.append(call.id).append(" ").append(call.args);
  return text;
}

std::optional<CommandCall> parse_command_text(std::string_view text) {
  if (text.size() > kMaxCommandText) return std::nullopt;
  const std::size_t blank = text.find(' ');
  const std::string_view id = text.substr(0, blank);
  for (std::size_t i = 0; i < id.size();)
    if (detail::is_white_space(detail::next_char(id, i))) return std::nullopt;
  if (blank == std::string_view::npos) return make_command_call(std::string(id));
  // The parser skips white space around the value and refuses anything after it.
  const nlohmann::json args = nlohmann::json::parse(text.substr(blank + 1), nullptr, false);
  if (args.is_discarded()) return std::nullopt;
  return make_command_call(std::string(id), args);
}

}  // namespace brisa::keymap

/*
 * Turns the exception pending in a QuickJS context into an uncaught-script error: a message and,
 * when the stack text names the script file, a line and column. script_error_from_exception takes
 * the exception out of the context, reads its properties through string_property and hands the
 * stack text to location_in_stack. Engine values read on the way are released here, and an
 * exception raised by reading them is dropped in favour of the first one.
 */
#include "script/exception.hpp"

#include <charconv>

#include <quickjs.h>

namespace penwright::automation {
namespace {

// Digits at the start of `s` as an unsigned 32-bit number, with their length.
std::optional<std::pair<std::uint32_t, std::size_t>> leading_u32(std::string_view s) {
  std::uint32_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // A digit run above 4294967295 makes from_chars report out of range, so it gives nothing rather
  // than a wrapped number.
  if (ec != std::errc() || end == s.data()) return std::nullopt;
  return std::pair{v, static_cast<std::size_t>(end - s.data())};
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string to_text(JSContext* ctx, JSValueConst v) {
  const char* s = JS_ToCString(ctx, v);
  if (!s) {
    // JS_GetException also clears the pending exception, so a failed conversion does not leak into
    // the next engine call.
    JS_FreeValue(ctx, JS_GetException(ctx));
    return {};
  }
  std::string out(s);
  JS_FreeCString(ctx, s);
  return out;
}

// The property as text when it is a string; nothing otherwise.
std::optional<std::string> string_property(JSContext* ctx, JSValueConst obj, const char* name) {
  JSValue v = JS_GetPropertyStr(ctx, obj, name);
  std::optional<std::string> out;
  // Reading a property can run a getter that throws; that second exception is cleared and the
  // property counts as absent.
  if (JS_IsException(v)) JS_FreeValue(ctx, JS_GetException(ctx));
  else if (JS_IsString(v)) out = to_text(ctx, v);
  JS_FreeValue(ctx, v);
  return out;
}

std::string describe(JSContext* ctx, JSValueConst v) {
  if (JS_IsString(v)) return to_text(ctx, v);
  if (JS_IsNumber(v)) return "number (" + to_text(ctx, v) + ")";
  if (JS_IsBool(v)) return JS_VALUE_GET_BOOL(v) ? "boolean (true)" : "boolean (false)";
  if (JS_IsUndefined(v)) return "undefined";
  if (JS_IsSymbol(v)) return "symbol";
  if (JS_IsBigInt(ctx, v)) return "bigint";
  if (JS_IsFunction(ctx, v)) return "function";
  return "object";
}

}  // namespace

StackLocation location_in_stack(std::string_view stack, std::string_view file) {
  if (file.empty()) return {};
  for (std::size_t at = stack.find(file); at != std::string_view::npos; at = stack.find(file, at + 1)) {
    auto rest = stack.substr(at + file.size());
    if (rest.size() < 2 || rest[0] != ':' || !is_digit(rest[1])) continue;
    auto line = leading_u32(rest.substr(1));
    if (!line) continue;
    StackLocation loc{line->first, std::nullopt};
    rest = rest.substr(1 + line->second);
    if (rest.size() >= 2 && rest[0] == ':' && is_digit(rest[1]))
      if (auto col = leading_u32(rest.substr(1))) loc.column = col->first;
    return loc;
  }
  return {};
}

ScriptError script_error_from_exception(JSContext* ctx, std::string_view file) {
  JSValue exc = JS_GetException(ctx);
  script_error::Uncaught u{std::string(file), {}, std::nullopt, std::nullopt};
  if (JS_IsError(ctx, exc)) {
    u.message = string_property(ctx, exc, "message").value_or("");
    // A TypeError with message "x is null" becomes "TypeError: x is null", while a plain Error
    // shows its message alone.
    if (auto name = string_property(ctx, exc, "name"); name && !name->empty() && *name != "Error")
      u.message = *name + ": " + u.message;
    if (auto stack = string_property(ctx, exc, "stack")) {
      auto loc = location_in_stack(*stack, file);
      u.line = loc.line;
      u.column = loc.column;
    }
  } else {
    // Any value can be thrown and only Error objects are asked for a stack, so line and column
    // stay empty here: throw 42 reads "uncaught number (42)".
    u.message = "uncaught " + describe(ctx, exc);
  }
  JS_FreeValue(ctx, exc);
  return u;
}

}  // namespace penwright::automation

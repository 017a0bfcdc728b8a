// Scopes of bindings: which are known, which apply in a context and how specifically, and how two relate.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brisa::keymap {

// The scope of the whole window.
inline constexpr std::string_view kApplicationScope = "Application";

// The scope relations the host declares; all texts compare byte for byte. This application passes
// empty lists with others_active set.
struct ScopeConfig {
  std::vector<std::string> panels;          // known panel scopes
  std::vector<std::string> overlay_scopes;  // work on top of the focus while the context lists them
  std::vector<std::pair<std::string, std::string>> linked_scopes;  // pairs active together
  bool others_active = true;                // a scope no rule covers applies everywhere

  friend bool operator==(const ScopeConfig&, const ScopeConfig&) = default;
};

// Where the keyboard focus is, as the caller of the chord lookup sees it.
struct ScopeContext {
  std::vector<std::string> active_scopes;    // overlay scopes active now
  std::optional<std::string> focused_scope;  // absent: the whole window
  bool text_input = false;                   // a text field has the keyboard focus
  // The focused field undoes, redoes and selects all by itself. A field without a history of its own
  // (a byte view whose edits the document's commands undo) clears it: those chords reach the keymap.
  bool text_input_keeps_history = true;
};

// How two bindings of one chord relate: Never = one shadows the other where both apply (one is
// "Application", or an overlay against a plain scope); Overlap = reachable at the same time, a
// clash; Unrelated = two plain scopes never active together.
enum class ScopeRelation : std::uint8_t { Never = 0, Overlap = 1, Unrelated = 2 };

struct ScopeRank {
  bool applies = false;
  std::uint8_t rank = 0;  // 0 (active overlay) ... 4 (undeclared scope); lower is more specific

  friend bool operator==(const ScopeRank&, const ScopeRank&) = default;
};

// "Application", a panel, an overlay scope or either member of a linked pair.
bool scope_in_config(const ScopeConfig& config, std::string_view scope);
// Whether the pair is linked, in either order.
bool scopes_overlap(const ScopeConfig& config, std::string_view a, std::string_view b);
ScopeRank binding_scope_rank(const ScopeConfig& config, std::string_view scope, const ScopeContext& context);
ScopeRelation scope_relation(const ScopeConfig& config, std::string_view a, std::string_view b);

}  // namespace brisa::keymap

// Scope relations: known scopes, the rank of a binding's scope in a context, and the relation of two scopes.
#include "brisa-keymap/scope.hpp"

#include <algorithm>

namespace brisa::keymap {
namespace {

// Decides how scopes relate, from the panels, overlays and links of a ScopeConfig.
// binding_scope_rank judges one scope against the current context, and scope_relation compares two
// scopes without any context. Both settle the application scope and overlays before they look at
// links, so the order of their tests is part of the result.
bool contains(const std::vector<std::string>& list, std::string_view s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

}  // namespace

bool scope_in_config(const ScopeConfig& config, std::string_view scope) {
  if (scope == kApplicationScope || contains(config.panels, scope) || contains(config.overlay_scopes, scope))
    return true;
  return std::any_of(config.linked_scopes.begin(), config.linked_scopes.end(),
                     [&](const auto& pair) { return pair.first == scope || pair.second == scope; });
}

// Links work in both directions but are not followed further: with A-B and B-C linked, A and C do
// not overlap.
bool scopes_overlap(const ScopeConfig& config, std::string_view a, std::string_view b) {
  return std::any_of(config.linked_scopes.begin(), config.linked_scopes.end(), [&](const auto& pair) {
    return (pair.first == a && pair.second == b) || (pair.first == b && pair.second == a);
  });
}

ScopeRank binding_scope_rank(const ScopeConfig& config, std::string_view scope, const ScopeContext& context) {
  if (scope == kApplicationScope) return {true, 3};
  // An inactive overlay returns here with false and is not tested against the focused scope.
  if (contains(config.overlay_scopes, scope)) return {contains(context.active_scopes, scope), 0};
  if (context.focused_scope) {
    if (*context.focused_scope == scope) return {true, 1};
    if (scopes_overlap(config, scope, *context.focused_scope)) return {true, 2};
  }
  return {config.others_active, 4};
}

ScopeRelation scope_relation(const ScopeConfig& config, std::string_view a, std::string_view b) {
  // Equality comes first, so the application scope overlaps itself instead of giving Never.
  if (a == b) return ScopeRelation::Overlap;
  if (a == kApplicationScope || b == kApplicationScope) return ScopeRelation::Never;
  const bool overlay_a = contains(config.overlay_scopes, a);
  const bool overlay_b = contains(config.overlay_scopes, b);
  if (overlay_a && overlay_b) return ScopeRelation::Overlap;
  // A link between an overlay and a panel has no effect, because links are consulted last.
  if (overlay_a || overlay_b) return ScopeRelation::Never;
  return scopes_overlap(config, a, b) ? ScopeRelation::Overlap : ScopeRelation::Unrelated;
}

}  // namespace brisa::keymap

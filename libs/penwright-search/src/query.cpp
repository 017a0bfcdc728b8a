// Names of the dialects as the interface and the settings file write them.
#include "penwright-search/query.hpp"

namespace penwright::search {

std::string_view dialect_display_name(Dialect dialect) {
  switch (dialect) {
    case Dialect::Literal: return "Literal";
    case Dialect::Caret: return "Caret regex";
    case Dialect::Unix: return "Unix regex";
    case Dialect::Perl: return "Perl regex";
  }
  return "Literal";
}

Dialect dialect_from_settings(std::string_view value) {
  if (value == "caret") return Dialect::Caret;
  if (value == "unix") return Dialect::Unix;
  if (value == "perl") return Dialect::Perl;
  return Dialect::Literal;
}

}  // namespace penwright::search

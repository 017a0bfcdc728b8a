// The File View's name filter: lower-cased names that contain the lower-cased filter.
#include "workspace/name_filter.hpp"

#include "settings/listing_order.hpp"

namespace penwright::workspace {

bool name_matches_filter(std::string_view lowered_filter, std::string_view name) {
  return lowered_filter.empty() || lowered_name_matches(lowered_filter, settings::lower_cased(name));
}

}  // namespace penwright::workspace

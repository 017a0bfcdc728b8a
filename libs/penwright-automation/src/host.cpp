// The texts shared by every AutomationHost.
#include "penwright-automation/host.hpp"

#include <fmt/format.h>

namespace penwright::automation {

std::string document_not_open(DocumentId id) { return fmt::format("document {} is not open", id); }

}  // namespace penwright::automation

// Every simple operation of the macro language runs a command the keymap knows.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <penwright-automation/simple_ops.hpp>

#include "commands/catalog_parser.hpp"
#include "commands/registration.hpp"

namespace penwright::commands {
namespace {

TEST(SimpleOperationsRegistered, EveryRowsCommandIsACatalogCommand) {
  const auto entries = parse_command_catalog(embedded_catalog_text());
  const auto keymap = register_commands(entries, {});
  for (const auto& op : automation::simple_operations()) {
    const bool found = std::any_of(keymap.specs.begin(), keymap.specs.end(),
                                   [&](const auto& spec) { return spec.call.id == op.command; });
    EXPECT_TRUE(found) << op.keyword << " " << op.command;
  }
}

}  // namespace
}  // namespace penwright::commands

// The declarations of every AutomationHost operation, for a class that performs them all: the
// UI-thread host and the macro thread's proxy share one list, and `override` keeps it in step with
// the interface.
#pragma once

#include "penwright-automation/host.hpp"

// Expand this inside the body of a class derived from AutomationHost, where the name automation
// resolves; the declarations take the access level in force at that point, and the last one brings
// its own semicolon. A new entry needs a definition in each class that expands the list.
// HostStatus and HostResult carry an error text, while plain return types cannot report a failure,
// so an implementation has to choose a value for that case. Text and request parameters are
// borrowed, so an implementation that hands them to another thread must copy them. Lines are
// spliced before comments are removed, so a // comment inside would swallow the rest.
#define PENWRIGHT_AUTOMATION_HOST_OPERATIONS                                                                    \
  std::vector<automation::DocumentId> documents() override;                                                     \
  std::optional<automation::DocumentId> active_document() override;                                             \
  automation::HostStatus activate_document(automation::DocumentId id) override;                                 \
  automation::HostResult<automation::DocInfo> document_info(automation::DocumentId id) override;                \
  automation::HostResult<std::string> document_text(automation::DocumentId id) override;                        \
  automation::HostStatus select(automation::DocumentId id, std::uint64_t anchor, std::uint64_t head) override;  \
  automation::HostStatus insert_text(automation::DocumentId id, std::string_view text) override;                \
  automation::HostStatus run_command_step(std::optional<automation::DocumentId> id, std::string_view command,   \
                                          const nlohmann::json& params) override;                               \
  automation::HostStatus press_key(automation::DocumentId id, std::string_view key, bool extend) override;      \
  automation::HostResult<bool> find(automation::DocumentId id, std::string_view query,                          \
                                    const automation::FindOptions& options) override;                           \
  automation::HostResult<std::uint64_t> replace(automation::DocumentId id, std::string_view query,              \
                                                std::string_view replacement,                                   \
                                                const automation::FindOptions& options) override;               \
  automation::HostResult<std::uint64_t> replace_in_files(const automation::FilesRequest& request) override;     \
  automation::AutomationDialect dialect() override;                                                             \
  void set_dialect(automation::AutomationDialect dialect) override;                                             \
  automation::HostResult<automation::DocumentId> new_document() override;                                       \
  automation::HostResult<automation::DocumentId> open_file(std::string_view path) override;                     \
  automation::HostStatus save_document(automation::DocumentId id) override;                                     \
  automation::HostStatus save_document_as(automation::DocumentId id, std::string_view path) override;           \
  automation::HostStatus save_all() override;                                                                   \
  automation::HostStatus close_document(automation::DocumentId id, std::uint8_t mode) override;                 \
  std::string clipboard_text() override;                                                                        \
  void set_clipboard_text(std::string_view text) override;                                                      \
  std::uint8_t clipboard_index() override;                                                                      \
  automation::HostStatus select_clipboard(std::uint8_t index) override;                                         \
  std::optional<std::string> prompt_string(std::string_view prompt) override;                                   \
  std::optional<std::int64_t> prompt_number(std::string_view prompt) override;                                  \
  void message_box(std::string_view text, std::string_view title) override;                                     \
  void output(const automation::OutputAction& action) override;                                                 \
  bool output_visible() override;                                                                               \
  automation::HostStatus run_tool_named(std::string_view name) override;                                        \
  bool insert_mode() override;                                                                                  \
  void set_insert_mode(bool insert) override;                                                                   \
  void begin_undo_group(automation::DocumentId id) override;                                                    \
  void end_undo_group(automation::DocumentId id) override;                                                      \
  automation::HostResult<std::string> document_text_range(automation::DocumentId id, std::uint64_t from,        \
                                                          std::uint64_t to) override;

// The Uploads/Downloads window: every transfer row, newest first, with its progress and outcome.
#include "remote_ui/transfers_window.hpp"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

#include <brisa-ui/ui.hpp>
#include <fmt/format.h>

#include "app/editor_focus.hpp"
#include "remote_ui/account_rules.hpp"
#include "remote_ui/remote_listing.hpp"
#include "view/fonts_ui.hpp"
#include "view/theme_ui.hpp"

namespace penwright::remote_ui {
namespace {

// Draws the transfer rows anew each frame from the shared state and turns button clicks into
// changes of that state. Running rows get a bar and a Cancel button, and each row gets a status
// text chosen by its state. Clicks are noted while drawing and applied once the window has ended.
// Cancelling just raises a flag, so the row keeps counting as running, and survives Clear
// Finished, until its state is replaced.
bool running(const TransferRow& row) { return std::holds_alternative<TransferState::Running>(row.state.kind); }

void status_text(brisa::ui::Ui& ui, const TransferRow& row) {
  const view::ThemePalette& palette = view::active_palette();
  ImGui::PushFont(view::fonts::note());
  // The branches are chosen at compile time for each state type, which lets the Failed one read
  // `message`, a field the other states need not have.
  std::visit(
      [&](const auto& state) {
        using S = std::decay_t<decltype(state)>;
        if constexpr (std::is_same_v<S, TransferState::Running>)
          muted_text(ui, row.total_known ? fmt::format("{} / {}", format_byte_size(row.done), format_byte_size(row.total))
                                         : format_byte_size(row.done));
        if constexpr (std::is_same_v<S, TransferState::Done>) coloured_text(ui, "Done", palette.success_text);
        if constexpr (std::is_same_v<S, TransferState::Failed>) coloured_text(ui, state.message, palette.error_text);
        if constexpr (std::is_same_v<S, TransferState::Cancelled>) muted_text(ui, "Cancelled");
      },
      row.state.kind);
  ImGui::PopFont();
}

}  // namespace

void transfer_bar(brisa::ui::Ui& ui, const TransferRow& row, float width, const std::string& text) {
  const bool known = row.total_known && row.total > 0;
  // A total of 0 is kept out of the division, and the cap holds the bar at full if more bytes
  // arrive than announced. Dividing as double keeps large byte counts precise.
  const float fraction = known ? std::min(1.0f, static_cast<float>(static_cast<double>(row.done) / static_cast<double>(row.total))) : 0;
  // An empty text shows no label, whereas a null pointer would make ImGui print a percentage.
  ImGui::ProgressBar(fraction, ImVec2(width, 0), text.c_str());
  if (known) return;
  // A band a quarter of the bar wide, crossing it once a second.
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  const float span = max.x - min.x, band = span / 4;
  const float phase = static_cast<float>(std::fmod(ImGui::GetTime(), 1.0));
  // For a bar 120 wide the band is 30: it starts at -30, covers 45 to 75 at half a second and
  // leaves at 120. The clamps below cut off what lies outside the bar.
  const float left = min.x - band + phase * (span + band);
  ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(std::max(left, min.x), min.y), ImVec2(std::min(left + band, max.x), max.y),
                                            ImGui::GetColorU32(ImGuiCol_PlotHistogram, 0.6f));
  ui.repaint().request_repaint_after(std::chrono::milliseconds(50));
}

void cancel_transfer(RemoteUiState& remote, std::uint64_t transfer_id) {
  const auto it = std::ranges::find(remote.transfers, transfer_id, &TransferRow::id);
  if (it != remote.transfers.end() && it->cancel) it->cancel->store(true);
}

void clear_finished_transfers(RemoteUiState& remote) {
  std::erase_if(remote.transfers, [](const TransferRow& row) { return !running(row); });
}

void show_transfers_window(brisa::ui::Ui& ui, RemoteUiState& remote) {
  bool open = true;
  bool clear = false;
  // Kept until the loop is over, because erasing rows inside it would invalidate the iterator and
  // `row`.
  std::optional<std::uint64_t> cancel;
  ImGui::SetNextWindowSize(ImVec2(440, 260), ImGuiCond_FirstUseEver);
  if (ImGui::Begin("Uploads/Downloads", &open, ImGuiWindowFlags_NoCollapse)) {
    app::describe_floating_window(ui, "Uploads/Downloads");
    if (remote.transfers.empty()) muted_text(ui, "No transfers yet");
    // Leaves 40 for the separator and button, within 40 to 320: 200 available gives 160, 30 gives
    // 40.
    const float rows_height = std::min(320.0f, std::max(ImGui::GetContentRegionAvail().y - 40, 40.0f));
    if (ImGui::BeginChild("transfer-rows", ImVec2(0, rows_height))) {
      for (auto it = remote.transfers.rbegin(); it != remote.transfers.rend(); ++it) {
        const TransferRow& row = *it;
        // ImGui tells buttons apart by label and id stack, so without this the Cancel buttons
        // would clash.
        ImGui::PushID(static_cast<int>(row.id));
        ImGui::PushFont(view::fonts::proportional());
        ImGui::TextUnformatted(row.name.c_str());
        ImGui::PopFont();
        ImGui::SameLine();
        if (running(row)) {
          transfer_bar(ui, row, 120, "");
          ImGui::SameLine();
          if (ImGui::Button("Cancel")) cancel = row.id;
          ImGui::SameLine();
        }
        status_text(ui, row);
        ImGui::PopID();
      }
    }
    // Needed even when BeginChild returns false, as is End for Begin.
    ImGui::EndChild();
    ImGui::Separator();
    clear = ImGui::Button("Clear Finished");
  }
  ImGui::End();
  if (cancel) cancel_transfer(remote, *cancel);
  if (clear) clear_finished_transfers(remote);
  if (!open) remote.transfers_window_open = false;
}

}  // namespace penwright::remote_ui

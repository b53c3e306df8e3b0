#pragma once

// The eight panes of the home shell, in the order of the navigation (Ctrl+1 … Ctrl+8). Which one is
// shown, and which loads it needs, is the screens' own state and decision (ui/panes/pane_loads); the
// core knows nothing of panes.

#include <optional>

namespace tidewick {

enum class Pane : int {
    Home = 0,   // 首页
    Messages,   // 消息
    Downlink,   // 下发
    Logs,       // 日志
    Feedback,   // 反馈
    Help,       // 帮助
    Download,   // 下载
    Membership, // 会员
};

inline constexpr int kPaneCount = 8;

constexpr int paneIndex(Pane pane) {
    return static_cast<int>(pane);
}

// The pane at a position of the navigation; none outside 0 to 7.
constexpr std::optional<Pane> paneAt(int index) {
    if (index < 0 || index >= kPaneCount) {
        return std::nullopt;
    }
    return static_cast<Pane>(index);
}

} // namespace tidewick

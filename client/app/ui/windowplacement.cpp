#include "app/ui/windowplacement.h"

#include <algorithm>

namespace quillon {

namespace {

constexpr int kMinWidth = 320;
constexpr int kMinHeight = 240;
// This much of the window's top must show on a screen to reach it with the mouse.
constexpr int kGrabWidth = 100;
constexpr int kGrabHeight = 30;
constexpr int kMinPanel = 40;

} // namespace

QRect ClampToScreens(const QRect& wanted, const QList<QRect>& screens)
{
    if (screens.isEmpty())
        return wanted;
    const QRect first = screens.first();
    QRect rect = wanted.normalized();
    rect.setWidth(std::clamp(rect.width(), std::min(kMinWidth, first.width()), first.width()));
    rect.setHeight(std::clamp(rect.height(), std::min(kMinHeight, first.height()), first.height()));
    const QRect grip(rect.left(), rect.top(), rect.width(), kGrabHeight);
    for (const QRect& screen : screens) {
        const QRect seen = screen.intersected(grip);
        if (seen.width() >= std::min(kGrabWidth, rect.width()) && seen.height() >= kGrabHeight && rect.top() >= screen.top())
            return rect;
    }
    // Keep the size, bring it inside the first screen.
    const int left = std::clamp(rect.left(), first.left(), first.right() - rect.width() + 1);
    const int top = std::clamp(rect.top(), first.top(), first.bottom() - rect.height() + 1);
    rect.moveTo(left, top);
    return rect;
}

int ClampPanelSize(int wanted, int available)
{
    const int most = std::max(kMinPanel, available * 3 / 4);
    return std::clamp(wanted, kMinPanel, most);
}

} // namespace quillon

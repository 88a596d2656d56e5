#include "platform/qt/QtWindowOuterSize.hpp"

#include <algorithm>
#include <cmath>

#include "platform/Twips.hpp"

namespace glypher::shell {

namespace {

constexpr auto TwipsPerPixelF = static_cast<float>(TwipsPerPixel);
// Qt unmaps a window whose client area is empty, and the window manager then
// stops resizing its frame: one pixel is the least a window keeps, so the
// strip stays on screen as a title bar that narrows away.
constexpr int MinClientPixels = 1;

int ToPixels(float twips)
{
    if (!std::isfinite(twips))
        return 0;
    return static_cast<int>(std::lround(std::clamp(twips, 0.0f, 1.0e6f) / TwipsPerPixelF));
}

} // namespace

float QtWindowOuterSize::Height()
{
    return window_ ? static_cast<float>(window_->frameGeometry().height()) * TwipsPerPixelF : 0.0f;
}

float QtWindowOuterSize::Width()
{
    return window_ ? static_cast<float>(window_->frameGeometry().width()) * TwipsPerPixelF : 0.0f;
}

void QtWindowOuterSize::SetHeight(float twips)
{
    if (!window_)
        return;
    const int frame = window_->frameGeometry().height() - window_->height();
    window_->setFixedHeight(std::max(MinClientPixels, ToPixels(twips) - frame));
}

void QtWindowOuterSize::SetWidth(float twips)
{
    if (!window_)
        return;
    const int frame = window_->frameGeometry().width() - window_->width();
    window_->setFixedWidth(std::max(MinClientPixels, ToPixels(twips) - frame));
}

} // namespace glypher::shell

// WindowOuterSize on a real top-level QWidget: reads its frame geometry and
// resizes its client area so that the frame reaches the size asked for. Lifts
// a fixed size by fixing the new one; the client area keeps at least one
// pixel. 15 twips to a device-independent pixel.
#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/WindowOuterSize.hpp"

namespace glypher::shell {

class QtWindowOuterSize final : public WindowOuterSize {
public:
    explicit QtWindowOuterSize(QWidget& window) : window_(&window) {}

    float Height() override;
    float Width() override;
    void SetHeight(float twips) override;
    void SetWidth(float twips) override;

private:
    // A window deleted during the animation reads as size 0, which ends the loops.
    QPointer<QWidget> window_;
};

} // namespace glypher::shell

// WindowSystem with what plain Qt offers on every desktop: centring by the
// window's position, minimising through its window state, and its outer size
// from the frame geometry Qt reports. Other programs can only ask its windows
// to close: none is destroyed behind its back.
#pragma once

#include "platform/WindowSystem.hpp"

namespace glypher::shell {

class QtWindowSystem final : public WindowSystem {
public:
    void CentreOnScreen(QWidget& window) override;
    void Minimise(QWidget& window) override;
    std::unique_ptr<WindowOuterSize> OuterSize(QWidget& window) override;
    void WhenDestroyedByOthers(QWidget&, std::function<void()>) override {}
};

} // namespace glypher::shell

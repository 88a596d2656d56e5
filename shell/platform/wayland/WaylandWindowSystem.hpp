// WindowSystem for wlroots desktops (sway), where a tiling compositor ignores
// the request to minimise: besides asking for it, hands the focus back to the
// window that was active before ours. Centring and the outer size are Qt's.
#pragma once

#include <memory>

#include "platform/WindowSystem.hpp"
#include "platform/qt/QtWindowSystem.hpp"

namespace glypher::shell::wayland {

class ToplevelWatch;

class WaylandWindowSystem final : public WindowSystem {
public:
    explicit WaylandWindowSystem(std::shared_ptr<ToplevelWatch> toplevels);

    void CentreOnScreen(QWidget& window) override { qt_.CentreOnScreen(window); }
    void Minimise(QWidget& window) override;
    std::unique_ptr<WindowOuterSize> OuterSize(QWidget& window) override { return qt_.OuterSize(window); }
    // The compositor can only ask to close (xdg_toplevel.close), which Qt raises as a close.
    void WhenDestroyedByOthers(QWidget&, std::function<void()>) override {}

private:
    QtWindowSystem qt_;
    std::shared_ptr<ToplevelWatch> toplevels_;
};

} // namespace glypher::shell::wayland

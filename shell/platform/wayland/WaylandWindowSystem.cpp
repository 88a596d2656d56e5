#include "platform/wayland/WaylandWindowSystem.hpp"

#include "platform/wayland/ToplevelWatch.hpp"

namespace glypher::shell::wayland {

WaylandWindowSystem::WaylandWindowSystem(std::shared_ptr<ToplevelWatch> toplevels)
    : toplevels_(std::move(toplevels))
{
}

void WaylandWindowSystem::Minimise(QWidget& window)
{
    // Where minimising is honoured the compositor moves the focus itself;
    // where it is not, activating the window before ours does the same. When
    // no other window exists the focus stays here, and nothing gets typed.
    qt_.Minimise(window);
    if (toplevels_ != nullptr)
        toplevels_->HandFocusBack();
}

} // namespace glypher::shell::wayland

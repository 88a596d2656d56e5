#include "platform/x11/X11Candidate.hpp"

#include "platform/LazyKeystrokes.hpp"
#include "platform/x11/X11DestroyWatch.hpp"
#include "platform/x11/X11KeystrokeSynthesizer.hpp"
#include "platform/x11/X11WindowSystem.hpp"

namespace glypher::shell::x11 {

namespace {

class DestroyableX11Windows final : public WindowSystem {
public:
    explicit DestroyableX11Windows(std::unique_ptr<WindowSystem> windows)
        : windows_(std::move(windows))
    {
    }

    void CentreOnScreen(QWidget& window) override { windows_->CentreOnScreen(window); }
    void Minimise(QWidget& window) override { windows_->Minimise(window); }
    std::unique_ptr<WindowOuterSize> OuterSize(QWidget& window) override { return windows_->OuterSize(window); }
    void WhenDestroyedByOthers(QWidget& window, std::function<void()> destroyed) override
    {
        watch_.Watch(window, std::move(destroyed));
    }

private:
    std::unique_ptr<WindowSystem> windows_;
    X11DestroyWatch watch_;
};

bool NotWayland(const DesktopSession& session) { return !session.wayland; }

std::optional<DesktopServices> MakeX11(const DesktopSession& session)
{
    DesktopServices services;
    services.keystrokes = std::make_unique<LazyKeystrokes>([guard = session.HelperProgram("glypher-keyboard-guard")] {
        X11KeystrokeOptions typing;
        typing.guardProgram = guard;
        return std::make_unique<X11KeystrokeSynthesizer>(std::move(typing));
    });
    return services;
}

} // namespace

DesktopCandidate X11Candidate() { return {NotWayland, MakeX11}; }

std::unique_ptr<WindowSystem> ForX11Clients(std::unique_ptr<WindowSystem> own)
{
    if (own == nullptr)
        return std::make_unique<X11WindowSystem>();
    return std::make_unique<DestroyableX11Windows>(std::move(own));
}

} // namespace glypher::shell::x11

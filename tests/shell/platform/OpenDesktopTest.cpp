// What OpenDesktop() picks where no desktop types: the window is told so,
// through the typist it gets. No desktop is needed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/Desktop.hpp"

// Neither a wlroots compositor nor a session bus that lends a keyboard: the
// window is told so, and nothing is typed (no Enter either).
TEST(OpenDesktop, DeclinesTypingOnAWaylandDesktopThatLendsNoKeyboard)
{
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/glypher-test-bus", 1);
    const std::pair<const char*, const char*> sessions[] = {{"WAYLAND_DISPLAY", "wayland-0"},
                                                            {"XDG_SESSION_TYPE", "wayland"}};
    for (const auto& [variable, value] : sessions) {
        const char* old = std::getenv(variable);
        const std::string saved = old != nullptr ? old : "";
        setenv(variable, value, 1);
        const auto desktop = glypher::shell::OpenDesktop({});
        glypher::shell::KeystrokeSynthesizer& synthesizer = desktop->Keystrokes();
        EXPECT_EQ(synthesizer.Availability(), glypher::shell::TypingProblem::NoRemoteDesktop) << variable;
        EXPECT_FALSE(synthesizer.TypeText(QStringLiteral("abc")));
        EXPECT_FALSE(synthesizer.PressEnter());
        if (old != nullptr)
            setenv(variable, saved.c_str(), 1);
        else
            unsetenv(variable);
    }
}

// Which desktop OpenDesktop() picks, where no desktop answers: the typist it
// hands out says why it cannot type, and types nothing (no Enter either).
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/Desktop.hpp"

namespace {

using glypher::shell::TypingAvailability;

// Sets the variables for the test's life and puts them back after.
class Environment {
public:
    void Set(const char* name, const char* value)
    {
        const char* old = std::getenv(name);
        saved_.push_back({name, old != nullptr ? std::optional<std::string>(old) : std::nullopt});
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }

    ~Environment()
    {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

struct Session {
    const char* what;
    const char* waylandDisplay;
    const char* sessionType;
    TypingAvailability expected;
};

// No compositor answers on these names, no X server on :4242, and the session
// bus is a path that does not exist.
const Session Sessions[] = {
    // Wayland by its display alone, or by the session type alone: neither a
    // wlroots compositor nor a bus that lends a keyboard.
    {"WAYLAND_DISPLAY", "glypher-test-no-compositor", nullptr, TypingAvailability::NoRemoteDesktop},
    {"XDG_SESSION_TYPE", nullptr, "wayland", TypingAvailability::NoRemoteDesktop},
    {"both", "glypher-test-no-compositor", "wayland", TypingAvailability::NoRemoteDesktop},
    // Anything else is X11, whose typist finds no display.
    {"X11 session", nullptr, "x11", TypingAvailability::NoDisplay},
    {"no session type", nullptr, nullptr, TypingAvailability::NoDisplay},
};

TEST(OpenDesktop, PicksTheDesktopOfTheSessionAndSaysWhyItCannotType)
{
    for (const Session& session : Sessions) {
        Environment environment;
        environment.Set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/glypher-test-bus");
        environment.Set("DISPLAY", ":4242");
        environment.Set("XDG_RUNTIME_DIR", "/nonexistent/glypher-test-runtime");
        environment.Set("WAYLAND_DISPLAY", session.waylandDisplay);
        environment.Set("XDG_SESSION_TYPE", session.sessionType);
        const auto desktop = glypher::shell::OpenDesktop({});
        glypher::shell::KeystrokeSynthesizer& synthesizer = desktop->Keystrokes();
        EXPECT_EQ(synthesizer.Availability(), session.expected) << session.what;
        EXPECT_FALSE(synthesizer.TypeText(QStringLiteral("abc"))) << session.what;
        EXPECT_FALSE(synthesizer.PressEnter()) << session.what;
        EXPECT_FALSE(synthesizer.FocusIsOutside({})) << session.what;
    }
}

} // namespace

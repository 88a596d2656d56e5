// The Windows back-end's pieces on their own, under Wine: the launcher takes
// only web addresses to the system's URL handler; the typist never types into
// this process's own windows, and says how much of a text went. (A held
// modifier is not tested here: Wine puts its key states back to the X
// server's within milliseconds, so a Shift injected by a test does not stay
// down, and one held on the X server is not seen until the focus changes.)
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <optional>

#include "WineDesktop.hpp"
#include "platform/windows/WindowsKeystrokeSynthesizer.hpp"
#include "platform/windows/WindowsProcessLauncher.hpp"

namespace glypher::windows_tests {
namespace {

using namespace std::chrono_literals;
using shell::TypingEnd;
using shell::TypingReport;

TEST(WindowsProcessLauncher, HandsOnlyWebAddressesToTheUrlHandler)
{
    shell::windows::WindowsProcessLauncher launcher;
    // Each of these would open a file or start a program through the same call.
    for (const char* refused : {"C:\\windows\\notepad.exe", "file:///C:/windows/notepad.exe", "notepad",
                                "javascript:alert(1)", "", "https//missing-colon"}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(launcher.StartDetached({}, {QString::fromUtf8(refused)}));
    }
    EXPECT_FALSE(launcher.StartDetached({}, {}));
    EXPECT_FALSE(launcher.StartDetached({}, {QStringLiteral("https://a.invalid/"), QStringLiteral("b")}));
}

// Waits for the typist's next report, running the event loop that carries it.
std::optional<TypingReport> NextReport(shell::KeystrokeSynthesizer& typist, std::chrono::milliseconds timeout)
{
    std::optional<TypingReport> report;
    typist.SetIdleHandler([&](const TypingReport& r) { report = r; });
    QElapsedTimer clock;
    clock.start();
    while (!report && clock.elapsed() < timeout.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    typist.SetIdleHandler({});
    return report;
}

class WindowsTypist : public ::testing::Test {
protected:
    void SetUp() override
    {
        field_.setWindowTitle(QStringLiteral("own window"));
        field_.show();
        field_.activateWindow();
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 3000 && GetForegroundWindow() != reinterpret_cast<HWND>(field_.winId()))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    QLineEdit field_;
};

TEST_F(WindowsTypist, NeverTypesIntoThisProcessesOwnWindows)
{
    ASSERT_EQ(GetForegroundWindow(), reinterpret_cast<HWND>(field_.winId()));
    shell::windows::WindowsKeystrokeSynthesizer typist;
    EXPECT_FALSE(typist.FocusIsOutside({field_.winId()}));
    ASSERT_TRUE(typist.TypeText(QStringLiteral("abc")));
    ASSERT_TRUE(typist.PressEnter());
    const std::optional<TypingReport> report = NextReport(typist, 5s);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->problem, TypingEnd::FocusMoved);
    EXPECT_EQ(report->typedCharacters, 0);
    EXPECT_EQ(report->queuedCharacters, 3);
    QCoreApplication::processEvents();
    EXPECT_EQ(field_.text(), QString());
}

} // namespace
} // namespace glypher::windows_tests

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    char platform[] = "-platform";
    char engine[] = "windows:fontengine=freetype";
    char* qtArgv[] = {argv[0], platform, engine, nullptr};
    int qtArgc = 3;
    QApplication app(qtArgc, qtArgv);
    return RUN_ALL_TESTS();
}

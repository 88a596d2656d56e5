// A typist's idle reports as the typing tests read them: how many came, the
// last one, and a bounded wait for the next. Also the tests' wait for a
// desktop's answer, and their main() for the tool's windows on X11 (through
// XWayland on a Wayland desktop).
#pragma once

#include <QApplication>
#include <QTest>

#include "platform/KeystrokeSynthesizer.hpp"

namespace glypher::shell::test {

// How long a desktop may take to show what it was asked (a window, a line).
inline constexpr int DesktopWait = 20000;

class IdleWatch {
public:
    // Takes the typist's idle handler over.
    void Watch(KeystrokeSynthesizer& typist)
    {
        typist.SetIdleHandler([this](const TypingReport& report) {
            ++count_;
            last_ = report;
        });
    }
    int Count() const { return count_; }
    const TypingReport& Last() const { return last_; }
    // The report that follows the `before`th (a failed wait leaves the last one).
    TypingReport After(int before)
    {
        [&] { QTRY_VERIFY_WITH_TIMEOUT(count_ > before, 60000); }();
        return last_;
    }

private:
    int count_ = 0;
    TypingReport last_;
};

} // namespace glypher::shell::test

// main() for a Qt Test class whose windows are X11 clients, as the tool's are.
#define GLYPHER_TEST_MAIN_ON_X11(TestClass)                                                                            \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                                                            \
            qputenv("QT_QPA_PLATFORM", "xcb");                                                                         \
        QApplication app(argc, argv);                                                                                  \
        TestClass test;                                                                                                \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }

// What the splash and closing tests share: a main window on recording
// services, as the splash opens it, a recorder standing in for the end of the
// process, and screenshots and X properties of the real windows.
#pragma once

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <functional>

#include "support/FindControl.hpp"
#include "glypher/Random.hpp"
#include "platform/fake/RecordingClipboard.hpp"
#include "platform/fake/RecordingKeystrokeSynthesizer.hpp"
#include "platform/fake/RecordingProcessLauncher.hpp"
#include "platform/fake/RecordingWindowSystem.hpp"
#include "support/SequenceRandom.hpp"
#include "windows/MainWindow.hpp"

namespace glypher::shell::test {

using glypher::test::SequenceRandom;


inline void SaveScreenshot(const QString& name)
{
    const QString dir = qEnvironmentVariable("GLYPHER_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QApplication::processEvents();
    QGuiApplication::primaryScreen()->grabWindow(0).save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

inline QString XProp(WId window, const char* property)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {"-id", QString::number(window), QString::fromLatin1(property)});
    xprop.waitForFinished(10000);
    return QString::fromLatin1(xprop.readAllStandardOutput());
}

// A main window on recording services, as the splash opens it.
struct Tool {
    Tool()
        : random(std::vector<float> {0.5f})
        , window(MainWindowServices {clipboard, launcher, keystrokes, windows, random})
    {
    }

    template <typename T>
    T* Find(const char* name)
    {
        return FindControl<T>(window, name);
    }

    void Click(const char* button) { QTest::mouseClick(Find<QPushButton>(button), Qt::LeftButton); }

    bool ShowAndWait()
    {
        window.show();
        return QTest::qWaitForWindowExposed(&window) && QTest::qWaitFor([&] {
                   // The frame is known once the window manager has framed it.
                   return window.frameGeometry().height() > window.height();
               });
    }

    RecordingClipboard clipboard;
    RecordingProcessLauncher launcher;
    RecordingKeystrokeSynthesizer keystrokes;
    RecordingWindowSystem windows;
    SequenceRandom random;
    MainWindow window;
};

struct EndRecorder {
    int calls = 0;
    int status = -1;
    bool windowVisibleAtEnd = false;
    QPointer<QWidget> window;

    std::function<void(int)> Get()
    {
        return [this](int s) {
            ++calls;
            status = s;
            windowVisibleAtEnd = window && window->isVisible();
        };
    }
};


} // namespace glypher::shell::test

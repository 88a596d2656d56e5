// The real main window as the shell benchmarks measure it: the real Qt
// clipboard, recording stand-ins for the other services, shown and active.
#pragma once

#include <QTest>

#include "glypher/Random.hpp"
#include "platform/fake/RecordingKeystrokeSynthesizer.hpp"
#include "platform/fake/RecordingProcessLauncher.hpp"
#include "platform/fake/RecordingWindowSystem.hpp"
#include "platform/qt/QtClipboard.hpp"
#include "windows/MainWindow.hpp"

struct BenchWindow {
    // False when the window never became active.
    bool Show()
    {
        window.show();
        return QTest::qWaitForWindowActive(&window);
    }

    glypher::shell::QtClipboard clipboard;
    glypher::shell::RecordingProcessLauncher launcher;
    glypher::shell::RecordingKeystrokeSynthesizer keystrokes;
    glypher::shell::RecordingWindowSystem windows;
    glypher::PseudoRandom random;
    glypher::shell::MainWindow window {{clipboard, launcher, keystrokes, windows, random}};
};

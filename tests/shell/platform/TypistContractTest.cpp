// The typists' contract (TypistContract) run against one back-end on its own
// desktop, or against the recording fake:
//   typist-contract-test --backend x11|wayland|remotedesktop|fake [Qt Test options]
#include <QApplication>
#include <QTest>
#include <cstring>
#include <memory>
#include <vector>

#include "TypistContract.hpp"
#include "fake/RecordingBench.hpp"
#include "remotedesktop/RemoteDesktopBench.hpp"
#include "wayland/WaylandBench.hpp"
#include "x11/X11Bench.hpp"

using namespace glypher::shell::test;

int main(int argc, char** argv)
{
    QByteArray backend;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--backend") == 0 && i + 1 < argc)
            backend = argv[++i];
        else
            rest.push_back(argv[i]);
    }
    int restCount = static_cast<int>(rest.size());
    // The tool's windows are X11 clients (on XWayland on a Wayland desktop);
    // the fake needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", backend == "fake" ? "offscreen" : "xcb");
    QApplication app(restCount, rest.data());
    std::unique_ptr<TypistBench> bench;
    if (backend == "x11")
        bench = std::make_unique<X11Bench>(true);
    else if (backend == "wayland")
        bench = std::make_unique<WaylandBench>();
    else if (backend == "remotedesktop")
        bench = std::make_unique<RemoteDesktopBench>();
    else if (backend == "fake")
        bench = std::make_unique<RecordingBench>();
    if (bench == nullptr) {
        qCritical("typist-contract-test --backend x11|wayland|remotedesktop|fake [Qt Test options]");
        return 2;
    }
    TypistContract contract(*bench);
    return QTest::qExec(&contract, restCount, rest.data());
}

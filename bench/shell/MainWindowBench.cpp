// Measures the real main window on an X11 server: how long after a click on a
// decorating button another X11 client can read the new clipboard text, how
// long a 32,766-character translation takes with the event pump running, and
// the process's peak memory. Prints one line per figure.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <thread>
#include <vector>

#include "BenchWindow.hpp"

// Xlib last: its macros (Bool, Status, True) clash with Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

using Clock = std::chrono::steady_clock;

namespace {

// Another X11 client: asks for CLIPBOARD as UTF8_STRING on its own connection.
std::string ReadClipboard(Display* display, Window window)
{
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom property = XInternAtom(display, "GLYPHER_BENCH", False);
    // The owner writes its answer into this property of our window and announces it with
    // SelectionNotify, so the window must belong to this same connection.
    XConvertSelection(display, clipboard, utf8, property, window, CurrentTime);
    XFlush(display);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != SelectionNotify)
            continue;
        // None means that there was no owner or that it refused the conversion; the caller sees
        // this as an empty string.
        if (event.xselection.property == None)
            return {};
        Atom type;
        int format;
        unsigned long items, remaining;
        unsigned char* data = nullptr;
        // The length counts 32-bit units, so 1 << 24 allows 64 MiB. True deletes the property once
        // it has been read to its end, which leaves it clear for the next run.
        XGetWindowProperty(display, window, property, 0, 1 << 24, True, AnyPropertyType, &type, &format, &items,
                           &remaining, &data);
        std::string text(reinterpret_cast<char*>(data), items);
        XFree(data);
        return text;
    }
}

// Takes a copy, so sorting leaves the caller's order alone. The index is rounded down without
// interpolation: with 200 values, p = 0.95 gives 0.95 * 199 = 189.05, hence element 189. The list
// must not be empty, since size() - 1 would wrap.
double Percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    BenchWindow bench;
    if (!bench.Show())
        return 1;
    glypher::shell::MainWindow& window = bench.window;
    auto* text1 = window.findChild<QLineEdit*>(QStringLiteral("Text1"));
    auto* text2 = window.findChild<QLineEdit*>(QStringLiteral("Text2"));
    QTest::keyClicks(text1, QStringLiteral("Salut tout le monde, ca va ce soir ?"));

    // A connection apart from Qt's. One thread at a time uses it: this one before and after the
    // loop, the client thread during a run.
    Display* reader = XOpenDisplay(nullptr);
    const Window readerWindow = XCreateSimpleWindow(reader, DefaultRootWindow(reader), 0, 0, 1, 1, 0, 0, 0);
    std::vector<double> latencies;
    for (int run = 0; run < 200; ++run) {
        // Started before the click, so a latency also covers the button's own work and the start
        // and join of the client thread.
        const auto start = Clock::now();
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("Command3")), Qt::LeftButton);
        const std::string expected = text2->text().toStdString();
        std::atomic<bool> done {false};
        std::string read;
        std::thread client([&] {
            read = ReadClipboard(reader, readerWindow);
            done = true;
        });
        // This process owns the clipboard, so its event loop has to answer the client's request.
        // Joining straight away would leave both threads waiting for each other.
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        client.join();
        latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (read != expected) {
            std::fprintf(stderr, "run %d: read a different text\n", run);
            return 1;
        }
    }
    std::printf("click to clipboard readable by another client: median %.3f ms, p95 %.3f ms, max %.3f ms (%zu runs)\n",
                Percentile(latencies, 0.5), Percentile(latencies, 0.95), Percentile(latencies, 1.0),
                latencies.size());

    text1->setText(QString(32766, QLatin1Char('q')).replace(7, 1, QStringLiteral("B")));
    // setText() does not emit textEdited, so it is emitted by hand for whatever listens to typing.
    Q_EMIT text1->textEdited(text1->text());
    for (const char* button : {"Command6", "Command7"}) {
        const auto start = Clock::now();
        QTest::mouseClick(window.findChild<QPushButton*>(QString::fromLatin1(button)), Qt::LeftButton);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        std::printf("%s of 32766 characters with the pump running: %.1f ms (result %lld characters)\n",
                    button, ms, static_cast<long long>(text2->text().size()));
    }

    // Linux gives ru_maxrss in KiB, as the high-water mark of the whole process, reader thread
    // included.
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory (max RSS): %.1f MiB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    XCloseDisplay(reader);
    return 0;
}

#include <QClipboard>
#include <QGuiApplication>
#include <cstdio>
#include <thread>

#include "platform/wayland/Selections.hpp"

namespace glypher::shell::wayland {

namespace {

// GLYPHER_TYPIST_TRACE=1: what each paste waited for, on stderr (for measuring).
bool Trace()
{
    static const bool trace = qEnvironmentVariableIntValue("GLYPHER_TYPIST_TRACE") != 0;
    return trace;
}

long long Microseconds(std::chrono::steady_clock::duration d)
{
    return static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(d).count());
}

} // namespace

bool PasteRun(Selections& selections, const QString& run, const PasteTimings& timings,
              const std::function<bool()>& pressPasteKey)
{
    const auto t0 = std::chrono::steady_clock::now();
    if (!selections.Offer(run, timings.offerWait))
        return false;
    if (timings.selectionSettle.count() > 0)
        std::this_thread::sleep_for(timings.selectionSettle);
    const long served = selections.Served();
    const auto t1 = std::chrono::steady_clock::now();
    if (!pressPasteKey())
        return false;
    const bool servedNow = selections.WaitServed(served, timings.pasteServed);
    if (Trace())
        std::fprintf(stderr, "glypher-typist: offered in %lld us, served %d after %lld us\n", Microseconds(t1 - t0),
                     servedNow ? 1 : 0, Microseconds(std::chrono::steady_clock::now() - t1));
    if (!servedNow)
        return false;
    if (timings.pasteSettle.count() > 0)
        std::this_thread::sleep_for(timings.pasteSettle);
    return true;
}

QString ClipboardToRestore(Selections& selections)
{
    // On KWin the X clipboard no longer shows the text put back once the
    // focus left X windows: the selections' own word comes first.
    if (std::optional<QString> held = selections.HeldText())
        return *held;
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard != nullptr ? clipboard->text() : QString();
}

} // namespace glypher::shell::wayland

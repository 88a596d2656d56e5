#include <QClipboard>
#include <QGuiApplication>
#include <algorithm>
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

// Waits for `came` in short slices, so that a stop cuts the wait short.
PasteOutcome WaitFor(const std::function<bool(std::chrono::milliseconds)>& came, std::chrono::milliseconds within,
                     const std::atomic<bool>* abort)
{
    const auto deadline = std::chrono::steady_clock::now() + within;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (came(std::clamp(left, std::chrono::milliseconds(0), std::chrono::milliseconds(20))))
            return PasteOutcome::Pasted;
        if (abort != nullptr && *abort)
            return PasteOutcome::Failed;
        if (left.count() <= 0)
            return PasteOutcome::NotFetched;
    }
}

// The first fetch after the key waits for a look at the focus: the text goes
// to it only if the window meant still has the focus.
PasteOutcome AwaitFetch(Selections& selections, long served, const PasteTimings& timings, const PasteSteps& steps)
{
    if (!steps.focusStayed || !selections.CanHoldFetches())
        return WaitFor([&](std::chrono::milliseconds slice) { return selections.WaitServed(served, slice); },
                       timings.pasteServed, steps.abort);
    const PasteOutcome fetched = WaitFor(
        [&](std::chrono::milliseconds slice) { return selections.WaitHeldFetch(slice); }, timings.pasteServed, steps.abort);
    if (fetched != PasteOutcome::Pasted) {
        // Given up: a fetch after this, by a window that reads the key late,
        // gets nothing, so that the text does not come twice when it is typed.
        selections.AnswerHeldFetches(false);
        return fetched;
    }
    const bool stayed = steps.focusStayed();
    selections.AnswerHeldFetches(stayed);
    return stayed ? PasteOutcome::Pasted : PasteOutcome::Refused;
}

} // namespace

PasteOutcome PasteRun(Selections& selections, const QString& run, const PasteTimings& timings,
                      const PasteSteps& steps)
{
    const auto t0 = std::chrono::steady_clock::now();
    if (!selections.Offer(run, timings.offerWait))
        return PasteOutcome::Failed;
    if (timings.selectionSettle.count() > 0)
        std::this_thread::sleep_for(timings.selectionSettle);
    // A clipboard manager copies the text as soon as it is set: that fetch
    // is no paste. Only those after the key are held.
    if (steps.focusStayed && selections.CanHoldFetches())
        selections.HoldFetches();
    const long served = selections.Served();
    const auto t1 = std::chrono::steady_clock::now();
    if (!steps.pressPasteKey())
        return PasteOutcome::Failed;
    const PasteOutcome outcome = AwaitFetch(selections, served, timings, steps);
    if (Trace())
        std::fprintf(stderr, "glypher-typist: offered in %lld us, outcome %d after %lld us\n", Microseconds(t1 - t0),
                     static_cast<int>(outcome), Microseconds(std::chrono::steady_clock::now() - t1));
    if (outcome == PasteOutcome::Pasted && timings.pasteSettle.count() > 0)
        std::this_thread::sleep_for(timings.pasteSettle);
    return outcome;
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

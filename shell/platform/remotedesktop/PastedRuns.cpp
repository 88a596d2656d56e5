#include "platform/remotedesktop/PastedRuns.hpp"

#include <QList>
#include <QtGlobal>
#include <cstdio>
#include <thread>
#include <utility>

#include "platform/remotedesktop/Selections.hpp"

namespace glypher::shell::remotedesktop {

namespace {

long long MicrosecondsSince(std::chrono::steady_clock::time_point start,
                            std::chrono::steady_clock::time_point end = std::chrono::steady_clock::now())
{
    return static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(end - start).count());
}

} // namespace

bool TypistTrace()
{
    static const bool trace = qEnvironmentVariableIntValue("GLYPHER_TYPIST_TRACE") != 0;
    return trace;
}

PastedRuns::PastedRuns(Selections& selections, PasteTiming timing, std::function<bool()> pressPasteKey)
    : selections_(selections)
    , timing_(timing)
    , pressPasteKey_(std::move(pressPasteKey))
{
}

bool PastedRuns::Paste(const QString& run, const QString& clipboardBefore)
{
    if (!kept_)
        kept_ = clipboardBefore;
    const auto t0 = std::chrono::steady_clock::now();
    if (!selections_.Offer(run, timing_.offerWait))
        return false;
    if (timing_.selectionSettle.count() > 0)
        std::this_thread::sleep_for(timing_.selectionSettle);
    const long served = selections_.Served();
    const auto t1 = std::chrono::steady_clock::now();
    if (!pressPasteKey_())
        return false;
    const bool servedNow = selections_.WaitServed(served, timing_.pasteServed);
    if (TypistTrace())
        std::fprintf(stderr, "glypher-typist: offered in %lld us, served %d after %lld us\n", MicrosecondsSince(t0, t1),
                     servedNow ? 1 : 0, MicrosecondsSince(t1));
    if (!servedNow)
        return false;
    if (timing_.pasteSettle.count() > 0)
        std::this_thread::sleep_for(timing_.pasteSettle);
    return true;
}

void PastedRuns::PutClipboardBack(std::chrono::milliseconds wait)
{
    if (!kept_)
        return;
    if (TypistTrace())
        std::fprintf(stderr, "glypher-typist: clipboard put back (%lld characters)\n",
                     static_cast<long long>(kept_->toUcs4().size()));
    selections_.Restore(*kept_, wait);
}

} // namespace glypher::shell::remotedesktop

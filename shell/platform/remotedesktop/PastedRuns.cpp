#include "platform/remotedesktop/PastedRuns.hpp"

#include <QList>
#include <QtGlobal>
#include <cstdio>
#include <utility>

#include "platform/wayland/Selections.hpp"

namespace glypher::shell::remotedesktop {

bool TypistTrace()
{
    static const bool trace = qEnvironmentVariableIntValue("GLYPHER_TYPIST_TRACE") != 0;
    return trace;
}

PastedRuns::PastedRuns(wayland::Selections& selections, PasteTiming timing, std::function<bool()> pressPasteKey)
    : selections_(selections)
    , timing_(timing)
    , pressPasteKey_(std::move(pressPasteKey))
{
}

bool PastedRuns::Paste(const QString& run, const QString& clipboardBefore)
{
    if (!kept_)
        kept_ = clipboardBefore;
    return wayland::PasteRun(selections_, run, timing_, {pressPasteKey_, {}, nullptr}) == wayland::PasteOutcome::Pasted;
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

#include "platform/qt/QtClipboard.hpp"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>

namespace glypher::shell {

bool QtClipboard::SetText(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr)
        return false;
    // Explicit mime data: an empty text must still be offered as an empty
    // text, not as "no clipboard content".
    auto* data = new QMimeData;
    data->setText(text);
    clipboard->setMimeData(data, QClipboard::Clipboard);
    // Where the platform has selections, owning it is the proof that the text is there.
    return !clipboard->supportsSelection() || clipboard->ownsClipboard();
}

KeepOutcome QtClipboard::KeepAfterExit()
{
    // A text set in this same pass of the event loop may still wait in the
    // Wayland connection: sent after the keeper's, it would take the clipboard
    // from the keeper, and go with this process. One pass sends it. (Clicks
    // and keys are swallowed while the tool closes.)
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!keeper_ || clipboard == nullptr)
        return KeepOutcome::NothingToKeep;
    if (!clipboard->ownsClipboard()) {
        // Held by this process all the same (a typist put the result back
        // after pasting), or another program copied since: then its text is
        // on the clipboard, not ours.
        if (heldElsewhere_)
            if (const std::optional<QString> held = heldElsewhere_())
                return keeper_(*held);
        return KeepOutcome::NothingToKeep;
    }
    const QMimeData* data = clipboard->mimeData(QClipboard::Clipboard);
    if (data == nullptr || !data->hasText())
        return KeepOutcome::NothingToKeep;
    const KeepOutcome kept = keeper_(data->text());
    // Pastes asked of us before the keeper took over are ours to answer (an
    // X11 owner that ends first leaves them waiting for nothing): a round
    // trip brings in every one of them, ahead of the news of the take-over.
    QGuiApplication::sync();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return kept;
}

} // namespace glypher::shell

#include "lifecycle/ClosingSequence.hpp"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFile>
#include <QMimeData>
#include <QWidget>
#include <cstdio>
#include <unistd.h>

#include "lifecycle/ClipboardKeeperClient.hpp"
#include "lifecycle/QtWindowOuterSize.hpp"

namespace glypher::shell {

namespace {

// Installed on the application while the window shrinks: the window is going
// away, so a click or a key there must not start anything, and a second close
// must not hide the window under the running animation.
class InputSwallower final : public QObject {
public:
    InputSwallower() { qApp->installEventFilter(this); }
    ~InputSwallower() override { qApp->removeEventFilter(this); }
    InputSwallower(const InputSwallower&) = delete;
    InputSwallower& operator=(const InputSwallower&) = delete;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Close:
            event->ignore();
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            return true;
        default:
            return false;
        }
    }
};

} // namespace

void EndProcessAtOnce(int status)
{
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(status);
}

void ClosingSequence::Run(QWidget& window)
{
    // A close that arrives while the window shrinks: the run under way ends the process.
    if (running_)
        return;
    running_ = true;
    animated_ = false;
    keptClipboard_ = false;
    passes_ = {};
    {
        const InputSwallower swallower;
        // Restoring a minimised window only to shrink it would pull it in
        // front of the chat; it goes at once instead.
        if (window.isVisible() && !window.isMinimized()) {
            QtWindowOuterSize size(window);
            passes_ = RunClosingAnimation(size, [] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
            animated_ = true;
        }
        keptClipboard_ = KeepClipboard();
    }
    options_.endProcess(0);
    running_ = false;
}

bool ClosingSequence::KeepClipboard()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (options_.keeperProgram.isEmpty() || clipboard == nullptr || !clipboard->supportsSelection()
        || !clipboard->ownsClipboard())
        return false;
    const QMimeData* data = clipboard->mimeData(QClipboard::Clipboard);
    if (data == nullptr || !data->hasText())
        return false;
    const QByteArray text = data->text().toUtf8();
    const QByteArray program = QFile::encodeName(options_.keeperProgram);
    if (StartClipboardKeeper(program.toStdString(), std::string_view(text.constData(), static_cast<std::size_t>(text.size())),
                             options_.keeperWait))
        return true;
    std::fputs("glypher : le dernier résultat n'a pas pu rester dans le presse-papiers.\n", stderr);
    return false;
}

} // namespace glypher::shell

/*
 * Lends the clipboard to a typing thread one run of text at a time and afterwards puts back the
 * text it held. Calls from that thread are queued to the thread this object lives on, where the
 * selections are set, and the caller sleeps until a shared counter passes the value it read
 * beforehand. The offered data raises counters of its own as its formats are listed or its text is
 * fetched, which is how a paste is noticed. The waits need that thread's event loop to be running.
 */
#include "platform/remotedesktop/PasteBoard.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace glypher::shell::remotedesktop {

namespace {

// Plain text that counts who asks for it. Clipboard managers are told not
// to keep it in their history: it is a piece of a text, not something the
// user copied.
class CountedText final : public QMimeData {
public:
    CountedText(const QString& text, std::shared_ptr<PasteBoard::Counters> counters)
        : counters_(std::move(counters))
    {
        setText(text);
        setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    }

    QStringList formats() const override
    {
        Count(&PasteBoard::Counters::asked);
        return QMimeData::formats();
    }

protected:
    // The last three names are the X11 targets for text. One paste may fetch more than once, so
    // this counts fetches, not pastes.
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override
    {
        if (mimeType.startsWith(QLatin1String("text/plain")) || mimeType == QLatin1String("UTF8_STRING")
            || mimeType == QLatin1String("TEXT") || mimeType == QLatin1String("STRING"))
            Count(&PasteBoard::Counters::served);
        return QMimeData::retrieveData(mimeType, type);
    }

private:
    void Count(long PasteBoard::Counters::*counter) const
    {
        {
            std::lock_guard lock(counters_->mutex);
            ++((*counters_).*counter);
        }
        counters_->changed.notify_all();
    }

    // Shared, because the clipboard owns this object and may keep it longer than the PasteBoard
    // lives.
    std::shared_ptr<PasteBoard::Counters> counters_;
};

} // namespace

PasteBoard::PasteBoard() = default;

bool PasteBoard::Offer(const QString& text, std::chrono::milliseconds within)
{
    std::unique_lock lock(counters_->mutex);
    // Read before the call is queued, so an offer finished before the wait begins still satisfies
    // it. The lock is dropped meanwhile because OfferHere takes the same mutex.
    const long before = counters_->offers;
    lock.unlock();
    QMetaObject::invokeMethod(this, [this, text] { OfferHere(text); }, Qt::QueuedConnection);
    lock.lock();
    return counters_->changed.wait_for(lock, within, [&] { return counters_->offers > before; });
}

bool PasteBoard::WaitServed(long servedBefore, std::chrono::milliseconds within)
{
    std::unique_lock lock(counters_->mutex);
    // Take servedBefore from Served() before sending the paste key: with 3 read then, a fetch
    // making it 4 ends the wait, even if it came first.
    return counters_->changed.wait_for(lock, within, [&] { return counters_->served > servedBefore; });
}

bool PasteBoard::WaitAsked(long askedBefore, std::chrono::milliseconds within)
{
    std::unique_lock lock(counters_->mutex);
    return counters_->changed.wait_for(lock, within, [&] { return counters_->asked > askedBefore; });
}

long PasteBoard::Served()
{
    std::lock_guard lock(counters_->mutex);
    return counters_->served;
}

long PasteBoard::Asked()
{
    std::lock_guard lock(counters_->mutex);
    return counters_->asked;
}

bool PasteBoard::Restore(std::chrono::milliseconds within)
{
    std::unique_lock lock(counters_->mutex);
    const long before = counters_->restores;
    lock.unlock();
    QMetaObject::invokeMethod(this, [this] { RestoreHere(); }, Qt::QueuedConnection);
    lock.lock();
    return counters_->changed.wait_for(lock, within, [&] { return counters_->restores > before; });
}

void PasteBoard::OfferHere(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Only the first offer saves: with "a" on the clipboard, offering "x" then "y" still restores
    // "a", not "x".
    if (!keeping_) {
        // What the user finds on the clipboard afterwards: the tool's result,
        // or whatever another program put there since.
        keeping_ = true;
        const QMimeData* data = clipboard->mimeData(QClipboard::Clipboard);
        kept_ = data != nullptr ? data->text() : QString();
    }
    clipboard->setMimeData(new CountedText(text, counters_), QClipboard::Clipboard);
    // A second object, since the clipboard takes ownership of each one it is given.
    if (clipboard->supportsSelection())
        clipboard->setMimeData(new CountedText(text, counters_), QClipboard::Selection);
    {
        std::lock_guard lock(counters_->mutex);
        ++counters_->offers;
    }
    counters_->changed.notify_all();
}

void PasteBoard::RestoreHere()
{
    // With nothing kept the clipboard is left alone, yet the restore is counted so that the
    // waiting caller returns.
    if (keeping_) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->setText(kept_, QClipboard::Clipboard);
        if (clipboard->supportsSelection())
            clipboard->setText(kept_, QClipboard::Selection);
        keeping_ = false;
        kept_.clear();
    }
    {
        std::lock_guard lock(counters_->mutex);
        ++counters_->restores;
    }
    counters_->changed.notify_all();
}

} // namespace glypher::shell::remotedesktop

#include "platform/remotedesktop/QtSelections.hpp"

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
    CountedText(const QString& text, std::shared_ptr<QtSelections::Counters> counters, bool clipboard)
        : counters_(std::move(counters)), clipboard_(clipboard)
    {
        setText(text);
        setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    }

    QStringList formats() const override
    {
        Count(&QtSelections::Counters::asked);
        return QMimeData::formats();
    }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override
    {
        if (mimeType.startsWith(QLatin1String("text/plain"))) {
            if (clipboard_)
                Count(&QtSelections::Counters::clipboardServed);
            Count(&QtSelections::Counters::served);
        }
        return QMimeData::retrieveData(mimeType, type);
    }

private:
    void Count(long QtSelections::Counters::*counter) const
    {
        {
            std::lock_guard lock(counters_->mutex);
            ++((*counters_).*counter);
        }
        counters_->changed.notify_all();
    }

    std::shared_ptr<QtSelections::Counters> counters_;
    bool clipboard_;
};

} // namespace

QtSelections::QtSelections(std::chrono::milliseconds taken) : taken_(taken) {}

bool QtSelections::Offer(const QString& text, std::chrono::milliseconds within) { return Set(text, true, within); }

bool QtSelections::Restore(const QString& text, std::chrono::milliseconds within) { return Set(text, false, within); }

bool QtSelections::Set(const QString& text, bool counted, std::chrono::milliseconds within)
{
    std::unique_lock lock(counters_->mutex);
    const long before = counters_->sets;
    const long clipboardServedBefore = counters_->clipboardServed;
    lock.unlock();
    QMetaObject::invokeMethod(
        this,
        [text, counted, counters = counters_] {
            QClipboard* clipboard = QGuiApplication::clipboard();
            long asked = 0;
            {
                std::lock_guard guard(counters->mutex);
                asked = counters->asked;
            }
            auto data = [&](bool onClipboard) -> QMimeData* {
                if (counted)
                    return new CountedText(text, counters, onClipboard);
                auto* plain = new QMimeData;
                plain->setText(text);
                return plain;
            };
            clipboard->setMimeData(data(true), QClipboard::Clipboard);
            if (clipboard->supportsSelection())
                clipboard->setMimeData(data(false), QClipboard::Selection);
            {
                // Qt itself lists the formats while it sets them: not the compositor.
                std::lock_guard guard(counters->mutex);
                counters->asked = asked;
                ++counters->sets;
            }
            counters->changed.notify_all();
        },
        Qt::QueuedConnection);
    lock.lock();
    if (!counters_->changed.wait_for(lock, within, [&] { return counters_->sets > before; }))
        return false;
    // The compositor asks for the formats once it takes the text over.
    const long asked = counters_->asked;
    if (!counted)
        return true;
    counters_->changed.wait_for(lock, taken_, [&] { return counters_->asked > asked; });
    // Then mutter fetches its own copy; the paste comes after. (A desktop
    // that keeps no copy costs this wait once per paste.)
    counters_->changed.wait_for(lock, taken_, [&] { return counters_->clipboardServed > clipboardServedBefore; });
    return true;
}

long QtSelections::Served()
{
    std::lock_guard lock(counters_->mutex);
    return counters_->served;
}

bool QtSelections::WaitServed(long servedBefore, std::chrono::milliseconds within)
{
    std::unique_lock lock(counters_->mutex);
    return counters_->changed.wait_for(lock, within, [&] { return counters_->served > servedBefore; });
}

} // namespace glypher::shell::remotedesktop

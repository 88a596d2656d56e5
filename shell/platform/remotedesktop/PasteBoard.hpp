// The clipboard as the typist uses it to deliver characters that no key of
// the layout gives: it offers a run of text on the clipboard and the primary
// selection, tells when some program asked for the offered text, and puts
// back the text that the clipboard held before. Lives on the caller's (GUI)
// thread, where Qt serves the selections; the typing thread asks it through
// queued calls and waits, bounded, on its counters.
#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace glypher::shell::remotedesktop {

class PasteBoard final : public QObject {
public:
    struct Counters {
        std::mutex mutex;
        std::condition_variable changed;
        long offers = 0; // offers made on the GUI thread
        long asked = 0; // requests for the offered text's formats (the compositor taking it)
        long served = 0; // times the offered text was handed to a program
        long restores = 0;
    };

    PasteBoard();

    // From the typing thread. Offer: the text is on both selections once it
    // returns true; the clipboard's text from before the first offer is kept.
    bool Offer(const QString& text, std::chrono::milliseconds within);
    // Waits until the offered text was handed out more than `servedBefore` times.
    bool WaitServed(long servedBefore, std::chrono::milliseconds within);
    // Waits until the compositor has asked for the formats of the last offer.
    bool WaitAsked(long askedBefore, std::chrono::milliseconds within);
    // Puts the kept text back on the clipboard (and primary selection).
    bool Restore(std::chrono::milliseconds within);
    long Served();
    long Asked();

private:
    void OfferHere(const QString& text);
    void RestoreHere();

    std::shared_ptr<Counters> counters_ = std::make_shared<Counters>();
    bool keeping_ = false;
    QString kept_;
};

} // namespace glypher::shell::remotedesktop

// Types text into whichever window holds the keyboard focus, every character
// as itself (no key notation), and presses Enter. Work is queued and done
// without blocking the caller's event loop; does not move the focus itself.
#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

namespace glypher::shell {

class KeystrokeSynthesizer {
public:
    virtual ~KeystrokeSynthesizer() = default;

    // Empty when keys can be synthesised on this desktop; otherwise one short
    // French sentence for the user saying why not.
    virtual QString UnavailableReason() = 0;

    // True when the keyboard focus is in none of these windows nor any window
    // inside them (their frames included), so typing cannot reach them.
    virtual bool FocusIsOutside(const QList<WId>& ownWindows) = 0;

    // Queue the text, typed character by character. Returns false when it was
    // refused as a whole (nothing of it will be typed); later jobs still run.
    virtual bool TypeText(const QString& text) = 0;
    // Queue one press and release of the Enter key.
    virtual bool PressEnter() = 0;

    // Called on the caller's thread each time the queue has been worked off;
    // `failure` is empty when every key went out, else a short French sentence.
    virtual void SetIdleHandler(std::function<void(const QString& failure)> handler) = 0;
};

} // namespace glypher::shell

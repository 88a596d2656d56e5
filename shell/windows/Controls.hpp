// Small pieces of the main window's controls: the rule that keeps a box on
// one line of visible text and within its length, a line edit whose double
// click is an event of its own (no word selection), the notice strip, and a
// label that works as a link.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QValidator>
#include <functional>

#include "glypher/Translators.hpp"

namespace glypher::shell {

// The text with every line break and tab turned into one space, so that a
// pasted block stays one line and loses none of its words, and without the
// control characters (Escape, Backspace, Delete, NUL...) and what is no
// character at all (a lone surrogate, a noncharacter): nothing a chat line
// shows, and nothing a typist can type as text.
QString ToOneVisibleLine(const QString& text);

// The most characters the user's typing or pasting may bring into a box: the
// longest message the translators take, so every button takes what the box
// holds, and short enough for each to answer at once (a box of a million
// characters took seconds to lay out, and a hundred times the text in memory).
constexpr int MaxBoxLength = static_cast<int>(MaxTranslatableLength);

// Applies ToOneVisibleLine to whatever enters its box: typing, pasting,
// dropping. Refuses, whole, an edit that would make the box longer than
// MaxBoxLength, or than the text the program put there (SetBoxText), and
// says so through `tooLong`; the box then keeps the text it had.
class OneLineValidator final : public QValidator {
public:
    OneLineValidator(QLineEdit& box, std::function<void()> tooLong);
    State validate(QString& input, int& position) const override;

private:
    QLineEdit& box_;
    std::function<void()> tooLong_;
};

// Puts the program's text in a box, whatever its length; keeps the cursor
// when the text is the same. The box's own limit follows: QLineEdit cuts what
// is pasted at one character past it, and that character is refused above,
// so a paste of many megabytes costs no more than one of the limit.
void SetBoxText(QLineEdit& box, const QString& text);

class DoubleClickLineEdit final : public QLineEdit {
    Q_OBJECT

public:
    using QLineEdit::QLineEdit;

signals:
    void doubleClicked();

protected:
    // Replaces QLineEdit's word selection: the double click only reports.
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// Where the window tells the user, in their language, what went wrong: a strip over
// the top of the window that wraps a long sentence onto as many lines as it
// needs, covering the controls below only while it is shown. A click on it
// puts it away; so does an empty text.
class NoticeLabel final : public QLabel {
    Q_OBJECT

public:
    explicit NoticeLabel(QWidget* parent);
    void ShowText(const QString& text);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// A label that works as a link: a click opens it, and so do Enter and Space
// once Tab has reached it (a focus frame then shows where the keyboard is).
// Screen readers are told it is a link, with a press action of its own.
class LinkLabel final : public QLabel {
    Q_OBJECT

public:
    explicit LinkLabel(const QString& text, QWidget* parent);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace glypher::shell

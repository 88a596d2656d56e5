// Small pieces of the main window's controls: the rule that keeps a box on
// one line, a line edit whose double click is an event of its own (no word
// selection), the notice strip, and a label that works as a link.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QValidator>

namespace glypher::shell {

// The text with every line break and tab turned into one space, so that a
// pasted block stays one line and loses none of its words.
QString ToOneLine(QString text);

// Applies ToOneLine to whatever enters a box: typing, pasting, dropping.
class OneLineValidator final : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& position) const override;
};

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

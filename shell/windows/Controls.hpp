// Small pieces of the main window's controls: the rule that keeps a box on
// one line, a line edit whose double click is an event of its own (no word
// selection), the notice strip, and a label that can be clicked.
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

// Where the window tells the user, in French, what went wrong: a strip over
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

class ClickableLabel final : public QLabel {
    Q_OBJECT

public:
    using QLabel::QLabel;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

} // namespace glypher::shell

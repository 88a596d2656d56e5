// Two small controls of the main window: a line edit whose double click is an
// event of its own (no word selection), and a label that can be clicked.
#pragma once

#include <QLabel>
#include <QLineEdit>

namespace glypher::shell {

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

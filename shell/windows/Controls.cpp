#include "windows/Controls.hpp"

#include <QMouseEvent>
#include <algorithm>

namespace glypher::shell {

QString ToOneLine(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (const QChar breakOrTab : {QChar(u'\n'), QChar(u'\r'), QChar(u'\t'), QChar(u'\v'), QChar(u'\f'), QChar(0x2028),
                                   QChar(0x2029), QChar(0x85)})
        text.replace(breakOrTab, QLatin1Char(' '));
    return text;
}

QValidator::State OneLineValidator::validate(QString& input, int& position) const
{
    const qsizetype before = input.size();
    input = ToOneLine(std::move(input));
    // A CR LF pair became one space: the cursor moves back with the text.
    position = static_cast<int>(std::max<qsizetype>(0, position - (before - input.size())));
    return Acceptable;
}

void DoubleClickLineEdit::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    emit doubleClicked();
}

NoticeLabel::NoticeLabel(QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setMargin(2);
    // Drawn over the controls below it: a background of its own, as a tool tip has.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::ToolTipBase);
    setForegroundRole(QPalette::ToolTipText);
    setFrameShape(QFrame::Box);
    hide();
}

void NoticeLabel::ShowText(const QString& text)
{
    setText(text);
    if (text.isEmpty()) {
        hide();
        return;
    }
    // As many lines as the sentence needs at this width, and never below the window.
    const int wanted = heightForWidth(width());
    resize(width(), parentWidget() != nullptr ? std::min(wanted, parentWidget()->height() - y()) : wanted);
    raise();
    show();
}

void NoticeLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        ShowText(QString());
    QLabel::mouseReleaseEvent(event);
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(event);
}

} // namespace glypher::shell

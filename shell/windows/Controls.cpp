#include "windows/Controls.hpp"

#include <QMouseEvent>
#include <algorithm>

namespace glypher::shell {

namespace {

bool IsBreakOrTab(char32_t c)
{
    return c == u'\n' || c == u'\r' || c == u'\t' || c == u'\v' || c == u'\f' || c == 0x2028 || c == 0x2029 || c == 0x85;
}

bool IsNoVisibleCharacter(char32_t c)
{
    const bool control = c < 0x20 || (c >= 0x7f && c <= 0x9f);
    const bool surrogate = c >= 0xd800 && c <= 0xdfff; // one left without its partner
    const bool noncharacter = (c >= 0xfdd0 && c <= 0xfdef) || (c & 0xfffe) == 0xfffe;
    return control || surrogate || noncharacter;
}

// One more than what the program put in the box, and never below the limit plus one.
int BoxMaxLength(qsizetype programTextLength)
{
    return static_cast<int>(std::max<qsizetype>(MaxBoxLength, programTextLength) + 1);
}

} // namespace

QString ToOneVisibleLine(const QString& text)
{
    QString line;
    line.reserve(text.size());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        char32_t c = text.at(i).unicode();
        const bool pair = QChar::isHighSurrogate(c) && i + 1 < size && text.at(i + 1).isLowSurrogate();
        if (pair)
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
        if (c == u'\r' && i + 1 < size && text.at(i + 1) == u'\n')
            ++i; // CR LF is one break
        if (IsBreakOrTab(c))
            line += QLatin1Char(' ');
        else if (!IsNoVisibleCharacter(c))
            line += pair ? text.mid(i, 2) : QString(text.at(i));
        i += pair ? 1 : 0;
    }
    return line;
}

OneLineValidator::OneLineValidator(QLineEdit& box, std::function<void()> tooLong)
    : QValidator(&box)
    , box_(box)
    , tooLong_(std::move(tooLong))
{
    box_.setMaxLength(BoxMaxLength(box_.text().size()));
}

QValidator::State OneLineValidator::validate(QString& input, int& position) const
{
    // At the box's length the edit was cut or goes one past the limit.
    if (input.size() >= box_.maxLength()) {
        if (tooLong_)
            tooLong_();
        return Invalid;
    }
    position = static_cast<int>(ToOneVisibleLine(input.left(position)).size());
    input = ToOneVisibleLine(input);
    return Acceptable;
}

void SetBoxText(QLineEdit& box, const QString& text)
{
    if (box.text() == text)
        return;
    // setMaxLength puts the box's own text back (cutting it to the new
    // length): raised before a longer text, lowered after a shorter one.
    const int maxLength = BoxMaxLength(text.size());
    if (maxLength > box.maxLength())
        box.setMaxLength(maxLength);
    box.setText(text);
    if (maxLength < box.maxLength())
        box.setMaxLength(maxLength);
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

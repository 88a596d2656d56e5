#include "windows/Controls.hpp"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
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

namespace {

// What assistive technologies see of a LinkLabel: a link, named by its
// text or accessible name, that their press action opens.
class LinkLabelAccessible final : public QAccessibleWidget {
public:
    explicit LinkLabelAccessible(LinkLabel* label)
        : QAccessibleWidget(label, QAccessible::Link)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        QString text = QAccessibleWidget::text(kind);
        if (kind == QAccessible::Name && text.isEmpty())
            text = static_cast<const LinkLabel*>(widget())->text();
        return text;
    }

    QStringList actionNames() const override { return QStringList {pressAction()} + QAccessibleWidget::actionNames(); }

    void doAction(const QString& actionName) override
    {
        if (actionName == pressAction())
            emit static_cast<LinkLabel*>(widget())->clicked();
        else
            QAccessibleWidget::doAction(actionName);
    }
};

QAccessibleInterface* MakeLinkLabelAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String(LinkLabel::staticMetaObject.className()) && object->isWidgetType())
        return new LinkLabelAccessible(static_cast<LinkLabel*>(object));
    return nullptr;
}

} // namespace

LinkLabel::LinkLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    // Qt keeps its factories for the life of the process: one is enough.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(MakeLinkLabelAccessible);
        return true;
    }();
    (void)factoryInstalled;
    setFocusPolicy(Qt::StrongFocus);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(event);
}

void LinkLabel::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (!event->isAutoRepeat())
            emit clicked();
        event->accept();
        return;
    default:
        QLabel::keyPressEvent(event);
    }
}

void LinkLabel::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    if (!hasFocus())
        return;
    QStylePainter painter(this);
    QStyleOptionFocusRect frame;
    frame.initFrom(this);
    frame.backgroundColor = palette().color(backgroundRole());
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, frame);
}

} // namespace glypher::shell

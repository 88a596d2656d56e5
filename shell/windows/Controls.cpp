#include "windows/Controls.hpp"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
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

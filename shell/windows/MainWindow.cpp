#include "windows/MainWindow.hpp"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <algorithm>

#include "artwork/Artwork.hpp"
#include "glypher/Glypher.hpp"
#include "platform/Twips.hpp"
#include "windows/Controls.hpp"
#include "windows/InjectionFlow.hpp"
#include "windows/Messages.hpp"

namespace glypher::shell {

namespace {

constexpr int ClientWidthTwips = 5175;
constexpr int ClientHeightTwips = 2040;
// Long enough to read the sentence twice at a slow pace.
int NoticeDuration(const QString& text) { return std::max(8000, 100 * static_cast<int>(text.size())); }

QString ToQString(const Text& text) { return QString::fromStdU32String(text); }
Text ToText(const QString& text) { return text.toStdU32String(); }

// A whole number, or 1 when the text is none: a failed reading still makes one pass.
long PassCount(const Text& repeatCount)
{
    bool isNumber = false;
    const long count = ToQString(repeatCount).trimmed().toLong(&isNumber);
    return isNumber ? count : 1;
}

} // namespace

MainWindow::MainWindow(MainWindowServices services, MainWindowSettings settings, QWidget* parent)
    : QWidget(parent,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                  | Qt::WindowCloseButtonHint)
    , services_(services)
    , settings_(std::move(settings))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Gl¥Ph€R"));
    setWindowIcon(artwork::WindowIcon());
    setFixedSize(TwipsToPixels(ClientWidthTwips), TwipsToPixels(ClientHeightTwips));
    // The layout was drawn for an 8-point dialog font: the desktop's family at that size.
    QFont dialogFont = font();
    dialogFont.setPointSizeF(8.0);
    setFont(dialogFont);
    BuildControls();

    noticeTimer_ = new QTimer(this);
    noticeTimer_->setSingleShot(true);
    connect(noticeTimer_, &QTimer::timeout, notice_, [this] { notice_->ShowText(QString()); });
    injection_ = new InjectionFlow(*this, services_.keystrokes, services_.windows,
                                   [this](const QString& text) { ShowNotice(text); }, settings_.focusWaitMilliseconds);

    services_.windows.CentreOnScreen(*this);
    RefreshView();
    text1_->setFocus();
}

MainWindow::~MainWindow() = default;

void MainWindow::BuildControls()
{
    const Commands commands = CreateControls();
    HoldBoxesToOneLine();
    DescribeForScreenReaders(commands.command1, commands.command2, commands.command3, commands.command4,
                             commands.command5, commands.command6, commands.command7);
    SetTabOrder(commands);
    ConnectCommands(commands);
    ConnectBoxes();
}

// Every control at its place, in the order the window was drawn in (which is
// also the order they are stacked in).
MainWindow::Commands MainWindow::CreateControls()
{
    auto place = [this](QWidget* control, const char* name, QRect twips) {
        control->setObjectName(QString::fromLatin1(name));
        control->setGeometry(twips);
        return control;
    };
    auto makeButton = [&](const char* name, const QString& caption, QRect twips) {
        auto* button = new QPushButton(caption, this);
        button->setAutoDefault(false);
        place(button, name, twips);
        return button;
    };
    Commands commands;

    text1_ = new DoubleClickLineEdit(this);
    place(text1_, "Text1", TwipsRect(120, 240, 4455, 285));
    text1_->setAlignment(Qt::AlignCenter);
    text2_ = new DoubleClickLineEdit(this);
    place(text2_, "Text2", TwipsRect(120, 600, 4455, 285));
    text2_->setAlignment(Qt::AlignCenter);

    commands.command1 = makeButton("Command1", tr("Ajouter smileys"), TwipsRect(120, 960, 2415, 255));
    commands.command2 = makeButton("Command2", QString(), TwipsRect(4680, 240, 375, 680));
    commands.command2->setIcon(QIcon(QPixmap::fromImage(artwork::ReuseArrowImage())));
    commands.command2->setIconSize(QSize(32, 32));
    commands.command3 = makeButton("Command3", tr("Ajouter vagues"), TwipsRect(120, 1320, 2415, 255));
    commands.command4 = makeButton("Command4", tr("Ajouter dessins"), TwipsRect(2640, 1320, 2415, 255));
    commands.command6 = makeButton("Command6", QStringLiteral("TrANsLaTE"), TwipsRect(120, 1680, 2415, 255));
    commands.command7 = makeButton("Command7", QStringLiteral("Tr@n$£4t€"), TwipsRect(2640, 1680, 2415, 255));

    // Below the client area: never seen, but Tab reaches them.
    text3_ = new QLineEdit(this);
    place(text3_, "Text3", TwipsRect(480, 2640, 1215, 285));
    text4_ = new QLineEdit(this);
    place(text4_, "Text4", TwipsRect(1920, 2640, 1095, 285));

    check1_ = new QCheckBox(tr("Sous CWC"), this);
    place(check1_, "Check1", TwipsRect(2640, 960, 1215, 255));

    label1_ = new LinkLabel(QStringLiteral("J et VM®"), this);
    place(label1_, "Label1", TwipsRect(4440, 0, 735, 255));
    label1_->setToolTip(tr("Visitez notre site"));
    label1_->setCursor(artwork::BrowserCursor());

    commands.command5 = makeButton("Command5", tr("Injecter"), TwipsRect(3960, 960, 1095, 255));
    commands.command5->setCursor(artwork::SyringeCursor());

    text5_ = new QLineEdit(this);
    place(text5_, "Text5", TwipsRect(1200, 0, 495, 285));
    text5_->setVisible(false);

    // Where the tool tells the user what went wrong: across the whole width,
    // as deep as the sentence needs.
    notice_ = new NoticeLabel(this);
    place(notice_, "Notice", TwipsRect(60, 0, ClientWidthTwips - 120, 240));
    return commands;
}

// Each box keeps one line of visible text: a pasted line break, tab or
// control character must not become an Enter, a Tab or an Escape when the
// result is typed into the chat. What the user brings in is held to
// MaxBoxLength (QLineEdit's own default would stop at 32767 characters), and
// a longer paste is refused with a notice, never cut.
void MainWindow::HoldBoxesToOneLine()
{
    for (QLineEdit* edit : {static_cast<QLineEdit*>(text1_), static_cast<QLineEdit*>(text2_), text3_, text4_, text5_})
        edit->setValidator(new OneLineValidator(*edit, [this] { ShowNotice(DescribeTooLongForBox(MaxBoxLength)); }));
}

void MainWindow::SetTabOrder(const Commands& commands)
{
    QWidget* tabOrder[] = {text1_, text2_, commands.command1, commands.command2, commands.command3,
                           commands.command4, commands.command6, commands.command7, text3_, text4_,
                           check1_, label1_, commands.command5};
    for (std::size_t i = 0; i + 1 < std::size(tabOrder); ++i)
        setTabOrder(tabOrder[i], tabOrder[i + 1]);
}

void MainWindow::ConnectCommands(const Commands& commands)
{
    connect(commands.command1, &QPushButton::clicked, this, &MainWindow::AddSmileysClicked);
    connect(commands.command2, &QPushButton::clicked, this, &MainWindow::ReuseResultClicked);
    connect(commands.command3, &QPushButton::clicked, this, &MainWindow::AddWavesClicked);
    connect(commands.command4, &QPushButton::clicked, this, &MainWindow::AddDrawingsClicked);
    connect(commands.command5, &QPushButton::clicked, this, &MainWindow::InjectResult);
    connect(commands.command6, &QPushButton::clicked, this, &MainWindow::ScrambleCaseClicked);
    connect(commands.command7, &QPushButton::clicked, this, &MainWindow::LeetSpeakClicked);
    connect(label1_, &LinkLabel::clicked, this, &MainWindow::OpenWebSite);
}

// textEdited is the user's editing only; the program's changes go through the
// state first and reach the boxes in RefreshView.
void MainWindow::ConnectBoxes()
{
    connect(text1_, &QLineEdit::textEdited, this, [this](const QString& text) { state_.SetMessage(ToText(text)); });
    connect(text2_, &QLineEdit::textEdited, this, [this](const QString& text) { state_.SetResult(ToText(text)); });
    connect(text3_, &QLineEdit::textEdited, this, [this](const QString& text) {
        state_.SetLeftOrnament(ToText(text));
        RefreshView();
    });
    connect(text4_, &QLineEdit::textEdited, this,
            [this](const QString& text) { state_.SetRightOrnament(ToText(text)); });
    // Nothing in the window writes the repeat count; the box is its only holder.
    connect(text5_, &QLineEdit::textChanged, this, [this](const QString& text) { state_.SetRepeatCount(ToText(text)); });
    connect(check1_, &QCheckBox::toggled, this, [this](bool ticked) { state_.SetCwcMode(ticked); });
    connect(text1_, &DoubleClickLineEdit::doubleClicked, this, [this] {
        state_.SetMessage({});
        RefreshView();
    });
    connect(text2_, &DoubleClickLineEdit::doubleClicked, this, [this] {
        state_.SetResult({});
        RefreshView();
    });
}

void MainWindow::DescribeForScreenReaders(QPushButton* command1, QPushButton* command2, QPushButton* command3,
                                          QPushButton* command4, QPushButton* command5, QPushButton* command6,
                                          QPushButton* command7)
{
    // What a screen reader says for each control: a name where the caption
    // says nothing aloud (a picture, letters in odd case, symbols), and what
    // the control does where the caption does not tell it.
    auto describe = [](QWidget* control, const QString& name, const QString& description) {
        if (!name.isEmpty())
            control->setAccessibleName(name);
        control->setAccessibleDescription(description);
    };
    describe(text1_, tr("Message"), tr("Le message à décorer. Un double-clic l'efface."));
    describe(text2_, tr("Résultat"), tr("Le message décoré, déjà copié dans le presse-papiers. Un double-clic l'efface."));
    describe(command1, {}, tr("Encadre le message d'un smiley tiré au hasard."));
    describe(command2, tr("Réutiliser le résultat"), tr("Recopie le résultat dans le message, pour ajouter une autre décoration."));
    describe(command3, {}, tr("Encadre le message d'une vague et de son reflet."));
    describe(command4, {}, tr("Encadre le message d'un code de dessin pour le chat."));
    describe(command6, tr("Casse au hasard"), tr("Met chaque lettre du message en majuscule ou en minuscule, au hasard."));
    describe(command7, tr("Lettres en symboles"), tr("Remplace chaque lettre du message par un symbole qui lui ressemble."));
    describe(text3_, tr("Ornement de gauche"), tr("Placé avant le message ; une vague connue met son reflet à droite."));
    describe(text4_, tr("Ornement de droite"), tr("Placé après le message."));
    describe(check1_, {}, tr("Choisit les codes de dessin du logiciel de chat CWC."));
    describe(command5, {}, tr("Réduit la fenêtre et tape le résultat dans la fenêtre de chat, suivi d'Entrée."));
    describe(text5_, tr("Nombre de passes"), tr("Combien de fois Injecter tape le résultat."));
    describe(label1_, tr("Site des auteurs"), tr("Ouvre le site des auteurs dans le navigateur."));
    describe(notice_, tr("Avis"), tr("Ce qui n'a pas marché, en une phrase. Un clic le ferme."));
}

void MainWindow::RefreshView()
{
    SetBoxText(*text1_, ToQString(state_.Message()));
    SetBoxText(*text2_, ToQString(state_.Result()));
    SetBoxText(*text3_, ToQString(state_.LeftOrnament()));
    SetBoxText(*text4_, ToQString(state_.RightOrnament()));
    SetBoxText(*text5_, ToQString(state_.RepeatCount()));
    check1_->setChecked(state_.CwcMode());
}

QString MainWindow::Notice() const { return notice_->text(); }

void MainWindow::ShowNotice(const QString& text)
{
    notice_->ShowText(text);
    // A notice given while minimised waits for the user to come back.
    if (isMinimized())
        noticeTimer_->stop();
    else
        noticeTimer_->start(NoticeDuration(text));
}

void MainWindow::CopyResultToClipboard()
{
    const QString result = ToQString(state_.Result());
    if (!services_.clipboard.SetText(result)) {
        ShowNotice(tr("Le presse-papiers n'a pas accepté le texte."));
        return;
    }
    // Said now, while the user can still paste it, not found out after the close.
    const long long kept = services_.clipboard.MaxKeptBytes();
    if (kept >= 0 && result.size() * 3LL > kept && result.toUtf8().size() > kept)
        ShowNotice(tr("Résultat très long : collez-le avant de fermer, il ne restera pas dans le presse-papiers après."));
}

void MainWindow::AddSmileysClicked()
{
    AddSmileys(state_, services_.random);
    RefreshView();
    CopyResultToClipboard();
}

void MainWindow::ReuseResultClicked()
{
    state_.SetMessage(state_.Result());
    RefreshView();
}

void MainWindow::AddWavesClicked()
{
    AddWaves(state_, services_.random);
    RefreshView();
    CopyResultToClipboard();
}

void MainWindow::AddDrawingsClicked()
{
    AddDrawings(state_, services_.random);
    RefreshView();
    CopyResultToClipboard();
}

void MainWindow::ScrambleCaseClicked() { RequestTranslation(false); }

void MainWindow::LeetSpeakClicked() { RequestTranslation(true); }

void MainWindow::RequestTranslation(bool leet)
{
    // A click that arrives through a translation's event processing waits
    // for it: translations nested one in another would grow the stack with
    // every queued click until the window crashed.
    pendingTranslations_.push_back(leet);
    if (translating_)
        return;
    translating_ = true;
    while (!pendingTranslations_.empty()) {
        const bool next = pendingTranslations_.front();
        pendingTranslations_.pop_front();
        Translate(next);
    }
    translating_ = false;
}

void MainWindow::Translate(bool leet)
{
    // The copy keeps edits made during the translation out of it.
    const Text message = state_.Message();
    const EventPump pump = [] { QCoreApplication::processEvents(QEventLoop::AllEvents); };
    TranslationResult translated = leet ? LeetSpeak(message, services_.random, pump)
                                        : ScrambleCase(message, services_.random, pump);
    if (const auto* refused = std::get_if<MessageTooLong>(&translated)) {
        ShowNotice(tr("Message trop long (%1 caractères) : %2 au plus.")
                       .arg(QString::number(refused->Length), QString::number(MaxTranslatableLength)));
        return;
    }
    state_.SetResult(std::move(std::get<Text>(translated)));
    RefreshView();
    CopyResultToClipboard();
}

void MainWindow::OpenWebSite()
{
    if (!services_.launcher.StartDetached(settings_.browserProgram, {settings_.webSiteAddress}))
        ShowNotice(tr("Le navigateur n'a pas pu être lancé."));
}

void MainWindow::InjectResult()
{
    injection_->Start(PassCount(state_.RepeatCount()), [this] { return ToQString(state_.Result()); });
}

void MainWindow::ShowLessForClosing()
{
    // The boxes are laid out again at every pass of the closing animation: a
    // box holding a million characters made that take a minute. Only what
    // they show is cut; the state and the clipboard keep the whole text.
    constexpr qsizetype Shown = 1000;
    for (QLineEdit* edit : {static_cast<QLineEdit*>(text1_), static_cast<QLineEdit*>(text2_), text3_, text4_, text5_}) {
        if (edit->text().size() > Shown) {
            const QSignalBlocker quiet(edit);
            edit->setText(edit->text().left(Shown));
        }
    }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (unloadHandler_) {
        ShowLessForClosing();
        unloadHandler_(*this);
        return;
    }
    QWidget::closeEvent(event);
}

void MainWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && !isMinimized() && !notice_->text().isEmpty())
        noticeTimer_->start(NoticeDuration(notice_->text()));
}

} // namespace glypher::shell

// The real main window in each language: English for an English (or any
// untranslated) locale, French for French; in both, the same controls with
// the same names in the same places, and Qt's own texts (the line edit's
// context menu) in the window's language. Leaves an English screenshot.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTranslator>
#include <memory>

#include "language/UserLanguage.hpp"
#include "support/ToolFixture.hpp"

using namespace glypher::shell;
using glypher::shell::test::Tool;

namespace {

// Checks the window against itself: a layout read before InstallTranslations runs is the
// reference, and a second window, built afterwards, must give the same list entry for entry. The
// order matters, because the captions are expected in the new language from a window constructed
// after the installation. The expected wording comes from two constant tables, and the data row
// picks one of them. Translators are looked for among the application's children and so outlive
// the windows; cleanup() takes them off again, so that the next reference layout starts
// untranslated.
struct Placed {
    QString name;
    QString kind;
    QRect geometry;
    bool tabStop;
};

// Every named control, where it is, and whether Tab reaches it.
QList<Placed> Layout(const QWidget& window)
{
    QList<Placed> placed;
    // findChildren() searches the whole tree, so a control nested in another widget counts too;
    // its geometry is then relative to its own parent.
    for (const QWidget* child : window.findChildren<QWidget*>()) {
        // Unnamed widgets, and those with the qt_ prefix Qt gives its inner widgets, are no part
        // of the layout compared.
        if (!child->objectName().isEmpty() && !child->objectName().startsWith(QLatin1String("qt_")))
            placed.append({child->objectName(), QString::fromLatin1(child->metaObject()->className()),
                           child->geometry(), (child->focusPolicy() & Qt::TabFocus) != 0});
    }
    return placed;
}

// The line edit's own menu, its accelerators and shortcuts left out.
QStringList ContextMenuTexts(QLineEdit* edit)
{
    // The caller owns the menu that createStandardContextMenu() returns; the texts are copied out
    // before the unique_ptr deletes it.
    std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
    QStringList texts;
    // "&Undo\tCtrl+Z" becomes "Undo": the ampersand goes first, then section() keeps what stands
    // before the tab.
    for (const QAction* action : menu->actions())
        if (!action->isSeparator())
            texts << action->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0);
    return texts;
}

void RemoveTranslations()
{
    // findChildren() returns a list of its own, so deleting a translator inside the loop does not
    // disturb the iteration.
    for (QTranslator* translator : qApp->findChildren<QTranslator*>()) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}

// One language's expected wording. The tables below fill it by position, so a field moved or added
// here must be moved or added in both.
struct Texts {
    QString command1, command3, command4, command5, check1, tooltip, command2Name, notice;
    QStringList menu;
};

// The menu texts are compared as a whole list, so their order and number count as well as their
// wording.
const Texts French {QStringLiteral("Ajouter smileys"),
                    QStringLiteral("Ajouter vagues"),
                    QStringLiteral("Ajouter dessins"),
                    QStringLiteral("Injecter"),
                    QStringLiteral("Sous CWC"),
                    QStringLiteral("Visitez notre site"),
                    QStringLiteral("Réutiliser le résultat"),
                    QStringLiteral("Le navigateur n'a pas pu être lancé."),
                    {QStringLiteral("Annuler"), QStringLiteral("Rétablir"), QStringLiteral("Couper"),
                     QStringLiteral("Copier"), QStringLiteral("Coller"), QStringLiteral("Supprimer"),
                     QStringLiteral("Tout sélectionner")}};

const Texts English {QStringLiteral("Add smileys"),
                     QStringLiteral("Add waves"),
                     QStringLiteral("Add drawings"),
                     QStringLiteral("Inject"),
                     QStringLiteral("For CWC"),
                     QStringLiteral("Visit our site"),
                     QStringLiteral("Reuse the result"),
                     QStringLiteral("The browser could not be started."),
                     {QStringLiteral("Undo"), QStringLiteral("Redo"), QStringLiteral("Cut"), QStringLiteral("Copy"),
                      QStringLiteral("Paste"), QStringLiteral("Delete"), QStringLiteral("Select All")}};

} // namespace

class MainWindowLanguageTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after each data row too, and also after a row that failed.
    void cleanup() { RemoveTranslations(); }
    void speaksTheLanguageWithTheSameLayout_data();
    void speaksTheLanguageWithTheSameLayout();
    void englishScreenshot();
};

void MainWindowLanguageTest::speaksTheLanguageWithTheSameLayout_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<bool>("english");
    QTest::newRow("English") << int(UserLanguage::English) << true;
    QTest::newRow("French") << int(UserLanguage::French) << false;
}

void MainWindowLanguageTest::speaksTheLanguageWithTheSameLayout()
{
    QFETCH(int, language);
    QFETCH(bool, english);
    const Texts& expected = english ? English : French;

    // The source's layout, before any translation.
    const QList<Placed> source = [] {
        // This first window is destroyed when the lambda returns; only the list of names and
        // places survives it.
        Tool tool;
        return Layout(tool.window);
    }();
    // Without a lower bound, two empty lists would compare equal and the loop below would check
    // nothing.
    QVERIFY(source.size() >= 15);

    QVERIFY(InstallTranslations(*qApp, static_cast<UserLanguage>(language)));
    Tool tool;
    QVERIFY(tool.ShowAndWait());
    const QList<Placed> translated = Layout(tool.window);
    // The loop indexes both lists with one counter, so a shorter translated list has to stop the
    // test here.
    QCOMPARE(translated.size(), source.size());
    for (int i = 0; i < source.size(); ++i) {
        QCOMPARE(translated[i].name, source[i].name);
        QCOMPARE(translated[i].kind, source[i].kind);
        QCOMPARE(translated[i].geometry, source[i].geometry);
        QCOMPARE(translated[i].tabStop, source[i].tabStop);
    }

    QCOMPARE(tool.Find<QPushButton>("Command1")->text(), expected.command1);
    QCOMPARE(tool.Find<QPushButton>("Command3")->text(), expected.command3);
    QCOMPARE(tool.Find<QPushButton>("Command4")->text(), expected.command4);
    QCOMPARE(tool.Find<QPushButton>("Command5")->text(), expected.command5);
    QCOMPARE(tool.Find<QCheckBox>("Check1")->text(), expected.check1);
    QCOMPARE(tool.Find<QLabel>("Label1")->toolTip(), expected.tooltip);
    QCOMPARE(tool.Find<QPushButton>("Command2")->accessibleName(), expected.command2Name);
    // The captions that are no words stay as they are.
    QCOMPARE(tool.Find<QPushButton>("Command6")->text(), QStringLiteral("TrANsLaTE"));
    QCOMPARE(tool.Find<QPushButton>("Command7")->text(), QStringLiteral("Tr@n$£4t€"));
    QCOMPARE(tool.Find<QLabel>("Label1")->text(), QStringLiteral("J et VM®"));

    // Every caption fits its button.
    for (const char* name : {"Command1", "Command3", "Command4", "Command5"}) {
        auto* button = tool.Find<QPushButton>(name);
        // The text's advance must stay strictly below the button's width; the control's name is
        // the failure message.
        QVERIFY2(button->fontMetrics().horizontalAdvance(button->text()) < button->width(), name);
    }

    // A refused start makes the click on the label produce a notice, whose wording can then be
    // compared.
    tool.launcher.refuse = true;
    QTest::mouseClick(tool.Find<QLabel>("Label1"), Qt::LeftButton);
    QCOMPARE(tool.window.Notice(), expected.notice);

    QCOMPARE(ContextMenuTexts(tool.Find<QLineEdit>("Text1")), expected.menu);
}

void MainWindowLanguageTest::englishScreenshot()
{
    QVERIFY(InstallTranslations(*qApp, UserLanguage::English));
    Tool tool;
    QVERIFY(tool.ShowAndWait());
    QLineEdit* text1 = tool.Find<QLineEdit>("Text1");
    QTest::keyClicks(text1, QStringLiteral("Hello everyone"));
    const QString dir = qEnvironmentVariable("GLYPHER_SCREENSHOT_DIR", QStringLiteral("."));
    // Waits for painting, then grabs from the whole screen (window id 0), so that the frame and a
    // menu lying over the window are in the picture.
    auto save = [&](const QRect& area, const QString& name) {
        QTest::qWait(200);
        const QPixmap shot = tool.window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
        return shot.save(dir + QStringLiteral("/") + name);
    };
    QVERIFY(save(tool.window.frameGeometry(), QStringLiteral("main-window-english.png")));
    // A notice, and the line edit's own menu as the user opens it.
    tool.launcher.refuse = true;
    QTest::mouseClick(tool.Find<QLabel>("Label1"), Qt::LeftButton);
    std::unique_ptr<QMenu> menu(text1->createStandardContextMenu());
    // popup() returns at once, where exec() would block here until the menu was closed.
    menu->popup(text1->mapToGlobal(QPoint(text1->width() / 2, text1->height())));
    QVERIFY(QTest::qWaitForWindowExposed(menu.get()));
    // The menu may reach beyond the window, so the picture covers the rectangle around both.
    QVERIFY(save(tool.window.frameGeometry().united(menu->geometry()), QStringLiteral("main-window-english-menu.png")));
}

QTEST_MAIN(MainWindowLanguageTest)
#include "MainWindowLanguageTest.moc"

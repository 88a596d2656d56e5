// The typists' selections through wlr-data-control (KWin, and
// sway's wlroots), read by wl-clipboard as a pasting program would: the types
// offered are those of the Wayland keeper, STRING only for a text that fits
// Latin-1 and then in Latin-1; both selections hold the text; a paste counts;
// a restored text is known held until another program copies; a held fetch
// waits for its answer, and gets the text or nothing.
#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include "platform/wayland/Selections.hpp"

using glypher::shell::wayland::OpenDataControlSelections;
using glypher::shell::wayland::Selections;
using namespace std::chrono_literals;

namespace {

QByteArray Run(const QString& program, const QStringList& arguments, const QByteArray& input = {})
{
    QProcess process;
    process.start(program, arguments);
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
        qWarning("%s gave no answer", qPrintable(program));
    }
    return process.readAllStandardOutput();
}

QByteArray Paste(const QStringList& options) { return Run(QStringLiteral("wl-paste"), QStringList {"--no-newline"} + options); }

QByteArray OfferedTypes()
{
    QList<QByteArray> types = Paste({"--list-types"}).split('\n');
    types.removeAll(QByteArray());
    std::sort(types.begin(), types.end());
    return types.join(' ');
}

} // namespace

class DataControlSelectionsTest : public QObject {
    Q_OBJECT

private slots:
    void typesAndBytesOfEachText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("fitsLatin1");
        QTest::newRow("Latin-1") << QStringLiteral("café ° ¥ æøå ½ ><((((°>") << true;
        QTest::newRow("euro sign") << QStringLiteral("Tr@n$£4t€") << false;
        QTest::newRow("beyond Latin-1") << QStringLiteral("ÆØÅ ✓ Ω") << false;
    }

    void typesAndBytesOfEachText()
    {
        QFETCH(QString, text);
        QFETCH(bool, fitsLatin1);
        std::unique_ptr<Selections> selections = OpenDataControlSelections();
        QVERIFY(selections != nullptr);
        QVERIFY(selections->Offer(text, 5000ms));
        const QByteArray utf8Types = "TEXT UTF8_STRING text/plain text/plain;charset=utf-8";
        QCOMPARE(OfferedTypes(), fitsLatin1 ? "STRING " + utf8Types : utf8Types);

        const long before = selections->Served();
        QCOMPARE(QString::fromUtf8(Paste({})), text);
        QVERIFY(selections->WaitServed(before, 5000ms));
        for (const char* type : {"text/plain;charset=utf-8", "UTF8_STRING", "TEXT", "text/plain"})
            QCOMPARE(QString::fromUtf8(Paste({"--type", type})), text);
        if (fitsLatin1)
            QCOMPARE(Paste({"--type", "STRING"}), text.toLatin1());
        QCOMPARE(QString::fromUtf8(Paste({"--primary"})), text);
    }

    void restoredTextHeldUntilAnotherProgramCopies()
    {
        std::unique_ptr<Selections> selections = OpenDataControlSelections();
        QVERIFY(selections != nullptr);
        const QString result = QStringLiteral("><((((°> Salut <°))))><");
        QVERIFY(selections->Restore(result, 5000ms));
        QCOMPARE(selections->HeldText(), std::optional<QString>(result));
        // A pasted run takes the clipboard only for a while: the result is put back after it.
        QVERIFY(selections->Offer(QStringLiteral("€"), 5000ms));
        QCOMPARE(selections->HeldText(), std::optional<QString>(result));
        QVERIFY(selections->Restore(result, 5000ms));
        QCOMPARE(QString::fromUtf8(Paste({})), result);
        QProcess copy;
        copy.start(QStringLiteral("wl-copy"), {QStringLiteral("--foreground"), QStringLiteral("autre texte")});
        QVERIFY(copy.waitForStarted());
        QVERIFY(QTest::qWaitFor([&] { return !selections->HeldText().has_value(); }, 10000));
        QCOMPARE(Paste({}), QByteArray("autre texte"));
        copy.kill();
        copy.waitForFinished();
    }

    void heldFetchGetsTheAnswerGiven_data()
    {
        // The typist looked at the focus when the fetch came: still on the
        // window meant (served), moved (refused), or the typing ended first
        // (the clipboard put back before any answer).
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QByteArray>("heldGets");
        QTest::addColumn<QByteArray>("laterGets");
        QTest::newRow("served") << QStringLiteral("serve") << QByteArray("à coller ✓") << QByteArray("à coller ✓");
        QTest::newRow("refused") << QStringLiteral("refuse") << QByteArray() << QByteArray();
        QTest::newRow("clipboard put back first") << QStringLiteral("restore") << QByteArray() << QByteArray("le résultat");
    }

    void heldFetchGetsTheAnswerGiven()
    {
        QFETCH(QString, answer);
        QFETCH(QByteArray, heldGets);
        QFETCH(QByteArray, laterGets);
        std::unique_ptr<Selections> selections = OpenDataControlSelections();
        QVERIFY(selections != nullptr);
        QVERIFY(selections->CanHoldFetches());
        QVERIFY(!selections->WaitHeldFetch(50ms)); // nothing offered yet
        QVERIFY(selections->Offer(QStringLiteral("à coller ✓"), 5000ms));
        // A clipboard manager's copy as the text is set: no paste, served at once.
        QCOMPARE(Paste({}), QByteArray("à coller ✓"));
        selections->HoldFetches();
        const long served = selections->Served();
        QProcess held;
        held.start(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline")});
        QVERIFY(held.waitForStarted());
        QVERIFY(selections->WaitHeldFetch(5000ms));
        // Unanswered, the reader waits.
        QVERIFY(!held.waitForFinished(300));
        if (answer == "restore")
            QVERIFY(selections->Restore(QStringLiteral("le résultat"), 5000ms));
        else
            selections->AnswerHeldFetches(answer == "serve");
        QVERIFY(held.waitForFinished(5000));
        QCOMPARE(held.readAllStandardOutput(), heldGets);
        QCOMPARE(selections->Served() > served, answer == "serve");
        // A later fetch of the same offer gets the same answer at once; once
        // the clipboard is put back, everyone gets the result.
        QCOMPARE(Paste({}), laterGets);
        QCOMPARE(Paste({"--primary"}), laterGets);
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    DataControlSelectionsTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "DataControlSelectionsTest.moc"

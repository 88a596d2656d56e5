// Programs the tool starts (the browser) get the user's environment: the
// variables the tool set for its own windows are withheld, the rest pass,
// and a program that cannot start is reported.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "platform/qt/QtProcessLauncher.hpp"

using namespace glypher::shell;

// Has a real shell, started through the launcher, dump its environment into a temporary file, then
// looks for exact NAME=value lines in it. The helper makes no assertion itself: on failure it
// returns a list without such lines, so the slot's first check fails under the case's name. The
// other slot looks only at what the launcher returns.
class ProcessLauncherTest : public QObject {
    Q_OBJECT

private:
    // The environment a program started by `launcher` saw, one NAME=value a line.
    static QStringList EnvironmentSeenBy(QtProcessLauncher& launcher, const QString& file)
    {
        // The dump goes to a .part file and is renamed when complete, so the awaited name never
        // shows a half-written list. The extra "sh" fills $0, which makes the file $1.
        if (!launcher.StartDetached(QStringLiteral("/bin/sh"),
                                    {QStringLiteral("-c"), QStringLiteral("env > \"$1.part\" && mv \"$1.part\" \"$1\""),
                                     QStringLiteral("sh"), file}))
            return {QStringLiteral("not started")};
        if (!QTest::qWaitFor([&] { return QFile::exists(file); }, 10000))
            return {QStringLiteral("no answer")};
        QFile seen(file);
        if (!seen.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(seen.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private slots:
    void withholdsOnlyTheNamedVariables()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        qputenv("GLYPHER_TEST_OWN_SETTING", "xcb");
        qputenv("GLYPHER_TEST_USER_SETTING", "kept");
        struct Case {
            const char* what;
            QStringList withheld;
            bool ownSeen;
        };
        const Case cases[] = {
            {"nothing withheld", {}, true},
            {"the tool's own setting withheld", {QStringLiteral("GLYPHER_TEST_OWN_SETTING")}, false},
        };
        int n = 0;
        for (const Case& c : cases) {
            QtProcessLauncher launcher(c.withheld);
            // Each case needs a fresh file name ("1", then "2"): with a reused one, the wait would
            // end at once on the previous case's dump.
            const QStringList seen = EnvironmentSeenBy(launcher, dir.filePath(QString::number(++n)));
            QVERIFY2(seen.contains(QStringLiteral("GLYPHER_TEST_USER_SETTING=kept")), c.what);
            // Compared with ownSeen, so a variable wrongly dropped fails as well as one wrongly
            // passed.
            QVERIFY2(seen.contains(QStringLiteral("GLYPHER_TEST_OWN_SETTING=xcb")) == c.ownSeen, c.what);
            QVERIFY2(seen.contains(QStringLiteral("HOME=") + QDir::homePath()), c.what);
        }
    }

    void programThatCannotStartIsReported()
    {
        QtProcessLauncher launcher({QStringLiteral("GLYPHER_TEST_OWN_SETTING")});
        QVERIFY(!launcher.StartDetached(QStringLiteral("/nonexistent/glypher-browser"), {}));
    }
};

QTEST_GUILESS_MAIN(ProcessLauncherTest)
#include "ProcessLauncherTest.moc"

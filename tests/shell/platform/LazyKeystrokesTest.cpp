// The lazy keystroke synthesizer: the real one is built at the first call
// that needs it, once, and gets the idle handler set before; stopping what
// was never built builds nothing.
#include <QTest>
#include <memory>

#include "platform/LazyKeystrokes.hpp"
#include "platform/fake/RecordingKeystrokeSynthesizer.hpp"

using namespace glypher::shell;

namespace {

// Builds recording synthesizers and keeps a pointer to the last one.
struct Maker {
    int built = 0;
    RecordingKeystrokeSynthesizer* last = nullptr;
    TypingAvailability unavailable = TypingAvailability::Available;

    LazyKeystrokes::Factory Factory()
    {
        return [this] {
            auto real = std::make_unique<RecordingKeystrokeSynthesizer>();
            real->unavailable = unavailable;
            last = real.get();
            ++built;
            return real;
        };
    }
};

} // namespace

class LazyKeystrokesTest : public QObject {
    Q_OBJECT

private slots:
    void buildsNothingUntilUsed()
    {
        Maker maker;
        {
            LazyKeystrokes lazy(maker.Factory());
            // What the main window and the closing do without typing.
            lazy.SetIdleHandler([](const TypingReport&) {});
            lazy.SetIdleHandler({});
            lazy.StopAndRestore();
            QCOMPARE(maker.built, 0);
        }
        QCOMPARE(maker.built, 0);
    }

    void eachCallBuildsTheRealOneOnceAndReachesIt_data()
    {
        QTest::addColumn<int>("call");
        QTest::addRow("Availability") << 0;
        QTest::addRow("FocusIsOutside") << 1;
        QTest::addRow("TypeText") << 2;
        QTest::addRow("PressEnter") << 3;
    }

    void eachCallBuildsTheRealOneOnceAndReachesIt()
    {
        QFETCH(int, call);
        Maker maker;
        maker.unavailable = TypingAvailability::NoSyntheticKeys;
        LazyKeystrokes lazy(maker.Factory());
        switch (call) {
        case 0: QCOMPARE(lazy.Availability(), TypingAvailability::NoSyntheticKeys); break;
        case 1: QVERIFY(lazy.FocusIsOutside({})); break;
        case 2: QVERIFY(lazy.TypeText(QStringLiteral("é"))); break;
        default: QVERIFY(lazy.PressEnter()); break;
        }
        QCOMPARE(maker.built, 1);
        // Later calls reach the same one.
        maker.last->focusOutside = false;
        QVERIFY(!lazy.FocusIsOutside({}));
        QVERIFY(lazy.TypeText(QStringLiteral("Salut")));
        QVERIFY(lazy.PressEnter());
        QCOMPARE(lazy.Availability(), TypingAvailability::NoSyntheticKeys);
        QCOMPARE(maker.built, 1);
        QVERIFY(maker.last->Joined().endsWith(QStringLiteral("Salut\n")));
        lazy.StopAndRestore();
        QCOMPARE(maker.last->stops, 1);
        // The fake's idle reports are due on the next turn: let them pass
        // while it still exists.
        QTest::qWait(1);
    }

    void theIdleHandlerSetBeforeIsHandedOver()
    {
        Maker maker;
        LazyKeystrokes lazy(maker.Factory());
        int reports = 0;
        TypingEnd seen = TypingEnd::Completed;
        lazy.SetIdleHandler([&](const TypingReport& report) {
            ++reports;
            seen = report.problem;
        });
        QVERIFY(lazy.TypeText(QStringLiteral("x")));
        maker.last->nextReport.problem = TypingEnd::FocusMoved;
        QTRY_COMPARE(reports, 1);
        QCOMPARE(seen, TypingEnd::FocusMoved);

        // Set after building: straight to the real one, and cleared there too.
        lazy.SetIdleHandler({});
        QVERIFY(lazy.PressEnter());
        QTest::qWait(20);
        QCOMPARE(reports, 1);
    }

    void aHandlerClearedBeforeBuildingIsNotHandedOver()
    {
        Maker maker;
        LazyKeystrokes lazy(maker.Factory());
        int reports = 0;
        lazy.SetIdleHandler([&](const TypingReport&) { ++reports; });
        lazy.SetIdleHandler({});
        QVERIFY(lazy.TypeText(QStringLiteral("x")));
        QTest::qWait(20);
        QCOMPARE(reports, 0);
    }
};

QTEST_GUILESS_MAIN(LazyKeystrokesTest)
#include "LazyKeystrokesTest.moc"

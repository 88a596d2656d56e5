#include "TypistContract.hpp"

#include <QElapsedTimer>
#include <QTest>

#include "InjectedTexts.hpp"

namespace glypher::shell::test {

namespace {

QByteArray Describe(const TypingReport& report)
{
    return QByteArray("problem ") + QByteArray::number(static_cast<int>(report.problem)) + ", "
        + QByteArray::number(report.typedCharacters) + " of " + QByteArray::number(report.queuedCharacters) + " typed";
}

// Where two lines part, and what each has from there.
QByteArray FirstDifference(const QByteArray& got, const QByteArray& expected)
{
    qsizetype at = 0;
    while (at < got.size() && at < expected.size() && got.at(at) == expected.at(at))
        ++at;
    return "from byte " + QByteArray::number(at) + " of " + QByteArray::number(expected.size()) + ": got \""
        + got.mid(at, 24).toHex(' ') + "\", expected \"" + expected.mid(at, 24).toHex(' ') + "\"";
}

} // namespace

QByteArray Layout() { return qEnvironmentVariableIsEmpty("GLYPHER_TEST_LAYOUT") ? "us" : qgetenv("GLYPHER_TEST_LAYOUT"); }

QByteArray TypistBench::CannotTake(const QByteArray&, const QString&) const { return {}; }

void TypistBench::CheckAfterText(Receiver& receiver) { QVERIFY(receiver.Running()); }

void TypistContract::initTestCase()
{
    bench_.Start();
    if (QTest::currentTestFailed())
        return;
    idle_.Watch(bench_.Typist());
}

void TypeAndCompare(TypistBench& bench, IdleWatch& idle, Receiver& receiver, const QString& text, bool userKeys)
{
    bench.Settle();
    const QByteArray keyboardBefore = bench.KeyboardState();
    const qsizetype linesBefore = receiver.Lines().size();
    const int idleBefore = idle.Count();
    QVERIFY(bench.Typist().TypeText(QStringLiteral(" ") + text));
    QVERIFY(bench.Typist().PressEnter());
    const TypingReport report = idle.After(idleBefore);
    QVERIFY2(report.problem == TypingEnd::Completed, Describe(report).constData());
    QCOMPARE(report.typedCharacters, report.queuedCharacters);
    QTRY_COMPARE_WITH_TIMEOUT(receiver.Lines().size(), linesBefore + 1, DesktopWait);
    const QByteArray expected = (QStringLiteral(" ") + text).toUtf8();
    QVERIFY2(receiver.Lines().last() == expected, FirstDifference(receiver.Lines().last(), expected).constData());
    QCOMPARE(bench.KeyboardState(), keyboardBefore);
    bench.CheckAfterText(receiver);
    if (userKeys && bench.UserKeysAfterEveryText() && !QTest::currentTestFailed())
        bench.UserTypesAsBefore(receiver);
}

void TypistContract::typesEveryTextExactlyWithItsEnter_data()
{
    QTest::addColumn<QByteArray>("receiver");
    QTest::addColumn<QByteArray>("label");
    QTest::addColumn<QString>("text");
    for (const QByteArray& receiver : bench_.ReceiverNames())
        for (const auto& [label, text] : InjectedTexts())
            if (bench_.CannotTake(receiver, text).isEmpty())
                QTest::newRow((receiver + ": " + label).constData()) << receiver << label << text;
}

void TypistContract::typesEveryTextExactlyWithItsEnter()
{
    QFETCH(QByteArray, receiver);
    QFETCH(QByteArray, label);
    QFETCH(QString, text);
    Receiver& target = bench_.ReceiverNamed(receiver);
    bench_.Focus(target);
    TypeAndCompare(bench_, idle_, target, text);
    // Off the layout, the typist changed the most: the user's keys type as before.
    if (label == "off the layout" && !QTest::currentTestFailed())
        bench_.UserTypesAsBefore(target);
}

void TypistContract::passesQueuedTogetherArriveInOrderEachWithItsEnter()
{
    Receiver& target = bench_.ReceiverNamed(bench_.ReceiverNames().first());
    bench_.Focus(target);
    bench_.Settle();
    const QByteArray keyboardBefore = bench_.KeyboardState();
    const qsizetype linesBefore = target.Lines().size();
    const int idleBefore = idle_.Count();
    const QStringList passes {QStringLiteral(" ¸.·´¯ un"), QStringLiteral(" deux ÞØ"), QStringLiteral(" trois «» ✓")};
    for (const QString& pass : passes) {
        QVERIFY(bench_.Typist().TypeText(pass));
        QVERIFY(bench_.Typist().PressEnter());
    }
    QTRY_COMPARE_WITH_TIMEOUT(target.Lines().size(), linesBefore + passes.size(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(idle_.Count() > idleBefore, 60000);
    QVERIFY2(idle_.Last().problem == TypingEnd::Completed, Describe(idle_.Last()).constData());
    const QList<QByteArray> lines = target.Lines().mid(linesBefore);
    for (qsizetype i = 0; i < passes.size(); ++i)
        QCOMPARE(lines.at(i), passes.at(i).toUtf8());
    bench_.Settle();
    QCOMPARE(bench_.KeyboardState(), keyboardBefore);
    bench_.CheckAfterText(target);
}

void TypistContract::refusedTextIsLeftOutWholeAndTheNextStillComes_data()
{
    // The caller leaves out the Enter meant for a refused text; pressed all
    // the same, it comes alone: an empty line.
    QTest::addColumn<bool>("enterAnyway");
    QTest::newRow("its Enter left out") << false;
    QTest::newRow("its Enter pressed all the same") << true;
}

void TypistContract::refusedTextIsLeftOutWholeAndTheNextStillComes()
{
    QFETCH(bool, enterAnyway);
    Receiver& target = bench_.ReceiverNamed(bench_.ReceiverNames().first());
    bench_.Focus(target);
    const qsizetype lines = target.Lines().size();
    const int idleBefore = idle_.Count();
    const QStringList refused = QStringList {QStringLiteral(" a\u0001b"), QStringLiteral(" a\u0085b")} + bench_.MoreRefusedTexts();
    bench_.SetRefusing(true);
    for (const QString& text : refused) {
        QVERIFY2(!bench_.Typist().TypeText(text), qPrintable(text.toUtf8().toHex()));
        if (enterAnyway)
            QVERIFY(bench_.Typist().PressEnter());
    }
    bench_.SetRefusing(false);
    const qsizetype enters = enterAnyway ? refused.size() : 0;
    QTRY_COMPARE_WITH_TIMEOUT(target.Lines().size(), lines + enters, DesktopWait);
    if (enterAnyway) {
        // The Enters' runs end with their reports (one or several): those
        // come before the next text is typed, so as not to be taken for its own.
        QTRY_VERIFY_WITH_TIMEOUT(idle_.Count() > idleBefore, 60000);
        QTest::qWait(300);
    }
    for (qsizetype line = lines; line < target.Lines().size(); ++line)
        QCOMPARE(target.Lines().at(line), QByteArray());
    TypeAndCompare(bench_, idle_, target, QStringLiteral("après"));
    // Alone on its line: nothing of the refused texts before it.
    QCOMPARE(target.Lines().value(lines + enters), QStringLiteral(" après").toUtf8());
}

void TypistContract::movedFocusStopsTypingWithoutEnter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    for (const FocusMove& move : bench_.FocusMoves())
        QTest::newRow(move.label.constData()) << move.text << move.from << move.to;
    if (bench_.FocusMoves().isEmpty())
        QTest::newRow("none") << QString() << QByteArray() << QByteArray();
}

void TypistContract::movedFocusStopsTypingWithoutEnter()
{
    if (const QByteArray why = bench_.CannotShowFocusMoves(); !why.isEmpty())
        QSKIP(why.constData());
    QFETCH(QString, text);
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    Receiver& first = bench_.ReceiverNamed(from);
    bench_.Focus(first);
    bench_.Settle();
    const QByteArray keyboardBefore = bench_.KeyboardState();
    const qsizetype firstLines = first.Lines().size();
    const qsizetype secondLines = bench_.HasReceiver(to) ? bench_.ReceiverNamed(to).Lines().size() : 0;
    const int idleBefore = idle_.Count();
    bench_.HoldReceiver(first);
    QVERIFY(bench_.Typist().TypeText(text));
    QVERIFY(bench_.Typist().PressEnter());
    bench_.WaitTypingUnderWay(text);
    // The user clicks another window while the text is being typed.
    Receiver& second = bench_.TakeFocus(to);
    bench_.ReleaseReceiver(first);
    const TypingReport report = idle_.After(idleBefore);
    QVERIFY2(report.problem == TypingEnd::FocusMoved, Describe(report).constData());
    QVERIFY(report.typedCharacters < report.queuedCharacters);
    QCOMPARE(report.queuedCharacters, text.size());
    QCOMPARE(bench_.KeyboardState(), keyboardBefore);
    // No Enter went anywhere: neither window has a new line.
    QCOMPARE(first.Lines().size(), firstLines);
    QVERIFY2(second.Lines().size() == secondLines,
             qPrintable(QStringLiteral("a line of %1 bytes: %2")
                            .arg(second.Lines().value(second.Lines().size() - 1).size())
                            .arg(QString::fromUtf8(second.Lines().value(second.Lines().size() - 1).left(40)))));
    bench_.NewlineInto(second);
    const QList<QByteArray> secondNow = second.Lines();
    // Focusing the first window again may close the one that took the focus:
    // `second` is not used after this.
    bench_.NewlineInto(first);
    const QList<QByteArray> firstNow = first.Lines();
    QVERIFY2(!firstNow.isEmpty() && !secondNow.isEmpty(),
             qPrintable(QStringLiteral("lines: %1 and %2").arg(firstNow.size()).arg(secondNow.size())));
    const QByteArray partial = firstNow.last();
    const QByteArray leaked = secondNow.last();
    qInfo("%lld keys typed after the move, %lld before", static_cast<long long>(QString::fromUtf8(leaked).size()),
          static_cast<long long>(QString::fromUtf8(partial).size()));
    QVERIFY2(text.toUtf8().startsWith(partial), partial.right(40).constData());
    QVERIFY(partial.size() < text.toUtf8().size());
    // The keys typed between the click and the typist's next look at the
    // focus went to the other window: a few of the text's, not the rest.
    QVERIFY2(QString::fromUtf8(leaked).size() <= bench_.KeysAfterFocusMove(), leaked.left(80).constData());
    QVERIFY2(text.toUtf8().contains(leaked), leaked.left(80).constData());
    // Every key told as typed arrived once at the most, in one window or the
    // other; hardly any went nowhere.
    const qsizetype arrived = QString::fromUtf8(partial).size() + QString::fromUtf8(leaked).size();
    QVERIFY2(arrived <= report.typedCharacters, qPrintable(QString::number(arrived)));
    if (bench_.KeysLostInFocusMove() >= 0)
        QVERIFY2(arrived >= report.typedCharacters - bench_.KeysLostInFocusMove(),
                 qPrintable(QStringLiteral("%1 of %2").arg(arrived).arg(report.typedCharacters)));
    bench_.UserTypesAsBefore(first);
}

void TypistContract::stopAndRestoreMidTypingLeavesTheKeyboardAsFound()
{
    if (const QByteArray why = bench_.CannotShowStopMidTyping(); !why.isEmpty())
        QSKIP(why.constData());
    Receiver& target = bench_.ReceiverNamed(bench_.StopReceiver());
    bench_.Focus(target);
    bench_.Settle();
    const QByteArray keyboardBefore = bench_.KeyboardState();
    const qsizetype lines = target.Lines().size();
    const int idleBefore = idle_.Count();
    const QString text = bench_.LongText();
    QVERIFY(bench_.Typist().TypeText(text));
    QVERIFY(bench_.Typist().PressEnter());
    QVERIFY(bench_.Typist().TypeText(QString(3000, QLatin1Char('#'))));
    QVERIFY(bench_.Typist().PressEnter());
    bench_.WaitTypingUnderWay(text);
    // The tool's window closes mid-typing: when StopAndRestore returns, soon,
    // every key is up and the keyboard is as it was.
    QElapsedTimer stopping;
    stopping.start();
    bench_.Typist().StopAndRestore();
    QVERIFY2(stopping.elapsed() < 3000, qPrintable(QString::number(stopping.elapsed())));
    QCOMPARE(bench_.KeyboardState(), keyboardBefore);
    if (bench_.ReportsAStop())
        idle_.After(idleBefore);
    else
        QTest::qWait(500);
    // A report of the run says it was cut off.
    if (idle_.Count() > idleBefore) {
        QVERIFY2(idle_.Last().problem == TypingEnd::Interrupted, Describe(idle_.Last()).constData());
        QVERIFY2(idle_.Last().typedCharacters < idle_.Last().queuedCharacters, Describe(idle_.Last()).constData());
    }
    QCOMPARE(target.Lines().size(), lines); // no Enter
    bench_.NewlineInto(target);
    QVERIFY(!target.Lines().isEmpty());
    const QByteArray partial = target.Lines().last();
    QVERIFY2(text.toUtf8().startsWith(partial), partial.right(40).constData());
    bench_.UserTypesAsBefore(target);
    bench_.CheckAfterStop(target);
}

} // namespace glypher::shell::test

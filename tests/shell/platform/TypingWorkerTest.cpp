// The typing worker that every typist runs on, against a recording executor:
// what is queued goes in batches (a text with the Enter that follows it, all
// that came during a batch in the next one), one idle report when the queue
// is worked off, a stop that ends the batch under way and restores, a
// destructor that ends a batch that would not end by itself, a batch refused
// before typing, and the rest of a failed pass dropped up to its Enter.
#include <QElapsedTimer>
#include <QTest>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/TypingWorker.hpp"

using namespace glypher::shell;
using namespace std::chrono_literals;

namespace {

struct Job {
    QString text; // empty with `enter`
    bool enter = false;
};

Job Text(const QString& text) { return {text, false}; }
Job Enter() { return {{}, true}; }

// Types each character by "sleeping" `perCharacter` and checking for a stop
// before it; records the batches and the calls made to it. A batch may be
// held at its start until Release().
class RecordingExecutor final : public TypingExecutor<Job> {
public:
    std::chrono::milliseconds perCharacter {0};
    bool ignoreAbort = false; // a batch that will not end when told
    TypingEnd prepareProblem = TypingEnd::Completed;
    bool endsPassOnProblem = false;
    std::atomic<bool> holds {false};
    bool startable = true;
    TypingWorker<Job>* worker = nullptr;

    bool IsEnter(const Job& job) const override { return job.enter; }
    long long Characters(const Job& job) const override { return job.enter ? 0 : job.text.size(); }
    bool Start() override
    {
        Log(QStringLiteral("start"));
        return startable;
    }
    TypingEnd Prepare() override
    {
        Log(QStringLiteral("prepare"));
        return prepareProblem;
    }
    TypingReport TypeBatch(const Jobs& jobs) override
    {
        {
            std::unique_lock lock(mutex_);
            batches_.push_back(jobs);
            log_.append(QStringLiteral("batch"));
            inBatch_ = true;
            changed_.notify_all();
            while (held_ && !worker->Aborted())
                changed_.wait_for(lock, 5ms);
        }
        TypingReport report;
        for (const Job& job : jobs)
            report.queuedCharacters += Characters(job);
        for (const Job& job : jobs) {
            if (job.enter) {
                typed_ += QLatin1Char('\n');
                continue;
            }
            for (const QChar c : job.text) {
                if (worker->Aborted() && !ignoreAbort) {
                    report.problem = TypingEnd::Interrupted;
                    break;
                }
                std::this_thread::sleep_for(perCharacter);
                std::lock_guard lock(mutex_);
                typed_ += c;
                ++report.typedCharacters;
            }
            if (report.problem != TypingEnd::Completed)
                break;
        }
        if (failNext_.exchange(false))
            report.problem = TypingEnd::FocusMoved;
        std::lock_guard lock(mutex_);
        inBatch_ = false;
        log_.append(QStringLiteral("batch end"));
        changed_.notify_all();
        return report;
    }
    void AfterBatch() override { Log(QStringLiteral("after")); }
    bool EndsPass(const TypingReport& report) const override
    {
        return endsPassOnProblem && report.problem != TypingEnd::Completed;
    }
    bool HoldsBetweenBatches() const override { return holds; }
    void WhileIdle() override { ++idleCalls; }
    void Restore() override { Log(QStringLiteral("restore")); }
    void Finish() override { Log(QStringLiteral("finish")); }

    // The next batch waits at its start until released (or stopped).
    void HoldNextBatch()
    {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void Release()
    {
        std::lock_guard lock(mutex_);
        held_ = false;
        changed_.notify_all();
    }
    bool WaitInBatch(std::chrono::milliseconds wait = 5s)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, wait, [this] { return inBatch_; });
    }
    void FailNextBatch() { failNext_ = true; }

    QList<QList<QString>> Batches()
    {
        std::lock_guard lock(mutex_);
        QList<QList<QString>> out;
        for (const Jobs& jobs : batches_) {
            QList<QString> batch;
            for (const Job& job : jobs)
                batch.append(job.enter ? QStringLiteral("\\n") : job.text);
            out.append(batch);
        }
        return out;
    }
    QString Typed()
    {
        std::lock_guard lock(mutex_);
        return typed_;
    }
    QStringList CallLog()
    {
        std::lock_guard lock(mutex_);
        return log_;
    }
    std::atomic<int> idleCalls {0};

private:
    void Log(const QString& what)
    {
        std::lock_guard lock(mutex_);
        log_.append(what);
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Jobs> batches_;
    QString typed_;
    QStringList log_;
    bool held_ = false;
    bool inBatch_ = false;
    std::atomic<bool> failNext_ {false};
};

// A worker on a recording executor, and the idle reports it gave.
struct Rig {
    explicit Rig(TypingWorkerOptions options = {}, std::function<void(RecordingExecutor&)> setUp = {})
    {
        if (setUp)
            setUp(executor);
        worker = std::make_unique<TypingWorker<Job>>(executor, options);
        executor.worker = worker.get();
        worker->SetIdleHandler([this](const TypingReport& report) { reports.append(report); });
        worker->Start();
    }
    RecordingExecutor executor;
    std::unique_ptr<TypingWorker<Job>> worker;
    QList<TypingReport> reports;
};

} // namespace

class TypingWorkerTest : public QObject {
    Q_OBJECT

private slots:
    void aTextAndItsEnterGoInOneBatch()
    {
        Rig rig;
        rig.worker->Queue(Text(QStringLiteral("salut")));
        // The Enter comes a moment later (the window queues it after the text).
        std::this_thread::sleep_for(20ms);
        rig.worker->Queue(Enter());
        QTRY_COMPARE(rig.reports.size(), 1);
        QCOMPARE(rig.executor.Batches(), (QList<QList<QString>> {{QStringLiteral("salut"), QStringLiteral("\\n")}}));
        QCOMPARE(rig.executor.Typed(), QStringLiteral("salut\n"));
        QCOMPARE(rig.reports[0].problem, TypingEnd::Completed);
        QCOMPARE(rig.reports[0].typedCharacters, 5);
        QCOMPARE(rig.reports[0].queuedCharacters, 5);
        // The turn is prepared before each batch and given back after it.
        QCOMPARE(rig.executor.CallLog(),
                 (QStringList {QStringLiteral("start"), QStringLiteral("prepare"), QStringLiteral("batch"),
                               QStringLiteral("batch end"), QStringLiteral("after")}));
    }

    void whatComesDuringABatchGoesInTheNextAndOneReportForBoth()
    {
        Rig rig;
        rig.executor.HoldNextBatch();
        rig.worker->Queue(Text(QStringLiteral("un")));
        rig.worker->Queue(Enter());
        QVERIFY(rig.executor.WaitInBatch());
        rig.worker->Queue(Text(QStringLiteral("deux")));
        rig.worker->Queue(Enter());
        rig.worker->Queue(Text(QStringLiteral("trois")));
        rig.worker->Queue(Enter());
        rig.executor.Release();
        QTRY_COMPARE(rig.executor.Batches().size(), 2);
        QTRY_COMPARE(rig.reports.size(), 1);
        QTest::qWait(200);
        // One report when the queue was worked off, for both batches.
        QCOMPARE(rig.reports.size(), 1);
        QCOMPARE(rig.executor.Batches()[1],
                 (QList<QString> {QStringLiteral("deux"), QStringLiteral("\\n"), QStringLiteral("trois"),
                                  QStringLiteral("\\n")}));
        QCOMPARE(rig.reports[0].typedCharacters, 11);
        QCOMPARE(rig.reports[0].queuedCharacters, 11);
        // A later drain has its own report, counted from nothing.
        rig.worker->Queue(Text(QStringLiteral("quatre")));
        QTRY_COMPARE(rig.reports.size(), 2);
        QCOMPARE(rig.reports[1].queuedCharacters, 6);
        QCOMPARE(rig.executor.Typed(), QStringLiteral("un\ndeux\ntrois\nquatre"));
    }

    void aTextAloneIsTakenOnceTheEnterWaitIsOver()
    {
        Rig rig({.enterWait = 300ms});
        rig.executor.HoldNextBatch();
        QElapsedTimer timer;
        timer.start();
        rig.worker->Queue(Text(QStringLiteral("seul")));
        QVERIFY(rig.executor.WaitInBatch());
        QVERIFY2(timer.elapsed() >= 250, qPrintable(QString::number(timer.elapsed())));
        // No wait at all when told so.
        Rig now({.enterWait = 0ms});
        now.executor.HoldNextBatch();
        timer.restart();
        now.worker->Queue(Text(QStringLiteral("seul")));
        QVERIFY(now.executor.WaitInBatch());
        QVERIFY2(timer.elapsed() < 250, qPrintable(QString::number(timer.elapsed())));
    }

    void stopMidBatchEndsItRestoresAndDropsTheQueue_data()
    {
        QTest::addColumn<bool>("reportStoppedRun");
        QTest::newRow("stopped run reported") << true;
        QTest::newRow("stopped run forgotten") << false;
    }
    void stopMidBatchEndsItRestoresAndDropsTheQueue()
    {
        QFETCH(bool, reportStoppedRun);
        Rig rig({.reportStoppedRun = reportStoppedRun}, [](RecordingExecutor& e) { e.perCharacter = 5ms; });
        rig.worker->Queue(Text(QString(400, QLatin1Char('a'))));
        rig.worker->Queue(Enter());
        QVERIFY(rig.executor.WaitInBatch());
        QTRY_VERIFY(!rig.executor.Typed().isEmpty());
        rig.worker->Queue(Text(QStringLiteral("jamais")));
        QElapsedTimer timer;
        timer.start();
        rig.worker->StopAndRestore();
        QVERIFY(timer.elapsed() < 1000);
        // When it returns the batch has ended and the executor restored, in that order.
        const QStringList log = rig.executor.CallLog();
        QVERIFY2(log.indexOf(QStringLiteral("restore")) > log.indexOf(QStringLiteral("batch end")),
                 qPrintable(log.join(u',')));
        QVERIFY(log.indexOf(QStringLiteral("batch end")) >= 0);
        const QString typed = rig.executor.Typed();
        QVERIFY(typed.size() < 400);
        QVERIFY(!typed.contains(QLatin1Char('\n')));
        QTest::qWait(100);
        if (reportStoppedRun) {
            QCOMPARE(rig.reports.size(), 1);
            QCOMPARE(rig.reports[0].problem, TypingEnd::Interrupted);
            QCOMPARE(rig.reports[0].queuedCharacters, 400);
            QCOMPARE(rig.reports[0].typedCharacters, typed.size());
        } else {
            QCOMPARE(rig.reports.size(), 0);
        }
        // The stop is over: what is queued next is typed, and reported alone.
        rig.worker->Queue(Text(QStringLiteral("ok")));
        QTRY_COMPARE(rig.reports.size(), reportStoppedRun ? 2 : 1);
        QCOMPARE(rig.reports.last().problem, TypingEnd::Completed);
        QCOMPARE(rig.reports.last().queuedCharacters, 2);
        QVERIFY(!rig.executor.Typed().contains(QStringLiteral("jamais")));
        QVERIFY(rig.executor.Typed().endsWith(QStringLiteral("ok")));
    }

    void stopWhileIdleRestoresAtOnce()
    {
        Rig rig;
        rig.worker->Queue(Text(QStringLiteral("x")));
        QTRY_COMPARE(rig.reports.size(), 1);
        rig.worker->StopAndRestore();
        QVERIFY(rig.executor.CallLog().contains(QStringLiteral("restore")));
    }

    void stopIsBoundedWhenTheBatchWillNotEnd()
    {
        Rig rig({.stopWait = 200ms}, [](RecordingExecutor& e) {
            e.perCharacter = 20ms;
            e.ignoreAbort = true;
        });
        rig.worker->Queue(Text(QString(50, QLatin1Char('b'))));
        QVERIFY(rig.executor.WaitInBatch());
        QElapsedTimer timer;
        timer.start();
        rig.worker->StopAndRestore();
        const qint64 waited = timer.elapsed();
        QVERIFY2(waited >= 150 && waited < 800, qPrintable(QString::number(waited)));
        QVERIFY(!rig.executor.CallLog().contains(QStringLiteral("restore")));
        // The restore still comes once the batch ends.
        QTRY_VERIFY_WITH_TIMEOUT(rig.executor.CallLog().contains(QStringLiteral("restore")), 3000);
    }

    void destructorEndsABatchUnderWayAndFinishesOnce()
    {
        auto rig = std::make_unique<Rig>(TypingWorkerOptions {}, [](RecordingExecutor& e) { e.perCharacter = 5ms; });
        rig->worker->Queue(Text(QString(2000, QLatin1Char('c'))));
        rig->worker->Queue(Enter());
        QVERIFY(rig->executor.WaitInBatch());
        QTRY_VERIFY(!rig->executor.Typed().isEmpty());
        QElapsedTimer timer;
        timer.start();
        rig->worker.reset();
        QVERIFY(timer.elapsed() < 1000);
        const QStringList log = rig->executor.CallLog();
        QCOMPARE(log.count(QStringLiteral("finish")), 1);
        QCOMPARE(log.last(), QStringLiteral("finish"));
        QCOMPARE(log.count(QStringLiteral("batch")), 1);
        QVERIFY(!rig->executor.Typed().contains(QLatin1Char('\n')));
        // Nothing is reported once the worker is gone.
        QTest::qWait(50);
        QCOMPARE(rig->reports.size(), 0);
    }

    void destructorWhileABatchIsHeldAtItsStart()
    {
        auto rig = std::make_unique<Rig>();
        rig->executor.HoldNextBatch();
        rig->worker->Queue(Text(QStringLiteral("x")));
        QVERIFY(rig->executor.WaitInBatch());
        rig->worker.reset(); // the abort releases the held batch
        QCOMPARE(rig->executor.CallLog().last(), QStringLiteral("finish"));
    }

    void aBatchRefusedBeforeTypingIsCountedAsLeftOut()
    {
        Rig rig({}, [](RecordingExecutor& e) { e.prepareProblem = TypingEnd::TurnNotGiven; });
        rig.worker->Queue(Text(QStringLiteral("refusé")));
        rig.worker->Queue(Enter());
        QTRY_COMPARE(rig.reports.size(), 1);
        QCOMPARE(rig.reports[0].problem, TypingEnd::TurnNotGiven);
        QCOMPARE(rig.reports[0].typedCharacters, 0);
        QCOMPARE(rig.reports[0].queuedCharacters, 6);
        QCOMPARE(rig.executor.Batches().size(), 0);
        // The turn is given back all the same.
        QVERIFY(rig.executor.CallLog().contains(QStringLiteral("after")));
    }

    void aFailedPassTakesItsRestUpToItsEnter_data()
    {
        QTest::addColumn<bool>("endsPass");
        QTest::newRow("the executor ends the pass") << true;
        QTest::newRow("the executor goes on") << false;
    }
    void aFailedPassTakesItsRestUpToItsEnter()
    {
        QFETCH(bool, endsPass);
        Rig rig({.enterWait = 0ms}, [&](RecordingExecutor& e) { e.endsPassOnProblem = endsPass; });
        rig.executor.HoldNextBatch();
        rig.executor.FailNextBatch();
        rig.worker->Queue(Text(QStringLiteral("un")));
        QVERIFY(rig.executor.WaitInBatch());
        // The rest of the pass, queued while it types; its Enter comes later.
        rig.worker->Queue(Text(QStringLiteral("fin")));
        rig.executor.Release();
        QTRY_COMPARE(rig.reports.size(), 1);
        if (endsPass) {
            // Its rest is counted as left out, its Enter is dropped, and the
            // next pass is typed into whatever has the focus then.
            QCOMPARE(rig.reports[0].problem, TypingEnd::FocusMoved);
            QCOMPARE(rig.reports[0].typedCharacters, 2);
            QCOMPARE(rig.reports[0].queuedCharacters, 5);
            rig.worker->Queue(Enter());
            rig.worker->Queue(Text(QStringLiteral("deux")));
            QTRY_COMPARE(rig.reports.size(), 2);
            QCOMPARE(rig.executor.Typed(), QStringLiteral("undeux"));
            QCOMPARE(rig.reports[1].problem, TypingEnd::Completed);
            QCOMPARE(rig.reports[1].queuedCharacters, 4);
        } else {
            // One report for both batches: the first problem, every character.
            QCOMPARE(rig.executor.Typed(), QStringLiteral("unfin"));
            QCOMPARE(rig.reports[0].problem, TypingEnd::FocusMoved);
            QCOMPARE(rig.reports[0].typedCharacters, 5);
            QCOMPARE(rig.reports[0].queuedCharacters, 5);
        }
    }

    void whileIdleIsCalledOnlyWhileSomethingIsHeld()
    {
        Rig rig({.idlePoll = 20ms});
        QTest::qWait(150);
        QCOMPARE(rig.executor.idleCalls.load(), 0);
        rig.executor.holds = true;
        rig.worker->Queue(Text(QStringLiteral("x"))); // wakes the worker, which sees the hold
        QTRY_VERIFY(rig.executor.idleCalls.load() >= 3);
    }

    void waitForMoreSeesJobsQueuedDuringABatch()
    {
        Rig rig;
        rig.executor.HoldNextBatch();
        rig.worker->Queue(Text(QStringLiteral("x")));
        QVERIFY(rig.executor.WaitInBatch());
        QVERIFY(!rig.worker->WaitForMore(50ms));
        QVERIFY(!rig.worker->HasQueued());
        std::thread later([&] {
            std::this_thread::sleep_for(30ms);
            rig.worker->Queue(Enter());
        });
        QVERIFY(rig.worker->WaitForMore(2s));
        QVERIFY(rig.worker->HasQueued());
        later.join();
        rig.executor.Release();
        QTRY_COMPARE(rig.executor.Batches().size(), 2);
    }

    void aDesktopThatCannotTypeEndsAtOnce()
    {
        Rig rig({}, [](RecordingExecutor& e) { e.startable = false; });
        QVERIFY(rig.worker->WaitStarted(2s));
        QTRY_COMPARE(rig.executor.CallLog(), (QStringList {QStringLiteral("start"), QStringLiteral("finish")}));
        QElapsedTimer timer;
        timer.start();
        rig.worker->StopAndRestore();
        QVERIFY(timer.elapsed() < 100);
    }

    void aWorkerNeverStartedStopsAtOnce()
    {
        RecordingExecutor executor;
        TypingWorker<Job> worker(executor);
        executor.worker = &worker;
        QElapsedTimer timer;
        timer.start();
        worker.StopAndRestore();
        QVERIFY(timer.elapsed() < 100);
        QCOMPARE(executor.CallLog(), QStringList());
    }
};

QTEST_GUILESS_MAIN(TypingWorkerTest)
#include "TypingWorkerTest.moc"

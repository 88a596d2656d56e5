// The typing thread that every typist shares: it owns the queue of jobs (texts
// and Enters), the thread, the stop flags, the idle reports and the bounded
// StopAndRestore, and takes everything queued at once as one batch. What it
// does not know (keys, windows, keymaps, desktops) is the executor's: the
// typist's own part, which types one batch, gets and gives back its turn, and
// puts back what typing holds between batches.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/IdleReports.hpp"
#include "platform/KeystrokeSynthesizer.hpp"

namespace glypher::shell {

// What one desktop's typist does on the typing thread. Every call comes from
// there, one at a time; the worker's own calls (Aborted(), WaitForMore(),
// HasQueued()) may be made from inside them.
template <class Job> class TypingExecutor {
public:
    using Jobs = std::vector<Job>;
    virtual ~TypingExecutor() = default;

    // Whether the job is an Enter, and how many characters a text counts
    // (an Enter counts none).
    virtual bool IsEnter(const Job& job) const = 0;
    virtual long long Characters(const Job& job) const = 0;

    // Once, before anything else: false when this desktop cannot type at
    // all (the thread then ends at once).
    virtual bool Start() { return true; }
    // With work queued, before the batch is taken: what must be had before
    // any key (a turn, the user's keys up). Jobs queued meanwhile join the
    // batch. A problem: the batch is not typed, all of it counted as left out.
    virtual TypingEnd Prepare() { return TypingEnd::Completed; }
    // Types one batch (it may be empty: a stop took what was queued).
    virtual TypingReport TypeBatch(const Jobs& jobs) = 0;
    // After every batch, typed or not: the turn taken in Prepare given back.
    virtual void AfterBatch() {}
    // Whether a batch that ended so stops its pass: what is queued then is
    // dropped (counted as left out), and so is every job after it up to and
    // including the next Enter, which would send a cut-off line.
    virtual bool EndsPass(const TypingReport&) const { return false; }

    // Whether typing holds something between batches that others may be
    // waiting for (keys kept bound): then, while the queue is empty,
    // WhileIdle() is called every `idlePoll`.
    virtual bool HoldsBetweenBatches() const { return false; }
    virtual void WhileIdle() {}
    // For StopAndRestore, after the batch under way: puts back what typing
    // holds between batches and forgets what it carries from one to the next.
    virtual void Restore() {}
    // When the thread ends (the typist goes): everything put back for good.
    virtual void Finish() {}
};

struct TypingWorkerOptions {
    // A text and the Enter queued right after it go in one batch, so that no
    // other typist's turn comes between them: how long a batch that ends in a
    // text waits for that Enter. 0: it is taken at once.
    std::chrono::milliseconds enterWait {50};
    // How long StopAndRestore waits for the key under way and Restore().
    std::chrono::milliseconds stopWait {2000};
    // See TypingExecutor::HoldsBetweenBatches.
    std::chrono::milliseconds idlePoll {100};
    // Whether the run that StopAndRestore stopped is reported (as Interrupted)
    // when it ends; otherwise it is forgotten with the queue.
    bool reportStoppedRun = true;
};

template <class Job> class TypingWorker {
public:
    using Executor = TypingExecutor<Job>;

    // `executor` outlives this worker (a typist declares its worker last).
    explicit TypingWorker(Executor& executor, TypingWorkerOptions options = {})
        : executor_(executor)
        , options_(options)
    {
    }
    // Drops what is queued, stops after the key under way and ends the thread
    // once the executor has finished.
    ~TypingWorker()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            jobs_.clear();
        }
        abort_ = true;
        wake_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }
    TypingWorker(const TypingWorker&) = delete;
    TypingWorker& operator=(const TypingWorker&) = delete;

    // Starts the thread; a typist that cannot type never calls it.
    void Start()
    {
        {
            std::lock_guard lock(mutex_);
            running_ = true;
        }
        thread_ = std::thread([this] { Run(); });
    }
    // Waits up to `wait` for the executor's Start() to have returned.
    bool WaitStarted(std::chrono::milliseconds wait)
    {
        std::unique_lock lock(mutex_);
        return doneWake_.wait_for(lock, wait, [this] { return started_; });
    }

    void Queue(Job job)
    {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        wake_.notify_one();
    }
    // The parts of one text at once: no batch takes some without the others.
    void QueueAll(std::vector<Job> jobs)
    {
        {
            std::lock_guard lock(mutex_);
            jobs_.insert(jobs_.end(), std::make_move_iterator(jobs.begin()), std::make_move_iterator(jobs.end()));
        }
        wake_.notify_one();
    }

    // Called on the thread that made this worker each time the queue has
    // been worked off (after a batch that was not empty).
    void SetIdleHandler(IdleReports::Handler handler) { idleReports_.SetHandler(std::move(handler)); }
    // Lives on the thread that made this worker, as long as it does.
    QObject* Context() const { return idleReports_.Context(); }

    // Drops what is queued, stops the batch under way after its current key
    // and has the executor Restore(); returns when that is done, or after
    // `stopWait`.
    void StopAndRestore()
    {
        std::unique_lock lock(mutex_);
        jobs_.clear();
        abort_ = true;
        restoreRequested_ = true;
        wake_.notify_all();
        doneWake_.wait_for(lock, options_.stopWait, [this] { return !restoreRequested_ || !running_; });
        abort_ = false;
    }

    // For the executor, on the typing thread. Whether it is to stop now
    // (StopAndRestore, the destructor), and the flag itself to hand on.
    bool Aborted() const { return abort_; }
    const std::atomic<bool>& AbortFlag() const { return abort_; }
    // Waits up to `wait` for more jobs to be queued (or the worker to end);
    // true when there are.
    bool WaitForMore(std::chrono::milliseconds wait)
    {
        std::unique_lock lock(mutex_);
        return wake_.wait_for(lock, wait, [this] { return !jobs_.empty() || stopping_; });
    }
    bool HasQueued()
    {
        std::lock_guard lock(mutex_);
        return !jobs_.empty();
    }

private:
    void Run()
    {
        const bool usable = executor_.Start();
        {
            std::lock_guard lock(mutex_);
            started_ = true;
        }
        doneWake_.notify_all();
        TypingReport pending; // what the batches since the last idle report did
        while (usable && NextBatchDue(pending)) {
            const std::vector<Job> batch = TakeBatch();
            const TypingReport report = TypeOrRefuse(batch);
            Add(pending, report);
            if (BatchEnded(batch, report, pending) && !batch.empty()) {
                idleReports_.Post(pending);
                pending = {};
            }
        }
        executor_.Finish();
        {
            std::lock_guard lock(mutex_);
            running_ = false;
            restoreRequested_ = false;
        }
        doneWake_.notify_all();
    }

    // Waits for work, doing the restores asked for meanwhile; false when the
    // worker ends.
    bool NextBatchDue(TypingReport& pending)
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            const auto due = [this] { return stopping_ || restoreRequested_ || !jobs_.empty(); };
            while (!due()) {
                if (!executor_.HoldsBetweenBatches()) {
                    wake_.wait(lock, due);
                } else if (!wake_.wait_for(lock, options_.idlePoll, due)) {
                    lock.unlock();
                    executor_.WhileIdle();
                    lock.lock();
                }
            }
            if (stopping_)
                return false;
            if (restoreRequested_) {
                lock.unlock();
                executor_.Restore();
                lock.lock();
                restoreRequested_ = false;
                dropToEnter_ = false; // dropped with the rest
                jobs_.clear();
                pending = {};
                doneWake_.notify_all();
                continue;
            }
            // What is left of a pass that went wrong goes nowhere, its Enter
            // above all; its report has gone out already.
            while (dropToEnter_ && !jobs_.empty()) {
                dropToEnter_ = !executor_.IsEnter(jobs_.front());
                jobs_.pop_front();
            }
            if (!jobs_.empty())
                return true;
        }
    }

    // Everything queued once the executor is prepared (and, after a text,
    // its Enter) goes in one batch.
    std::vector<Job> TakeBatch()
    {
        prepared_ = executor_.Prepare();
        std::unique_lock lock(mutex_);
        const auto lastIsEnter = [this] { return executor_.IsEnter(jobs_.back()); };
        if (options_.enterWait.count() > 0 && !jobs_.empty() && !lastIsEnter())
            wake_.wait_for(lock, options_.enterWait,
                           [&] { return stopping_ || restoreRequested_ || jobs_.empty() || lastIsEnter(); });
        std::vector<Job> batch(std::make_move_iterator(jobs_.begin()), std::make_move_iterator(jobs_.end()));
        jobs_.clear();
        return batch;
    }

    TypingReport TypeOrRefuse(const std::vector<Job>& batch)
    {
        TypingReport report;
        if (prepared_ == TypingEnd::Completed) {
            report = executor_.TypeBatch(batch);
        } else {
            report.problem = prepared_;
            report.queuedCharacters = Characters(batch.begin(), batch.end());
        }
        executor_.AfterBatch();
        return report;
    }

    static void Add(TypingReport& pending, const TypingReport& report)
    {
        if (pending.problem == TypingEnd::Completed)
            pending.problem = report.problem;
        pending.typedCharacters += report.typedCharacters;
        pending.queuedCharacters += report.queuedCharacters;
    }

    // Drops the rest of a pass that went wrong; true when the queue is worked
    // off and an idle report is due.
    bool BatchEnded(const std::vector<Job>& batch, const TypingReport& report, TypingReport& pending)
    {
        std::lock_guard lock(mutex_);
        if (executor_.EndsPass(report)) {
            // Nothing more of this pass is typed: not into the window that
            // has the focus now, which the user did not mean.
            pending.queuedCharacters += Characters(jobs_.begin(), jobs_.end());
            const bool passLeftOpen = !batch.empty() && !executor_.IsEnter(batch.back());
            dropToEnter_ = jobs_.empty() ? passLeftOpen : !executor_.IsEnter(jobs_.back());
            jobs_.clear();
        }
        return jobs_.empty() && !stopping_ && (options_.reportStoppedRun || !restoreRequested_);
    }

    template <class It> long long Characters(It begin, It end) const
    {
        long long count = 0;
        for (It it = begin; it != end; ++it)
            count += executor_.Characters(*it);
        return count;
    }

    Executor& executor_;
    const TypingWorkerOptions options_;

    std::mutex mutex_;
    std::condition_variable wake_; // work queued, a stop
    std::condition_variable doneWake_; // started, restored, ended
    std::deque<Job> jobs_;
    bool stopping_ = false;
    bool restoreRequested_ = false; // StopAndRestore() waits for it to clear
    bool dropToEnter_ = false; // a pass went wrong: the jobs up to its Enter are dropped
    bool started_ = false;
    bool running_ = false;
    std::atomic<bool> abort_ {false};

    TypingEnd prepared_ = TypingEnd::Completed; // the typing thread's own
    IdleReports idleReports_; // to the thread that made this worker
    std::thread thread_;
};

// A typist whose work runs on a TypingWorker: the calls of the seam that only
// hand on to the worker, written once. The worker stays the typist's own
// member, declared last, so that its thread ends before anything its executor
// uses is gone.
template <class Job> class WorkerTypist : public KeystrokeSynthesizer {
public:
    void SetIdleHandler(IdleReports::Handler handler) final { Worker().SetIdleHandler(std::move(handler)); }
    // The batch under way stops after its current key, then the executor's
    // Restore() puts back what typing held.
    void StopAndRestore() final { Worker().StopAndRestore(); }

protected:
    virtual TypingWorker<Job>& Worker() = 0;
};

} // namespace glypher::shell

// Carries a typist's idle reports from its typing thread to the thread that
// made the typist (the window's), where the handler runs. The handler is
// looked up on delivery, not when the report is posted: one replaced or
// cleared meanwhile (its owner gone) is not called, and reports still on
// their way when this object goes are dropped. Thread-safe.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/KeystrokeSynthesizer.hpp"

namespace glypher::shell {

class IdleReports {
public:
    using Handler = std::function<void(const TypingReport& report)>;

    void SetHandler(Handler handler)
    {
        std::lock_guard lock(mutex_);
        handler_ = std::move(handler);
    }

    void Post(const TypingReport& report)
    {
        QMetaObject::invokeMethod(
            context_.get(),
            [this, report] {
                Handler handler;
                {
                    std::lock_guard lock(mutex_);
                    handler = handler_;
                }
                if (handler)
                    handler(report);
            },
            Qt::QueuedConnection);
    }

    // Lives on the thread that made this object, as long as it does.
    QObject* Context() const { return context_.get(); }

private:
    std::mutex mutex_;
    Handler handler_;
    std::unique_ptr<QObject> context_ = std::make_unique<QObject>();
};

} // namespace glypher::shell

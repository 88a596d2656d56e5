// A process launcher for tests: records each program and argument list; can refuse.
#pragma once

#include <QList>
#include <QStringList>

#include "platform/ProcessLauncher.hpp"

namespace glypher::shell {

class RecordingProcessLauncher final : public ProcessLauncher {
public:
    struct Start {
        QString program;
        QStringList arguments;
    };

    bool StartDetached(const QString& program, const QStringList& arguments) override
    {
        starts.append({program, arguments});
        return !refuse;
    }

    QList<Start> starts;
    bool refuse = false;
};

} // namespace glypher::shell

// Starts another program as a process of its own, from an argument list
// (never through a shell), without waiting for it.
#pragma once

#include <QString>
#include <QStringList>

namespace glypher::shell {

class ProcessLauncher {
public:
    virtual ~ProcessLauncher() = default;
    // False when the program could not be started.
    virtual bool StartDetached(const QString& program, const QStringList& arguments) = 0;
};

} // namespace glypher::shell

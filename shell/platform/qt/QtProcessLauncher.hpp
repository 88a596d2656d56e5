// Starts programs detached through QProcess: an argument list, no shell.
#pragma once

#include "platform/ProcessLauncher.hpp"

namespace glypher::shell {

class QtProcessLauncher final : public ProcessLauncher {
public:
    bool StartDetached(const QString& program, const QStringList& arguments) override;
};

} // namespace glypher::shell

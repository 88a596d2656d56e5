// ProcessLauncher on Windows: a program given by name starts through QProcess
// (an argument list, no shell); with no program, the one argument, a web
// address (http or https only), goes to the system's URL handler
// (ShellExecuteW, which opens the default browser; no command line is built).
#pragma once

#include "platform/ProcessLauncher.hpp"
#include "platform/qt/QtProcessLauncher.hpp"

namespace glypher::shell::windows {

class WindowsProcessLauncher final : public ProcessLauncher {
public:
    bool StartDetached(const QString& program, const QStringList& arguments) override;

private:
    QtProcessLauncher programs_;
};

} // namespace glypher::shell::windows

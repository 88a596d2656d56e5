// Starts programs detached through QProcess: an argument list, no shell. The
// programs get this process's environment, less the variables named at
// construction: settings the tool made for its own windows (its Qt platform),
// which a browser must not inherit.
#pragma once

#include <QStringList>

#include "platform/ProcessLauncher.hpp"

namespace glypher::shell {

class QtProcessLauncher final : public ProcessLauncher {
public:
    explicit QtProcessLauncher(QStringList withheld = {}) : withheld_(std::move(withheld)) {}

    bool StartDetached(const QString& program, const QStringList& arguments) override;

private:
    QStringList withheld_;
};

} // namespace glypher::shell

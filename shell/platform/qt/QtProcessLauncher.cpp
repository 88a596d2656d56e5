/*
 * Hands a program and its arguments to a detached QProcess, whose environment is this process's
 * own with the names in withheld_ taken out.
 */
#include "platform/qt/QtProcessLauncher.hpp"

#include <QProcess>
#include <QProcessEnvironment>

namespace glypher::shell {

bool QtProcessLauncher::StartDetached(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // With nothing withheld, the child simply inherits the environment.
    if (!withheld_.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString& name : withheld_)
            environment.remove(name);
        process.setProcessEnvironment(environment);
    }
    return process.startDetached();
}

} // namespace glypher::shell

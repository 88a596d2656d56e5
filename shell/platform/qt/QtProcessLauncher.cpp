#include "platform/qt/QtProcessLauncher.hpp"

#include <QProcess>

namespace glypher::shell {

bool QtProcessLauncher::StartDetached(const QString& program, const QStringList& arguments)
{
    return QProcess::startDetached(program, arguments);
}

} // namespace glypher::shell

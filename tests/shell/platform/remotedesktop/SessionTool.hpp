// What the remote-desktop tests ask of programs and of their test desktop's
// session tool (tests/sessions/session-tool.sh), the event loop running
// meanwhile: this process serves the clipboard, which those programs may read.
#pragma once

#include <QProcess>
#include <QTest>
#include <optional>

namespace glypher::shell::test {

// Runs a program to its end. Its output; none when it failed or took over `wait` ms.
inline std::optional<QByteArray> Run(const QString& program, const QStringList& arguments, int wait = 20000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForStarted(wait))
        return std::nullopt;
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, wait)) {
        process.kill();
        process.waitForFinished(wait);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

// The session tool's output, trimmed.
inline QByteArray SessionTool(const QStringList& arguments)
{
    return Run(qEnvironmentVariable("GLYPHER_SESSION_TOOL"), arguments).value_or(QByteArray()).trimmed();
}

inline bool SessionToolDoes(const QStringList& arguments)
{
    return Run(qEnvironmentVariable("GLYPHER_SESSION_TOOL"), arguments).has_value();
}

} // namespace glypher::shell::test

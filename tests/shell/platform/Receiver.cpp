/*
 * Runs a program that takes typed text and reports the lines it received. Lines come from a
 * caller's function, from the window's title or from a file, tried in that order and read afresh
 * at each call. Start launches the program, and WaitReady then reads the window's id from its
 * output. In line-per-run mode the program ends after each line and is started again from the
 * event loop, which must therefore keep running.
 */
#include "Receiver.hpp"

#include <QFile>
#include <QTest>
#include <QTimer>
#include <QUrl>

namespace glypher::shell::test {

Receiver::Receiver(QByteArray name, QString title, QString path, ShownTitle shownTitle)
    : name_(std::move(name)), title_(std::move(title)), path_(std::move(path)), shownTitle_(std::move(shownTitle))
{
}

// Has no process of its own: Lines asks the given function and Running is true at once.
Receiver::Receiver(QByteArray name, std::function<QList<QByteArray>()> lines)
    : name_(std::move(name)), title_(QString::fromLatin1(name_)), recorded_(std::move(lines))
{
}

Receiver::~Receiver()
{
    // Disconnected before the kill, since a run that ends normally just then would otherwise queue
    // another start during destruction.
    QObject::disconnect(&process_, &QProcess::finished, nullptr, nullptr);
    process_.kill();
    process_.waitForFinished(5000);
}

bool Receiver::Start(const QString& program, const QStringList& arguments, const QMap<QString, QString>& environment,
                     bool linePerRun, std::function<bool(const QString&)> windowShown)
{
    if (!environment.isEmpty()) {
        QProcessEnvironment added = QProcessEnvironment::systemEnvironment();
        for (auto it = environment.begin(); it != environment.end(); ++it)
            added.insert(it.key(), it.value());
        process_.setProcessEnvironment(added);
    }
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program_ = program;
    arguments_ = arguments;
    linePerRun_ = linePerRun;
    windowShown_ = std::move(windowShown);
    if (linePerRun)
        QObject::connect(&process_, &QProcess::finished, &process_, [this](int code, QProcess::ExitStatus status) {
            // Only a clean exit starts the next run; after a crash or an error code the program
            // stays down and Running gives up after its wait. The zero timer lets QProcess finish
            // its own handling of the exit first, and is dropped if the process object goes away.
            if (status == QProcess::NormalExit && code == 0)
                QTimer::singleShot(0, &process_, [this] { StartOnce(); });
        });
    StartOnce();
    return process_.waitForStarted(20000);
}

void Receiver::StartOnce()
{
    // Appending keeps the lines of earlier runs. With its output sent to the file, the process has
    // nothing for WaitReady to read.
    if (linePerRun_)
        process_.setStandardOutputFile(path_, QIODevice::Append);
    process_.start(program_, arguments_);
}

bool Receiver::WaitReady(int milliseconds)
{
    if (!process_.canReadLine() && !process_.waitForReadyRead(milliseconds))
        return false;
    const QByteArray ready = process_.readLine().trimmed();
    if (!ready.startsWith("ready "))
        return false;
    // The id is decimal: "ready 4194311" gives window 4194311.
    window_ = static_cast<WId>(ready.mid(6).toULongLong());
    return true;
}

QList<QByteArray> Receiver::Lines() const
{
    if (recorded_)
        return recorded_();
    if (shownTitle_)
        return LinesFromTitle();
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = file.readAll().split('\n');
    // "a\nb\n" splits into "a", "b" and an empty piece, which goes. An empty file gives no lines,
    // and a line still without its newline is left out until it is complete.
    lines.removeLast(); // after the last "\n"
    return lines;
}

bool Receiver::Running() const
{
    if (recorded_)
        return true;
    if (!linePerRun_)
        return process_.state() == QProcess::Running;
    // Between two runs the process is down for a moment, so this waits, handling events so that
    // the queued restart can happen.
    return QTest::qWaitFor([&] { return process_.state() == QProcess::Running && (!windowShown_ || windowShown_(title_)); },
                           20000);
}

QList<QByteArray> Receiver::LinesFromTitle() const
{
    const QString shown = shownTitle_(title_);
    const QString prefix = title_ + QStringLiteral(" line ");
    if (shown.startsWith(prefix)) {
        const QString rest = shown.mid(prefix.size());
        const qsizetype space = rest.indexOf(QLatin1Char(' '));
        bool number = false;
        const int line = rest.left(space).toInt(&number);
        if (space > 0 && number)
            titleLines_[line] = QUrl::fromPercentEncoding(rest.mid(space + 1).toLatin1()).toUtf8();
    }
    // Lines the title showed too briefly to be seen are empty ones here.
    QList<QByteArray> lines;
    const int count = titleLines_.empty() ? 0 : titleLines_.rbegin()->first;
    for (int line = 1; line <= count; ++line)
        lines << (titleLines_.count(line) != 0 ? titleLines_.at(line) : QByteArray());
    return lines;
}

} // namespace glypher::shell::test

// A receiving program the typing tests type into, and the lines it has
// written: to a file (each Enter appends the field's text and "\n"), or, for
// a browser's page, into its window's title ("TITLE line N TEXT", TEXT
// URI-encoded), read through `shownTitle` and kept as they come. A program
// that writes one line and ends (a dialog's field, which prints its text on
// Enter) is started again after each line, its output added to the same file.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>

namespace glypher::shell::test {

class Receiver {
public:
    using ShownTitle = std::function<QString(const QString& title)>;
    Receiver(QByteArray name, QString title, QString path, ShownTitle shownTitle = {});
    // No program: the lines come from `lines` (a recording fake's).
    Receiver(QByteArray name, std::function<QList<QByteArray>()> lines);
    ~Receiver();
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;

    // Starts the program with these variables added to the caller's
    // environment. With `linePerRun`, it is started again each time it ends
    // well, and `windowShown` tells whether its window is on the screen.
    bool Start(const QString& program, const QStringList& arguments, const QMap<QString, QString>& environment = {},
               bool linePerRun = false, std::function<bool(const QString& title)> windowShown = {});
    QList<QByteArray> Lines() const;
    // Up, and (started again after its line) its window on the screen.
    bool Running() const;

    const QByteArray& Name() const { return name_; }
    const QString& Title() const { return title_; }
    QProcess& Process() { return process_; }
    qint64 Pid() const { return process_.processId(); }
    // The window, where the program tells it ("ready <window id>").
    WId Window() const { return window_; }
    void SetWindow(WId window) { window_ = window; }
    // Reads the program's "ready <window id>" line; false when it does not come.
    bool WaitReady(int milliseconds);

private:
    void StartOnce();
    QList<QByteArray> LinesFromTitle() const;

    QByteArray name_;
    QString title_;
    QString path_;
    ShownTitle shownTitle_;
    std::function<QList<QByteArray>()> recorded_;
    mutable std::map<int, QByteArray> titleLines_;
    QProcess process_;
    bool linePerRun_ = false;
    std::function<bool(const QString&)> windowShown_;
    QString program_;
    QStringList arguments_;
    WId window_ = 0;
};

} // namespace glypher::shell::test

// A stand-in chat window for the injection tests: one text field with the
// focus; each Enter appends the field's exact text as UTF-8, then "\n", to the
// file named by the first argument, and empties the field. Prints
// "ready <window id>" on stdout once its window is shown and active.
// A second argument N makes it a slow client: N microseconds of work per key
// event, as a heavy chat window might spend (benchmark only).
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QKeyEvent>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <thread>

namespace {

class SlowKeys final : public QObject {
public:
    explicit SlowKeys(long microseconds) : delay_(microseconds) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
            std::this_thread::sleep_for(std::chrono::microseconds(delay_));
        return false;
    }

private:
    long delay_;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    QFile output(QString::fromLocal8Bit(argv[1]));
    if (!output.open(QIODevice::WriteOnly | QIODevice::Append))
        return 3;
    SlowKeys slow(argc > 2 ? std::atol(argv[2]) : 0);
    if (argc > 2)
        app.installEventFilter(&slow);
    QLineEdit field;
    field.setObjectName(QStringLiteral("ReceiverField"));
    field.setWindowTitle(QStringLiteral("receiver"));
    field.resize(600, 40);
    QObject::connect(&field, &QLineEdit::returnPressed, [&] {
        output.write(field.text().toUtf8() + '\n');
        output.flush();
        field.clear();
    });
    field.show();
    field.activateWindow();
    field.raise();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (field.isActiveWindow() && field.hasFocus()) {
            std::printf("ready %llu\n", static_cast<unsigned long long>(field.winId()));
            std::fflush(stdout);
            poll.stop();
        }
    });
    poll.start(20);
    return app.exec();
}

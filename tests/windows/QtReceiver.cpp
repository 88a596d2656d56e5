// glypher-qt-receiver OUTFILE TITLE [ANY]: a Qt line edit in a window of its own,
// standing for a Qt chat client's input line. Each Enter appends the line, in
// UTF-8, to OUTFILE and empties the field. FreeType renders its text, as in
// the tool (Qt's GDI engine crashed under Wine on mixed texts).
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    char platform[] = "-platform";
    char engine[] = "windows:fontengine=freetype";
    char* qtArgv[] = {argv[0], platform, engine, nullptr};
    int qtArgc = 3;
    QApplication app(qtArgc, qtArgv);
    const QString outFile = QString::fromLocal8Bit(argv[1]);
    QWidget window;
    window.setWindowTitle(QString::fromLocal8Bit(argv[2]));
    auto* field = new QLineEdit(&window);
    field->setMaxLength(1 << 20);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(field);
    QObject::connect(field, &QLineEdit::returnPressed, field, [field, outFile] {
        QFile file(outFile);
        if (file.open(QIODevice::Append))
            file.write(field->text().toUtf8() + '\n');
        field->clear();
    });
    window.setGeometry(40, 160, 420, 60);
    window.show();
    window.activateWindow();
    field->setFocus();
    return QApplication::exec();
}

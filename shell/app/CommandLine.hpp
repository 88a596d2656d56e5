// glypher's command line: --help and --version answer and end the process,
// before any display is opened (they work from a text console); Qt's own
// options (-style, -platform, ...) are Qt's, which takes them out of the
// arguments when the application starts; anything else is an error.
#pragma once

#include <QCommandLineParser>

class QCoreApplication;

namespace glypher::shell {

class CommandLine {
public:
    // --help or --version among the arguments: prints the answer and ends
    // the process. Needs no application object.
    void AnswerHelpOrVersion(int& argc, char** argv);

    // After QApplication has taken its own options: answers --help-all
    // (with Qt's options for windows); whatever else is left must be
    // nothing, or one line on standard error ends the process.
    void RefuseTheRest(const QCoreApplication& application);

private:
    QCommandLineParser parser_;
};

} // namespace glypher::shell

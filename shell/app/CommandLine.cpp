#include "app/CommandLine.hpp"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

#include "language/UserLanguage.hpp"
#include "windows/Messages.hpp"

namespace glypher::shell {

namespace {

// The options' descriptions are translated as they are added: only once the
// translations are in.
void AddOptions(QCommandLineParser& parser)
{
    // One dash or two, as Qt's own options are written (-style, -platform):
    // "-reverse" is then one unknown word, not -r -e -v (--version).
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addHelpOption();
    parser.addVersionOption();
    parser.setApplicationDescription(DescribeProgram());
}

} // namespace

void CommandLine::AnswerHelpOrVersion(int& argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // Unknown words (Qt's options) do not matter here: only whether help or
    // the version is asked for.
    QCommandLineParser probe;
    AddOptions(probe);
    (void)probe.parse(arguments);
    // --help-all lists Qt's options for windows (-platform, -style), which
    // only a QApplication knows: RefuseTheRest answers it, on the display.
    if (!probe.isSet(QStringLiteral("help")) && !probe.isSet(QStringLiteral("version")))
        return;
    // A core application, which needs no display: for the program's name and
    // version, and for the texts in the user's language.
    QCoreApplication core(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("glypher"));
    QCoreApplication::setApplicationVersion(QStringLiteral(GLYPHER_VERSION));
    InstallTranslations(core, UserLanguageOfProcess());
    AddOptions(parser_);
    (void)parser_.parse(arguments);
    if (probe.isSet(QStringLiteral("version")))
        parser_.showVersion();
    parser_.showHelp(EXIT_SUCCESS);
}

void CommandLine::RefuseTheRest(const QCoreApplication& application)
{
    AddOptions(parser_);
    parser_.process(application);
    if (const QStringList rest = parser_.positionalArguments(); !rest.isEmpty()) {
        std::fprintf(stderr, "%s\n", DescribeUnexpectedArgument(rest.first()).toLocal8Bit().constData());
        std::exit(EXIT_FAILURE);
    }
}

} // namespace glypher::shell

// Which language the tool speaks, read from the locale variables the way
// gettext reads them, and the translations that make the windows and Qt's
// own texts (a line edit's context menu) speak it. French is the source:
// French locales and the C locale get the texts as written; every other
// locale gets English, the one translation there is.
#pragma once

#include <functional>
#include <string>

class QCoreApplication;

namespace glypher::shell {

enum class UserLanguage { French, English };

// The value of an environment variable, empty when it is unset.
using EnvironmentVariable = std::function<std::string(const char* name)>;

// LC_ALL, else LC_MESSAGES, else LANG names the locale; C and POSIX (an
// empty one too) speak the source and ignore LANGUAGE. Otherwise the first
// language of LANGUAGE's list, then of the locale, that the tool speaks.
UserLanguage PickUserLanguage(const EnvironmentVariable& variable);
UserLanguage UserLanguageOfProcess();

// Installs the tool's translation (built into the program) and Qt's own
// (qtbase_*.qm, from qt6-translations-l10n) into the application. Returns
// false when the tool's translation could not be loaded; Qt's own texts then
// stay as they are, since a window in two languages helps nobody.
bool InstallTranslations(QCoreApplication& application, UserLanguage language);

} // namespace glypher::shell

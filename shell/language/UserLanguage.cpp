#include "language/UserLanguage.hpp"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace glypher::shell {

namespace {

bool IsSourceLocale(std::string_view name)
{
    const std::string_view base = name.substr(0, name.find_first_of(".@"));
    return base.empty() || base == "C" || base == "POSIX";
}

// The language of one entry ("fr_CA.UTF-8", "en", "C"), when the tool speaks it.
std::optional<UserLanguage> SpokenLanguage(std::string_view entry)
{
    if (entry.empty())
        return std::nullopt;
    if (IsSourceLocale(entry))
        return UserLanguage::French;
    const std::string_view language = entry.substr(0, entry.find_first_of("_.@"));
    if (language == "fr")
        return UserLanguage::French;
    if (language == "en")
        return UserLanguage::English;
    return std::nullopt;
}

} // namespace

UserLanguage PickUserLanguage(const EnvironmentVariable& variable)
{
    std::string locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = variable(name);
        if (!locale.empty())
            break;
    }
    if (IsSourceLocale(locale))
        return UserLanguage::French;
    const std::string list = variable("LANGUAGE");
    for (std::string_view rest = list; !rest.empty();) {
        const std::size_t colon = rest.find(':');
        if (const auto spoken = SpokenLanguage(rest.substr(0, colon)))
            return *spoken;
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    return SpokenLanguage(locale).value_or(UserLanguage::English);
}

UserLanguage UserLanguageOfProcess()
{
    return PickUserLanguage([](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value != nullptr ? value : "");
    });
}

bool InstallTranslations(QCoreApplication& application, UserLanguage language)
{
    const QString code = language == UserLanguage::French ? QStringLiteral("fr") : QStringLiteral("en");
    if (language != UserLanguage::French) {
        auto* tool = new QTranslator(&application);
        if (!tool->load(QStringLiteral(":/i18n/glypher_%1.qm").arg(code))) {
            delete tool;
            return false;
        }
        QCoreApplication::installTranslator(tool);
    }
    auto* qt = new QTranslator(&application);
    if (qt->load(QStringLiteral("qtbase_%1").arg(code), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;
    return true;
}

} // namespace glypher::shell

// The language picked from the locale variables: gettext's order (LC_ALL,
// LC_MESSAGES, LANG; LANGUAGE's list first unless the locale is C), French
// for French and C, English for everything without a translation.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "language/UserLanguage.hpp"

using glypher::shell::PickUserLanguage;
using glypher::shell::UserLanguage;

namespace {

// One row of the table. The map holds just the variables the row sets, and `what` is printed only
// when the row fails.
struct Case {
    const char* what;
    std::map<std::string, std::string> environment;
    UserLanguage expected;
};

// Rows that set two variables give them different answers where the order of precedence is at
// stake, so the expected value shows which one won. With LANG=de_DE.UTF-8 and LANGUAGE=de:fr:en,
// "de" has no translation and is passed over, and "fr" is the first entry that has one, hence
// French rather than English.
const Case Cases[] = {
    {"nothing set is the C locale", {}, UserLanguage::French},
    {"C", {{"LANG", "C"}}, UserLanguage::French},
    {"C.UTF-8", {{"LANG", "C.UTF-8"}}, UserLanguage::French},
    {"POSIX", {{"LC_ALL", "POSIX"}}, UserLanguage::French},
    {"French of France", {{"LANG", "fr_FR.UTF-8"}}, UserLanguage::French},
    {"French of Canada, no codeset", {{"LANG", "fr_CA"}}, UserLanguage::French},
    {"French with a modifier", {{"LANG", "fr_BE@euro"}}, UserLanguage::French},
    {"English of the US", {{"LANG", "en_US.UTF-8"}}, UserLanguage::English},
    {"German has no translation", {{"LANG", "de_DE.UTF-8"}}, UserLanguage::English},
    {"a language whose code starts like French", {{"LANG", "fur_IT.UTF-8"}}, UserLanguage::English},
    {"LC_ALL beats LANG", {{"LC_ALL", "en_US.UTF-8"}, {"LANG", "fr_FR.UTF-8"}}, UserLanguage::English},
    {"LC_MESSAGES beats LANG", {{"LC_MESSAGES", "en_GB.UTF-8"}, {"LANG", "fr_FR.UTF-8"}}, UserLanguage::English},
    {"LC_ALL beats LC_MESSAGES", {{"LC_ALL", "fr_FR.UTF-8"}, {"LC_MESSAGES", "en_US.UTF-8"}}, UserLanguage::French},
    {"LC_ALL=C beats a French LANG", {{"LC_ALL", "C"}, {"LANG", "en_US.UTF-8"}}, UserLanguage::French},
    {"an empty LC_ALL counts as unset", {{"LC_ALL", ""}, {"LANG", "en_US.UTF-8"}}, UserLanguage::English},
    {"LANGUAGE is ignored in the C locale", {{"LANG", "C.UTF-8"}, {"LANGUAGE", "en"}}, UserLanguage::French},
    {"LANGUAGE beats the locale", {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "fr"}}, UserLanguage::French},
    {"LANGUAGE's first spoken language", {{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "de:fr:en"}}, UserLanguage::French},
    {"LANGUAGE's empty entries skipped", {{"LANG", "fr_FR.UTF-8"}, {"LANGUAGE", "::en_GB"}}, UserLanguage::English},
    {"LANGUAGE without a spoken one: the locale", {{"LANG", "fr_FR.UTF-8"}, {"LANGUAGE", "de:it"}}, UserLanguage::French},
    {"C inside LANGUAGE is the source", {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "de:C"}}, UserLanguage::French},
};

class UserLanguageTest : public testing::TestWithParam<Case> {};

TEST_P(UserLanguageTest, FollowsTheLocaleVariables)
{
    const Case& c = GetParam();
    // The variables come from the row's map through this lookup, so the test has no need to change
    // its own process environment and rows cannot leak into each other.
    const UserLanguage picked = PickUserLanguage([&](const char* name) {
        const auto found = c.environment.find(name);
        // A variable that is not in the map reads as an empty string, the same value as one set to
        // nothing. That is why the row with an empty LC_ALL must fall through to LANG.
        return found != c.environment.end() ? found->second : std::string();
    });
    EXPECT_EQ(picked, c.expected) << c.what;
}

// Each row becomes a test of its own, so one failing row does not hide the others. The generated
// test names carry only the row's index.
INSTANTIATE_TEST_SUITE_P(Locales, UserLanguageTest, testing::ValuesIn(Cases));

} // namespace

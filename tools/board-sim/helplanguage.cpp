/*
 * Picks the help's language in stages: the first non-empty locale variable may settle on Italian
 * at once; otherwise the entries of the language list are tried in order, then that locale itself,
 * and English is the fallback.
 */
#include "helplanguage.h"

#include <cctype>
#include <string>

namespace {

// "it_IT.UTF-8", "it@euro", "it" -> "it"; "C.UTF-8" -> "C".
std::string languageOf(const std::string &entry)
{
    const std::string::size_type end = entry.find_first_of("_.@");
    return entry.substr(0, end);
}

std::string lower(std::string s)
{
    // The cast matters because tolower is undefined for negative char values other than EOF.
    for (char &c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// 1: English, 0: Italian, -1: neither.
int known(const std::string &entry)
{
    const std::string language = lower(languageOf(entry));
    if (language == "it")
        return 0;
    if (language == "en")
        return 1;
    return -1;
}

} // namespace

bool helpInEnglish(const char *language, const char *lcAll, const char *lcMessages, const char *lang)
{
    std::string locale;
    for (const char *value : {lcAll, lcMessages, lang}) {
        if (value && *value) {
            locale = value;
            break;
        }
    }
    const std::string localeLanguage = languageOf(locale);
    // Decided before the list is read, so a list of "en" under the C locale still gives Italian.
    if (localeLanguage.empty() || localeLanguage == "C" || localeLanguage == "POSIX")
        return false;

    const std::string list = language ? language : "";
    std::string::size_type start = 0;
    while (start <= list.size()) {
        std::string::size_type end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        if (end > start) {
            // Unknown entries are passed over: "fr:it:en" gives Italian.
            if (const int choice = known(list.substr(start, end - start)); choice >= 0)
                return choice == 1;
        }
        // After the last entry start becomes size + 1, which ends the loop.
        start = end + 1;
    }
    if (const int choice = known(locale); choice >= 0)
        return choice == 1;
    return true;
}

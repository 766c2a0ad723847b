#pragma once

// Whether the help is shown in English, from the locale as gettext reads it: the same rule
// as the other programs' (src/base/language.*), in plain C++ since the simulator links no
// Qt. Under C, POSIX or no locale, and under Italian, the help is the program's own
// Italian; any other language gets English. Null stands for a variable that is not set.
bool helpInEnglish(const char *language, const char *lcAll, const char *lcMessages, const char *lang);

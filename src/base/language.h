#pragma once

#include <QString>

class QCoreApplication;

// Which language a program speaks, from the user's locale as gettext reads it.
namespace Language {

enum class Choice {
    Own,     // the program's own Italian texts, and Qt's own English ones: C, POSIX, unset
    Italian, // the program's own texts, with Qt's Italian catalogue for Qt's texts
    English, // the English catalogue, for every language but Italian
};

struct Environment {
    QString language;   // LANGUAGE: a colon list, read only under a locale other than C
    QString lcAll;      // LC_ALL
    QString lcMessages; // LC_MESSAGES
    QString lang;       // LANG
};

// The first of LC_ALL, LC_MESSAGES and LANG that is set names the locale; under C or POSIX
// (or none) the program speaks its own Italian and LANGUAGE is not read, as gettext does.
// Otherwise the first entry of LANGUAGE, then the locale, that is Italian or English
// decides; a user of any other language gets English, which more of them read.
Choice choose(const Environment &env);

// The process's own environment; with none of the four set, the system's locale as LANG.
Environment fromProcess();

// Loads what choose() picks for the process into app (the translators are its children):
// the English catalogue built into the program, or Qt's Italian one from Qt's
// translations folder where it is installed, in place of what an earlier call loaded.
// Returns the choice.
Choice install(QCoreApplication &app);

} // namespace Language

#include "base/language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <optional>

namespace Language {

namespace {

// "it_IT.UTF-8", "it@euro", "it" -> "it"; "C.UTF-8" -> "C".
QString languageOf(const QString &entry)
{
    qsizetype end = 0;
    while (end < entry.size() && entry.at(end) != u'_' && entry.at(end) != u'.' && entry.at(end) != u'@')
        ++end;
    return entry.left(end);
}

std::optional<Choice> known(const QString &entry)
{
    const QString language = languageOf(entry).toLower();
    if (language == u"it")
        return Choice::Italian;
    if (language == u"en")
        return Choice::English;
    return std::nullopt;
}

} // namespace

Choice choose(const Environment &env)
{
    QString locale;
    for (const QString *value : {&env.lcAll, &env.lcMessages, &env.lang}) {
        if (!value->isEmpty()) {
            locale = *value;
            break;
        }
    }
    const QString localeLanguage = languageOf(locale);
    if (localeLanguage.isEmpty() || localeLanguage == u"C" || localeLanguage == u"POSIX")
        return Choice::Own;

    for (const QString &entry : env.language.split(u':', Qt::SkipEmptyParts)) {
        if (const auto choice = known(entry))
            return *choice;
    }
    if (const auto choice = known(locale))
        return *choice;
    return Choice::English;
}

Environment fromProcess()
{
    Environment env{qEnvironmentVariable("LANGUAGE"), qEnvironmentVariable("LC_ALL"),
                    qEnvironmentVariable("LC_MESSAGES"), qEnvironmentVariable("LANG")};
    // Windows users set none of these: there the system's own language stands for LANG.
    // Elsewhere the system's locale comes from these same variables, and with none set it
    // is C.
    if (env.language.isEmpty() && env.lcAll.isEmpty() && env.lcMessages.isEmpty() && env.lang.isEmpty())
        env.lang = QLocale::system().name();
    return env;
}

Choice install(QCoreApplication &app)
{
    // A second call (a test's next locale) replaces what the first one loaded.
    const QString name = QStringLiteral("morvane-language");
    for (QTranslator *earlier : app.findChildren<QTranslator *>(name, Qt::FindDirectChildrenOnly))
        delete earlier;

    const Choice choice = choose(fromProcess());
    auto *translator = new QTranslator(&app);
    translator->setObjectName(name);
    bool loaded = false;
    if (choice == Choice::English)
        loaded = translator->load(QStringLiteral(":/i18n/morvane_en.qm"));
    else if (choice == Choice::Italian)
        // Missing where Qt's translations are not installed (a Recommends of the package, and
        // never in the Windows build): Qt's texts then stay English, ours Italian.
        loaded = translator->load(QStringLiteral("qtbase_it"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (loaded)
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
    return choice;
}

} // namespace Language

// The programs under an Italian, a C and an English locale: the panel's windows and boxes
// in this process, morvane-ctl and the panel's usage as processes of their own.
#include "about/aboutlines.h"
#include "app/qtmessageboxes.h"
#include "base/appinfo.h"
#include "base/language.h"
#include "support/testapp.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

namespace {

// Reads the literals as UTF-8, which accented captions such as "Proprietà porta di comunicazione"
// need to compare equal.
QString s(const char *text) { return QString::fromUtf8(text); }

// The caption of a context-menu action, without the shortcut Qt puts after a tab.
QString caption(const QAction *action) { return action->text().section(u'\t', 0, 0); }

// Looks only at visible top-level widgets, so a window that was closed but still exists is not
// found. A non-null result therefore also proves that the menu entry opened its window; null means
// there is none, and callers check for it before use.
QWidget *topLevel(const QString &objectName)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == objectName && w->isVisible())
            return w;
    }
    return nullptr;
}

struct ProgramRun
{
    // Stays -1 when the program did not finish, so a comparison with 0 or 2 fails instead of
    // passing by accident.
    int status = -1;
    QString out;
    QString err;
};

// Runs a program to its end and collects its exit code and both output streams. The locale goes
// into the child's environment alone; the environment of this process is not touched.
ProgramRun runProgram(const char *program, const QString &locale, const QStringList &arguments,
                      const QString &configHome)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LC_ALL outranks LC_MESSAGES, and both outrank LANG. Either one inherited from the machine
    // would override the locale set below.
    env.remove(QStringLiteral("LC_ALL"));
    env.remove(QStringLiteral("LC_MESSAGES"));
    // LANGUAGE is consulted ahead of LANG for message texts, so it gets the same value; a list
    // inherited from the desktop would otherwise win.
    env.insert(QStringLiteral("LANGUAGE"), locale);
    env.insert(QStringLiteral("LANG"), locale);
    // The caller passes a fresh temporary directory, which keeps the user's own configuration out
    // of the run.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    process.setProcessEnvironment(env);
    process.start(QString::fromUtf8(program), arguments);
    ProgramRun result;
    // False after 30 seconds, and also when the program could not be started. Either way the
    // result keeps status -1 and empty texts.
    if (!process.waitForFinished(30000)) {
        process.kill();
        // QProcess complains when it is destroyed with its process still running, so the killed
        // child is waited for before returning.
        process.waitForFinished();
        return result;
    }
    result.status = process.exitCode();
    // A Windows console program ends its lines with CR LF.
    result.out = QString::fromUtf8(process.readAllStandardOutput()).remove(u'\r');
    // Stripped like the other stream, because commandLines() compares it whole against text with
    // bare newlines.
    result.err = QString::fromUtf8(process.readAllStandardError()).remove(u'\r');
    return result;
}

} // namespace

// Each test has a table with one row per locale. The tests that build a panel call useLocale()
// before they create the FakeApp; commandLines() hands the locale to child processes instead.
class TestLocale : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanupTestCase();
    void panel_data();
    void panel();
    void qtTexts_data();
    void qtTexts();
    void realBox_data();
    void realBox();
    void commandLines_data();
    void commandLines();

private:
    void useLocale(const QString &locale);
};

// Switches this process to another locale. Language::install() is given only the application, so
// the environment has to be complete before the call.
void TestLocale::useLocale(const QString &locale)
{
    qunsetenv("LC_ALL");
    qunsetenv("LC_MESSAGES");
    qputenv("LANGUAGE", locale.toUtf8());
    qputenv("LANG", locale.toUtf8());
    Language::install(*qApp);
}

// Qt Test calls this before every data row, so the reset also falls between two rows of one table.
void TestLocale::init()
{
    // Each test sets its own locale; none carries over from the one before.
    useLocale(QStringLiteral("C"));
}

// Called once after the last row: init() resets only ahead of a test, so the last locale used
// would otherwise stay in force.
void TestLocale::cleanupTestCase() { useLocale(QStringLiteral("C")); }

// Values are streamed in the order of the columns and fetched by name. A new column needs a value
// at the same place in both newRow() chains.
void TestLocale::panel_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("portsItem");
    QTest::addColumn<QString>("boxTitle");
    QTest::addColumn<QString>("boxText");
    QTest::addColumn<QString>("disconnected");
    QTest::addColumn<QString>("settingsTitle");
    QTest::addColumn<QString>("cancel");
    QTest::addColumn<QString>("noParity");
    // Equal to portsItem in each row, but checked against the window's title instead of the menu
    // entry.
    QTest::addColumn<QString>("portsTitle");
    QTest::addColumn<QString>("assign");
    // The spaces around the word are part of the value, because the version line is compared as a
    // plain concatenation: version, " del: ", date.
    QTest::addColumn<QString>("dateWord");

    // The program's own Italian, the same under C and under an Italian locale.
    for (const char *locale : {"it_IT.UTF-8", "C"}) {
        QTest::newRow(locale) << s(locale) << s("Opzioni") << s("Porte seriali") << s("Attenzione")
                              << s("Nessuna risposta dal BX24 o dal modulo Bluetooth")
                              << s("STATO COM  1: Disconnesso") << s("Proprietà porta di comunicazione")
                              << s("Annulla") << s("Nessuna") << s("Porte seriali") << s("&Assegna")
                              << s(" del: ");
    }
    QTest::newRow("en_US.UTF-8") << s("en_US.UTF-8") << s("Options") << s("Serial ports") << s("Warning")
                                 << s("No answer from the BX24 or the Bluetooth module")
                                 << s("COM STATUS  1: Disconnected") << s("Communication port properties")
                                 << s("Cancel") << s("None") << s("Serial ports") << s("&Bind")
                                 << s(" of: ");
}

// Takes one panel through a whole session: the menus, a click without an answer, the settings
// window, the port window and finally the version line.
void TestLocale::panel()
{
    QFETCH(QString, locale);
    QFETCH(QString, options);
    QFETCH(QString, portsItem);
    QFETCH(QString, boxTitle);
    QFETCH(QString, boxText);
    QFETCH(QString, disconnected);
    QFETCH(QString, settingsTitle);
    QFETCH(QString, cancel);
    QFETCH(QString, noParity);
    QFETCH(QString, portsTitle);
    QFETCH(QString, assign);
    QFETCH(QString, dateWord);

    useLocale(locale);
    FakeApp rig;
    rig.start();
    // Object names such as "Opzioni" are the same under each locale and serve as lookup keys; only
    // the title follows the language.
    QCOMPARE(rig.find<QMenu>(QStringLiteral("Opzioni"))->title(), options);
    QCOMPARE(rig.find<QAction>(QStringLiteral("porte_seriali"))->text(), portsItem);
    // The fixed captions read the same in every language.
    QCOMPARE(rig.find<QAction>(QStringLiteral("com_set"))->text(), s("Setup COM"));
    QCOMPARE(rig.button(QStringLiteral("Command1_0"))->text(), s("ON"));

    // A click that gets no answer: the warning box, and the second panel after it.
    rig.answerWith(QByteArray());
    QTest::mouseClick(rig.button(QStringLiteral("Command1_0")), Qt::LeftButton);
    // A mismatch returns from the test here, so at(0) below is not reached with an empty list.
    QCOMPARE(rig.boxes.shown.size(), 1);
    QCOMPARE(rig.boxes.shown.at(0).title, boxTitle);
    QCOMPARE(rig.boxes.shown.at(0).text, boxText);
    QCOMPARE(rig.panel(2), disconnected);

    rig.choose(QStringLiteral("com_set"));
    QWidget *settings = topLevel(QStringLiteral("com_set_form"));
    QVERIFY(settings);
    QCOMPARE(settings->windowTitle(), settingsTitle);
    QCOMPARE(rig.find<QPushButton>(QStringLiteral("cmdCancel"))->text(), cancel);
    QCOMPARE(rig.find<QPushButton>(QStringLiteral("cmdOK"))->text(), s("OK"));
    auto *parity = rig.find<QComboBox>(QStringLiteral("cboParity"));
    // findText() gives -1 for a caption that is not in the list; the check then prints the caption
    // it looked for.
    const int none = parity->findText(noParity);
    QVERIFY2(none >= 0, qPrintable(noParity));
    // The value stays the settings string's letter, whatever the caption.
    QCOMPARE(parity->itemData(none).toString(), s("N"));
    settings->close();

    rig.choose(QStringLiteral("porte_seriali"));
    QWidget *ports = topLevel(QStringLiteral("porte_seriali_form"));
    QVERIFY(ports);
    QCOMPARE(ports->windowTitle(), portsTitle);
    QCOMPARE(rig.find<QPushButton>(QStringLiteral("cmdAssign"))->text(), assign);
    ports->close();

    QCOMPARE(AboutLines::versionLine(),
             s("Ver:  ") + AppInfo::versionText() + dateWord + AppInfo::buildDateText());
}

void TestLocale::qtTexts_data()
{
    QTest::addColumn<QString>("locale");
    // The ampersand belongs to the expected text: caption() cuts from the tab onwards and leaves
    // the mnemonic, so "&Undo" followed by a tab and a shortcut gives "&Undo".
    QTest::addColumn<QString>("undo");
    QTest::addColumn<QString>("selectAll");
    QTest::addColumn<QString>("scrollLeft");

    // Qt's own catalogue makes its texts Italian under an Italian locale (qt6-translations-l10n);
    // under C the program is as it always was, and under English Qt speaks its own English.
    QTest::newRow("it_IT.UTF-8") << s("it_IT.UTF-8") << s("Ann&ulla") << s("Seleziona tutto") << s("Scorri a sinistra");
    QTest::newRow("C") << s("C") << s("&Undo") << s("Select All") << s("Scroll Left");
    QTest::newRow("en_US.UTF-8") << s("en_US.UTF-8") << s("&Undo") << s("Select All") << s("Scroll Left");
}

void TestLocale::qtTexts()
{
    QFETCH(QString, locale);
    QFETCH(QString, undo);
    QFETCH(QString, selectAll);
    QFETCH(QString, scrollLeft);

    // The skip below goes by the expected text, not by the locale's name: only a row that wants
    // something other than "&Undo" depends on the catalogue file. The other rows run everywhere.
    useLocale(locale);
    // The static Windows build carries no Qt catalogue (nor does a Debian system without
    // qt6-translations-l10n): there Qt's own texts stay English, ours are still checked.
    if (undo != QLatin1String("&Undo")
        && !QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_it.qm")))
        QSKIP("Qt's Italian catalogue is not installed here");
    FakeApp rig;
    rig.start();

    // The context menu of the port window's device field.
    rig.choose(QStringLiteral("porte_seriali"));
    QWidget *ports = topLevel(QStringLiteral("porte_seriali_form"));
    QVERIFY(ports);
    // Null unless the combo box is editable, hence the check before the menu is made.
    QLineEdit *field = rig.find<QComboBox>(QStringLiteral("cboDevice"))->lineEdit();
    QVERIFY(field);
    // Qt leaves the deletion of this menu to the caller, so a unique_ptr holds it.
    std::unique_ptr<QMenu> menu(field->createStandardContextMenu());
    const QList<QAction *> actions = menu->actions();
    QVERIFY(!actions.isEmpty());
    QCOMPARE(caption(actions.first()), undo);
    QCOMPARE(caption(actions.last()), selectAll);
    ports->close();

    // The tab bar's scroll buttons in the settings window, named for screen readers.
    rig.choose(QStringLiteral("com_set"));
    QWidget *settings = topLevel(QStringLiteral("com_set_form"));
    QVERIFY(settings);
    QStringList names;
    // findChildren() returns hidden buttons too, so the tab bar need not be too narrow for its
    // tabs.
    for (const QToolButton *b : settings->findChild<QTabWidget *>()->tabBar()->findChildren<QToolButton *>())
        names << b->accessibleName();
    QVERIFY2(names.contains(scrollLeft), qPrintable(names.join(u'|')));
    settings->close();
}

void TestLocale::realBox_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");

    for (const char *locale : {"it_IT.UTF-8", "C"})
        QTest::newRow(locale) << s(locale) << s("Attenzione") << s("Nessuna risposta dal BX24 o dal modulo Bluetooth");
    QTest::newRow("en_US.UTF-8") << s("en_US.UTF-8") << s("Warning") << s("No answer from the BX24 or the Bluetooth module");
}

// The real box the panel shows: its one button stays "OK" under Qt's Italian catalogue too.
void TestLocale::realBox()
{
    QFETCH(QString, locale);
    QFETCH(QString, title);
    QFETCH(QString, text);

    useLocale(locale);
    FakeApp rig;
    rig.start();
    QString seenTitle, seenText, seenButton;
    // The look at the box is queued before warning() is called, because that call returns only
    // once the box is dismissed. The timer fires while the box is open, reads it and accepts it.
    QTimer::singleShot(0, this, [&] {
        // Without a modal message box the three strings stay empty and the comparisons at the end
        // fail.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        seenTitle = box->windowTitle();
        seenText = box->text();
        const QList<QAbstractButton *> buttons = box->buttons();
        // With any number of buttons other than one, the count is stored instead: two buttons give
        // "2", which fails against "OK" and shows why.
        seenButton = buttons.size() == 1 ? buttons.first()->text() : QString::number(buttons.size());
        box->accept();
    });
    QtMessageBoxes boxes;
    // translate() returns its source text when no installed catalogue has an entry. The source is
    // Italian, which is why C and Italian expect the same words.
    boxes.warning(QCoreApplication::translate("Device", "Attenzione"),
                  QCoreApplication::translate("Device", "Nessuna risposta dal BX24 o dal modulo Bluetooth"));
    QCOMPARE(seenTitle, title);
    QCOMPARE(seenText, text);
    QCOMPARE(seenButton, s("OK"));
}

void TestLocale::commandLines_data()
{
    QTest::addColumn<QString>("locale");
    // Only the first line of the help, newline included; the test checks how the output starts,
    // not all of it.
    QTest::addColumn<QString>("usage");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("panelUsage");

    for (const char *locale : {"it_IT.UTF-8", "C"}) {
        QTest::newRow(locale) << s(locale) << s("Uso: morvane-ctl [OPZIONI] N on|off [N on|off]...\n")
                              << s("morvane-ctl: comando sconosciuto: \"accendi\"\n")
                              << s("\"morvane-ctl --help\" spiega l'uso.\n")
                              << s("Uso: morvane [--help | --version] [opzioni di Qt]\n");
    }
    QTest::newRow("en_US.UTF-8") << s("en_US.UTF-8") << s("Usage: morvane-ctl [OPTIONS] N on|off [N on|off]...\n")
                                 << s("morvane-ctl: unknown command: \"accendi\"\n")
                                 << s("\"morvane-ctl --help\" explains the usage.\n")
                                 << s("Usage: morvane [--help | --version] [Qt options]\n");
}

// useLocale() is not called here: the locale matters only to the child processes, and this process
// stays under C as init() left it.
void TestLocale::commandLines()
{
    QFETCH(QString, locale);
    QFETCH(QString, usage);
    QFETCH(QString, refusal);
    QFETCH(QString, hint);
    QFETCH(QString, panelUsage);

    QTemporaryDir config;
    QVERIFY(config.isValid());
    const ProgramRun help = runProgram(MORVANE_CTL, locale, {QStringLiteral("--help")}, config.path());
    QCOMPARE(help.status, 0);
    QVERIFY2(help.out.startsWith(usage), qPrintable(help.out.left(200)));
    const ProgramRun refused = runProgram(MORVANE_CTL, locale, {QStringLiteral("accendi")}, config.path());
    // A refused command line ends with 2 and explains itself on the error stream, while asked-for
    // help ends with 0 and goes to standard output.
    QCOMPARE(refused.status, 2);
    // Compared whole, so nothing else may appear on the error stream, not even a warning from a
    // library.
    QCOMPARE(refused.err, refusal + hint);

    // The panel's usage, printed before any window exists.
    const ProgramRun panel = runProgram(MORVANE_PANEL, locale, {QStringLiteral("--help")}, config.path());
    QCOMPARE(panel.status, 0);
    QVERIFY2(panel.out.startsWith(panelUsage), qPrintable(panel.out.left(200)));
}

// Creates the QApplication that useLocale() relies on. The moc include after it is needed because
// the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestLocale)
#include "test_locale.moc"

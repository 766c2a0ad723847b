/*
 * Checks handleCommandLine by calling it directly with a hand-built argv and a C stream, then
 * comparing the returned status and the text written. A status is the program's exit code; an
 * empty optional means that the panel starts. run() makes the call for the table rows and the help
 * test and reads the text back from a scratch file. The failed-write test calls the function
 * itself, as its stream has nothing to read back.
 */
#include "app/commandline.h"

#include <QTest>

#include <cstdio>
#include <vector>

// Needed for std::optional<int> to pass through a test table column and QFETCH.
Q_DECLARE_METATYPE(std::optional<int>)

namespace QTest {
// Lets a failed QCOMPARE print the status. QTest frees the returned text with delete[], hence the
// copy made by qstrdup.
template<>
char *toString(const std::optional<int> &status)
{
    return qstrdup(status ? QByteArray::number(*status).constData() : "nullopt (the panel starts)");
}
} // namespace QTest

namespace {

struct Run
{
    std::optional<int> status;
    QByteArray output;
};

// Runs the command line "morvane <args>" with the output going to a scratch file.
Run run(const QStringList &args, std::FILE *out)
{
    // Owns the bytes that argv points into, so it is filled completely first and must outlive the
    // call.
    std::vector<QByteArray> texts{QByteArrayLiteral("morvane")};
    for (const QString &arg : args)
        texts.push_back(arg.toUtf8());
    std::vector<char *> argv;
    for (QByteArray &text : texts)
        argv.push_back(text.data());
    // argv ends in a null pointer that argc leaves out: for --version alone, argc is 2 and argv
    // holds 3 entries.
    argv.push_back(nullptr);

    Run result;
    result.status = handleCommandLine(int(texts.size()), argv.data(), out);
    // Switches the stream from writing to reading; without it the read would not begin at the
    // start of the text.
    std::rewind(out);
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, out)) > 0)
        result.output.append(buffer, qsizetype(n));
    return result;
}

} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void answersOnlyHelpAndVersion_data();
    void answersOnlyHelpAndVersion();
    void helpSaysWhereTheSettingsAre();
    void failedWriteIsAnError();
};

// An empty startsWith demands no output at all, one ending in a newline must be the whole output,
// and any other is only its beginning.
void TestCommandLine::answersOnlyHelpAndVersion_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<std::optional<int>>("status");
    QTest::addColumn<QByteArray>("startsWith");

    const std::optional<int> none;
    const QByteArray version = "morvane 1.0.3\n";
    const QByteArray help = "Uso: morvane [--help | --version]";
    QTest::newRow("no arguments") << QStringList{} << none << QByteArray();
    QTest::newRow("version") << QStringList{"--version"} << std::optional(0) << version;
    QTest::newRow("help") << QStringList{"--help"} << std::optional(0) << help;
    QTest::newRow("short help") << QStringList{"-h"} << std::optional(0) << help;
    QTest::newRow("first of the two wins")
        << QStringList{"--version", "--help"} << std::optional(0) << version;
    QTest::newRow("after a Qt option and its value")
        << QStringList{"-platform", "offscreen", "--version"} << std::optional(0) << version;
    QTest::newRow("after a Qt option with =")
        << QStringList{"-style=fusion", "--help"} << std::optional(0) << help;
    QTest::newRow("after another argument")
        << QStringList{"Com3", "--version"} << std::optional(0) << version;
    // Here --version is the value of -qwindowtitle, so it is passed over and the panel starts.
    // -style=fusion carries its own value, so there the next argument still counts.
    QTest::newRow("value of a Qt option") << QStringList{"-qwindowtitle", "--version"} << none
                                          << QByteArray();
    QTest::newRow("value of a Qt option spelt with --")
        << QStringList{"--style", "--help"} << none << QByteArray();
    QTest::newRow("unknown option") << QStringList{"--verbose"} << none << QByteArray();
    QTest::newRow("near miss") << QStringList{"--versions", "-version", "-help"} << none
                               << QByteArray();
    QTest::newRow("a file name") << QStringList{"Morvane.conf"} << none << QByteArray();
}

// Only the two options answer; everything else starts the panel, printing nothing.
void TestCommandLine::answersOnlyHelpAndVersion()
{
    QFETCH(QStringList, args);
    QFETCH(std::optional<int>, status);
    QFETCH(QByteArray, startsWith);

    std::FILE *out = std::tmpfile();
    QVERIFY(out);
    const Run result = run(args, out);
    // Closed before the checks, since a failing one returns at once; the temporary file is removed
    // with it.
    std::fclose(out);
    QCOMPARE(result.status, status);
    if (startsWith.isEmpty())
        QCOMPARE(result.output, QByteArray());
    else
        QVERIFY2(result.output.startsWith(startsWith), result.output.constData());
    if (startsWith.endsWith('\n'))
        QCOMPARE(result.output, startsWith);
}

void TestCommandLine::helpSaysWhereTheSettingsAre()
{
    std::FILE *out = std::tmpfile();
    QVERIFY(out);
    const Run result = run({"--help"}, out);
    std::fclose(out);
    const QString text = QString::fromUtf8(result.output);
    // The last text spans a line break, so the wrapping at that place is checked too.
    for (const char *line : {"Il pannello non ha opzioni proprie",
                             "$XDG_CONFIG_HOME/Morvane/Morvane.conf",
                             "~/.config/Morvane/Morvane.conf",
                             "HKEY_CURRENT_USER\\Software\\Morvane\\Morvane",
                             "-platform, -style", "ogni altro\nargomento è ignorato"})
        QVERIFY2(text.contains(QString::fromUtf8(line)), line);
}

// A version that cannot be written (a full disk, a closed pipe) is no success.
void TestCommandLine::failedWriteIsAnError()
{
    // On Linux this device opens but refuses writes as a full disk would. A short text may wait in
    // the stream's buffer, so the failure shows only if the output is flushed before the status is
    // returned.
    std::FILE *full = std::fopen("/dev/full", "w");
    if (!full)
        QSKIP("no /dev/full here");
    std::vector<char *> argv{const_cast<char *>("morvane"), const_cast<char *>("--version"), nullptr};
    const std::optional<int> status = handleCommandLine(2, argv.data(), full);
    std::fclose(full);
    QCOMPARE(status, std::optional(1));
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_commandline.moc"

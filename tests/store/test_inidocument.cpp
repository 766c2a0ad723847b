// The settings file's reader and writer: what a file reads as, which bytes a change
// touches, and agreement with QSettings both ways, on files QSettings wrote and on files
// this writer changed.

#include "store/inidocument.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

const std::optional<QString> absent;

QByteArray bom()
{
    return QByteArrayLiteral("\xef\xbb\xbf");
}

// What QSettings reads under key from text, lists joined by commas as the store joins
// them; each look-up from a file of its own, so that QSettings' cache of files that it
// parsed already plays no part. QSettings parses a file's sections only as look-ups need
// them, and a look-up of "a/b" parses one section, chosen by the order of the names: a
// key written "a\b" before every section is not found until something else has parsed
// the keys before the sections (a look-up without "/", allKeys(), a save). The reading
// compared is the one of the whole file that allKeys() makes, which is also what
// QSettings' own next save writes back.
class QSettingsReader
{
public:
    std::optional<QString> value(const QByteArray &text, const QString &key)
    {
        const QString name = write(text);
        std::optional<QString> result;
        {
            const QSettings settings(name, QSettings::IniFormat);
            (void)settings.allKeys();
            const QVariant v = settings.value(key);
            if (v.isValid())
                result = v.typeId() == QMetaType::QStringList ? v.toStringList().join(u',') : v.toString();
        }
        QFile::remove(name);
        return result;
    }

    // Every key QSettings finds in text.
    QStringList keys(const QByteArray &text)
    {
        const QString name = write(text);
        const QStringList all = QSettings(name, QSettings::IniFormat).allKeys();
        QFile::remove(name);
        return all;
    }

    // What QSettings writes for values, a map of "section/key" to text.
    QByteArray written(const QMap<QString, QString> &values)
    {
        const QString name = m_dir.filePath(QString::number(m_next++) + QStringLiteral(".conf"));
        {
            QSettings settings(name, QSettings::IniFormat);
            for (auto it = values.cbegin(); it != values.cend(); ++it)
                settings.setValue(it.key(), it.value());
        }
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly))
            qFatal("QSettings wrote no %s", qPrintable(name));
        const QByteArray bytes = file.readAll();
        file.close();
        QFile::remove(name);
        return bytes;
    }

private:
    QString write(const QByteArray &text)
    {
        const QString name = m_dir.filePath(QString::number(m_next++) + QStringLiteral(".conf"));
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            qFatal("cannot write %s", qPrintable(name));
        return name;
    }

    QTemporaryDir m_dir;
    int m_next = 0;
};

// Whether QSettings takes key for another key of values too. Its INI files are
// case-insensitive on Windows, as its documentation says: "A" and "a", or "[P]" and "[p]",
// are one key there. The store keeps its settings in the registry on Windows, never in a
// file, and this reader follows the files of the other platforms, where case counts; so on
// Windows a key that differs from another only by case is left out of the comparison.
bool sharedUnderWindows(const QMap<QString, QString> &values, const QString &key)
{
#ifdef Q_OS_WIN
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (it.key() != key && it.key().compare(key, Qt::CaseInsensitive) == 0)
            return true;
    }
#else
    Q_UNUSED(values)
    Q_UNUSED(key)
#endif
    return false;
}

// Pieces of hand-edited and damaged INI files: every character that means something to
// the reader, escapes, UTF-8 cut short, and a byte order mark.
const char *const pieces[] = {
    "[", "]", "P", "Q", "General", "%general", "Properties", "=", "=", ";", "\"", "\\", "\n", "\n", "\r",
    "\r\n", " ", " ", "\t", ",", "a", "b", "x", "41", "%41", "%U0041", "\\x41", "\\n", "\\0", "\\101",
    "\xc3", "\xa9", "\f", "\v", "#", "\\\n", "%", "k", "\xef\xbb\xbf", "/", "\\x", "7",
};

// Pieces at random, or lines of headers and keys with pieces for values.
QByteArray randomText(QRandomGenerator &random)
{
    static const char *const names[] = {"P", "Q", "General", "general", "%General", "a b", " P ", "%50", "",
                                        "Properties", "Ports", "P\\Q", "A"};
    static const char *const keys[] = {"A", "B", "a", "k%41", "x y", " A", "A\\b", "", "Settings", "COM1"};
    static const char *const ends[] = {"\n", "\r\n", "\r", ""};
    const auto piece = [&random] { return pieces[random.bounded(int(std::size(pieces)))]; };
    QByteArray text;
    if (random.bounded(2) == 0) {
        const int count = random.bounded(40);
        for (int i = 0; i < count; ++i)
            text += piece();
        return text;
    }
    const int lines = random.bounded(12);
    for (int l = 0; l < lines; ++l) {
        if (random.bounded(4) == 0) {
            text += QByteArray("[") + names[random.bounded(int(std::size(names)))] + "]";
        } else {
            text += keys[random.bounded(int(std::size(keys)))];
            text += random.bounded(5) != 0 ? "=" : " = ";
            const int count = random.bounded(8);
            for (int i = 0; i < count; ++i)
                text += piece();
        }
        text += ends[random.bounded(int(std::size(ends)))];
    }
    return text;
}

// Texts as a program may save them: every character the writer escapes, quotes around
// commas and blanks, "@" at the start, characters beyond the BMP.
QString randomValue(QRandomGenerator &random)
{
    static const char16_t characters[] = {u'a', u'1', u' ', u',', u';', u'=', u'"', u'\\', u'@', u'\n',
                                          u'\r', u'\t', u'\0', u'\x01', u'\x7f', u'é', u'\xfeff', u'\xd800',
                                          u'€', u'[', u']', u'#', u'%', u'x', u'f', u'\v', u'\a', u'\''};
    QString value;
    const int count = random.bounded(10);
    for (int i = 0; i < count; ++i)
        value += QChar(characters[random.bounded(int(std::size(characters)))]);
    if (random.bounded(5) == 0)
        value.prepend(QString::fromUtf16(u"\U0001F600"));
    return value;
}

const char *const sections[] = {"Properties", "Ports", "P", "General", "a b", "é"};
const char *const keys[] = {"Settings", "COM1", "A", "x y", "k/l", "%41"};

} // namespace

class TestIniDocument : public QObject
{
    Q_OBJECT
private slots:
    void reads_data();
    void reads();
    void changes_data();
    void changes();
    void readsAsQSettingsReads();
    void shapesReadAsQSettingsReads_data();
    void shapesReadAsQSettingsReads();
    void readsWhatQSettingsWrote();
    void writesWhatQSettingsReadsBack();
    void lookupReadsAsTheWholeFile();
};

void TestIniDocument::reads_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<std::optional<QString>>("expected");

    const auto row = [](const char *name, const QByteArray &text, const char *section, const char *key,
                        std::optional<QString> expected) {
        QTest::newRow(name) << text << s(section) << s(key) << expected;
    };
    row("as QSettings writes it", "[Properties]\nSettings=\"9600,n,8,1\"\n", "Properties", "Settings",
        s("9600,n,8,1"));
    row("unquoted commas", "[Properties]\nSettings=9600,n,8,1\n", "Properties", "Settings", s("9600,n,8,1"));
    row("blanks around the commas", "[Properties]\nSettings= 4800, o, 7 ,2 \n", "Properties", "Settings",
        s("4800,o,7,2"));
    row("blanks in quotes", "[P]\nA=\" 9600 \"\n", "P", "A", s(" 9600 "));
    row("blanks around the key", "[P]\n  A \t= 1\n", "P", "A", s("1"));
    row("empty value", "[P]\nA=\n", "P", "A", QString());
    row("backslash escapes", "[P]\nA=a\\tb\\\\c\\\"d\\n\n", "P", "A", s("a\tb\\c\"d\n"));
    row("hex escapes", "[P]\nA=\\x41\\x4142g\n", "P", "A", s("A\u4142g"));
    row("octal escape", "[P]\nA=\\101\n", "P", "A", s("A"));
    row("an escaped blank stays", "[P]\nA=a\\x20 \n", "P", "A", s("a "));
    row("comment after the value", "[P]\nA=1 ;the port\n", "P", "A", s("1"));
    row("semicolon in quotes", "[P]\nA=\"1;2\"\n", "P", "A", s("1;2"));
    row("line continued", "[P]\nA=12\\\n34\n", "P", "A", s("1234"));
    row("quotes across lines", "[P]\nA=\"1\n2\"\n", "P", "A", s("1\n2"));
    row("UTF-8", "[P]\nA=/dev/r\xc3\xa9seau\n", "P", "A", s("/dev/réseau"));
    row("the last of a key's lines", "[P]\nA=1\n[Q]\nA=2\n[P]\nA=3\n", "P", "A", s("3"));
    row("byte order mark and CR LF", "\xef\xbb\xbf[P]\r\nA=1\r\n", "P", "A", s("1"));
    row("CR alone ends a line", "[P]\rA=1\rB=2\r", "P", "B", s("2"));
    row("[General] holds the keys outside sections", "A=1\n[General]\nB=2\n", "", "B", s("2"));
    row("[%General] is the section General", "[%General]\nB=2\n", "General", "B", s("2"));
    row("section name trimmed", "[ Ports ]\nCOM1=/dev/a\n", "Ports", "COM1", s("/dev/a"));
    row("escaped key", "[P]\n%41%U00e9=1\n", "P", "Aé", s("1"));
    row("escaped slash in a key", "[P]\na\\b=1\n", "P", "a/b", s("1"));
    row("escaped slash in a key before every section", "a\\b=1\n", "a", "b", s("1"));
    row("escaped slash before every section, beside its section", "a\\b=1\n[a]\nc=2\n", "a", "b", s("1"));
    row("the section's key counts over one before every section", "a\\b=1\n[a]\nb=2\n", "a", "b", s("2"));
    row("BOM and a header line ending in a backslash", "\xef\xbb\xbf[Sec]a=b\\", "Sec", "a", absent);
    row("@Variant as it stands", "[Properties]\nCommPort=@Variant(\\0\\0\\0\\v\\xff\\xff\\xff\\xff)\n",
        "Properties", "CommPort", s("@Variant(\\0\\0\\0\\v\\xff\\xff\\xff\\xff)"));
    row("@ByteArray as it stands", "[Properties]\nSettings=@ByteArray(9600,n,8,1)\n", "Properties", "Settings",
        s("@ByteArray(9600,n,8,1)"));
    row("@Invalid as it stands", "[Properties]\nSettings=@Invalid()\n", "Properties", "Settings",
        s("@Invalid()"));
    row("@Variant in quotes as it stands", "[P]\nA = \"@Variant(\\0)\" \n", "P", "A", s("\"@Variant(\\0)\""));
    row("@ doubled is one", "[P]\nA=@@x\n", "P", "A", s("@x"));
    row("@String is its text", "[P]\nA=@String(a\\0b)\n", "P", "A", s("a") + QChar(0) + s("b"));
    row("value before every section", "Settings=1200,n,8,1\n[Other]\nCommPort=3\n", "Properties", "Settings",
        absent);
    row("key of another section", "[Ports]\nSettings=1\n", "Properties", "Settings", absent);
    row("line without =", "[P]\nA\n", "P", "A", absent);
    row("commented out", "[P]\n;A=1\n", "P", "A", absent);
    row("key cut by a semicolon", "[P]\nA;B=1\n", "P", "A", absent);
    row("binary junk", QByteArray("\x00\xff\xfe[[[\n===\n\x01\x02 Settings\n", 24), "Properties", "Settings",
        absent);
}

void TestIniDocument::reads()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(std::optional<QString>, expected);

    QCOMPARE(IniDocument(text).value(section, key), expected);
}

void TestIniDocument::changes_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<std::optional<QString>>("value");  // none: remove the key
    QTest::addColumn<QByteArray>("after");

    const QByteArray handEdited = "; the panel's port\r\n[Properties]\r\nSettings = 9600,n,8,1 ; fast\r\n"
                                  "CommPort=1\r\n\r\n[Ports]\r\nCOM1=/dev/rfcomm0\r\n# no comment\r\n";
    const auto row = [](const char *name, const QByteArray &before, const char *section, const char *key,
                        std::optional<QString> value, const QByteArray &after) {
        QTest::newRow(name) << before << s(section) << s(key) << value << after;
    };
    row("only the value changes", handEdited, "Properties", "Settings", s("19200,e,7,2"),
        "; the panel's port\r\n[Properties]\r\nSettings = \"19200,e,7,2\" ; fast\r\nCommPort=1\r\n\r\n"
        "[Ports]\r\nCOM1=/dev/rfcomm0\r\n# no comment\r\n");
    row("a new key after the section's last", handEdited, "Ports", "COM2", s("/dev/ttyUSB0"),
        "; the panel's port\r\n[Properties]\r\nSettings = 9600,n,8,1 ; fast\r\nCommPort=1\r\n\r\n[Ports]\r\n"
        "COM1=/dev/rfcomm0\r\nCOM2=/dev/ttyUSB0\r\n# no comment\r\n");
    row("a key taken out", handEdited, "Ports", "COM1", absent,
        "; the panel's port\r\n[Properties]\r\nSettings = 9600,n,8,1 ; fast\r\nCommPort=1\r\n\r\n[Ports]\r\n"
        "# no comment\r\n");
    row("a key that is not there", handEdited, "Ports", "COM9", absent, handEdited);
    row("a new section at the end", "[Ports]\nCOM1=/dev/a", "Properties", "CommPort", s("3"),
        "[Ports]\nCOM1=/dev/a\n\n[Properties]\nCommPort=3\n");
    row("into an empty file", "", "Properties", "Settings", s("9600,n,8,1"),
        "[Properties]\nSettings=\"9600,n,8,1\"\n");
    row("every copy of a key taken out", "[Ports]\nCOM1=a\n[Ports]\nCOM1=b\n", "Ports", "COM1", absent,
        "[Ports]\n[Ports]\n");
    row("the last copy changes", "[Ports]\nCOM1=a\n[Ports]\nCOM1=b\n", "Ports", "COM1", s("c"),
        "[Ports]\nCOM1=a\n[Ports]\nCOM1=c\n");
    row("a text beginning with @", "[P]\nA=1\n", "P", "A", s("@Variant(x)"), "[P]\nA=@@Variant(x)\n");
    row("blanks, quotes and control characters", "[P]\nA=1\n", "P", "A", s(" a\"b\\c\n") + QChar(1) + s("d"),
        "[P]\nA=\" a\\\"b\\\\c\\n\\x1\\x64\"\n");
    row("beside a byte order mark", "\xef\xbb\xbf[P]\nA=1\n", "P", "B", s("2"), "\xef\xbb\xbf[P]\nA=1\nB=2\n");
    // A value left open to the end of the file would swallow a line added after it.
    row("a key before an unclosed quote", "[P]\nA=\"x", "P", "B", s("1"), "[P]\nB=1\nA=\"x");
    row("a section before an unclosed quote", "[P]\nA=\"x", "Q", "B", s("1"), "[P]\n[Q]\nB=1\n[P]\nA=\"x");
    row("after a line that ends in a backslash", "[P]\nA=x\\", "P", "B", s("1"), "[P]\nB=1\nA=x\\");
    row("a key before every section changes in place", "x=0\na\\b=1\n", "a", "b", s("2"), "x=0\na\\b=2\n");
    row("a key before every section taken out", "x=0\na\\b=1\n[a]\nb=2\n", "a", "b", absent, "x=0\n[a]\n");
    // Nothing goes before the mark; the section goes after it, before the line that runs on.
    row("a section after a byte order mark", "\xef\xbb\xbf[Sec]a=b\\", "Ports", "COM2", s("/dev/ttyUSB0"),
        "\xef\xbb\xbf[Ports]\nCOM2=/dev/ttyUSB0\n[Sec]a=b\\");
    row("a key after a byte order mark", "\xef\xbb\xbf" "A=\"x", "", "B", s("1"), "\xef\xbb\xbf" "B=1\nA=\"x");
    // Every copy of the key at once, the lines around them as they were.
    const QByteArray copies = QByteArray("COM2=x\n").repeated(20000);
    row("a key of many copies taken out", "[Ports]\nCOM1=a\n" + copies + "COM3=c\n" + copies, "Ports", "COM2",
        absent, "[Ports]\nCOM1=a\nCOM3=c\n");
    row("a key of many copies after a byte order mark taken out", "\xef\xbb\xbf" + copies + "[P]\nA=1\n", "",
        "COM2", absent, "\xef\xbb\xbf\n[P]\nA=1\n");
    const QByteArray openHeaders = QByteArray("[\n").repeated(20000);
    row("a key taken out after many open headers", openHeaders + "[Ports]\nCOM2=a\n", "Ports", "COM2", absent,
        openHeaders + "[Ports]\n");
    row("a key saved after many open headers", openHeaders + "[Ports]\nCOM2=a\n", "Ports", "COM3", s("b"),
        openHeaders + "[Ports]\nCOM2=a\nCOM3=b\n");
    // After the last key of the section's last part.
    const QByteArray reopened = QByteArray("[Ports]\nCOM1=a\n[P]\nk=1\n").repeated(5000);
    row("a key saved into a section opened many times", reopened + "[Ports]\nCOM1=a\n[P]\nk=1\n", "Ports",
        "COM2", s("b"), reopened + "[Ports]\nCOM1=a\nCOM2=b\n[P]\nk=1\n");
}

void TestIniDocument::changes()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(std::optional<QString>, value);
    QFETCH(QByteArray, after);

    IniDocument document(before);
    if (value)
        document.setValue(section, key, *value);
    else
        document.remove(section, key);
    QCOMPARE(document.text(), after);
    QCOMPARE(document.value(section, key), value);
}

// Every key either reader finds in text, the other reads the same; how many were compared.
void compareReadings(QSettingsReader &qsettings, const QByteArray &text, int &keysCompared)
{
    const IniDocument document(text);
    const QMap<QString, QString> ours = document.values();
    for (auto it = ours.cbegin(); it != ours.cend(); ++it) {
        // QSettings tidies a key's slashes before it looks it up.
        if (it.key().split(u'/', Qt::SkipEmptyParts).join(u'/') != it.key() || it.key().isEmpty()
            || sharedUnderWindows(ours, it.key()))
            continue;
        QCOMPARE(qsettings.value(text, it.key()), std::optional<QString>(it.value()));
        ++keysCompared;
    }
    // And nothing that QSettings finds is missed here.
    for (const QString &key : qsettings.keys(text)) {
        if (!ours.contains(key) && key.split(u'/', Qt::SkipEmptyParts).join(u'/') == key
            && !sharedUnderWindows(ours, key))
            QCOMPARE(qsettings.value(text, key), absent);
    }
}

// Hand-made and damaged files, built at random from the pieces above (the same ones each
// run), sections named with a "\" among them: every key either reader finds, the other
// reads the same.
void TestIniDocument::readsAsQSettingsReads()
{
    QRandomGenerator random(20240601);
    QSettingsReader qsettings;
    int keysCompared = 0;
    for (int run = 0; run < 1500; ++run) {
        const QByteArray text = randomText(random);
        if (text.contains('@'))
            continue;
        compareReadings(qsettings, text, keysCompared);
        if (QTest::currentTestFailed())
            return;
    }
    QVERIFY2(keysCompared > 500, qPrintable(QString::number(keysCompared)));
}

// Rare shapes, each against QSettings' reading of the same bytes: what both read, then
// one key saved and what both read after it. A byte order mark stays the first bytes.
void TestIniDocument::shapesReadAsQSettingsReads_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("values");     // "section/key=value", as both read them
    QTest::addColumn<QByteArray>("afterSave");   // the text once Ports/COM2=/dev/ttyUSB0 is saved

    const QByteArray bom = "\xef\xbb\xbf";
    const auto row = [](const char *name, const QByteArray &text, const QStringList &values,
                        const QByteArray &afterSave) { QTest::newRow(name) << text << values << afterSave; };
    // QSettings parses it as "a/b" in the keys before every section, and its own save
    // writes it back as [a] b=1.
    row("an escaped slash in a key before every section", "a\\b=1\n", {s("a/b=1")},
        "a\\b=1\n\n[Ports]\nCOM2=/dev/ttyUSB0\n");
    row("the same, in [General]", "[General]\na\\b=1\n", {s("a/b=1")},
        "[General]\na\\b=1\n\n[Ports]\nCOM2=/dev/ttyUSB0\n");
    row("the same, beside a section of its first part", "a\\b=1\n[a]\nc=2\n", {s("a/b=1"), s("a/c=2")},
        "a\\b=1\n[a]\nc=2\n\n[Ports]\nCOM2=/dev/ttyUSB0\n");
    row("the section's own key before it", "a\\b=1\n[a]\nb=2\n", {s("a/b=2")},
        "a\\b=1\n[a]\nb=2\n\n[Ports]\nCOM2=/dev/ttyUSB0\n");
    row("Ports\\COM2 before every section", "Ports\\COM2=/dev/ttyS1\n", {s("Ports/COM2=/dev/ttyS1")},
        "Ports\\COM2=/dev/ttyUSB0\n");
    row("a key in a parent section and a section named with a slash", "[P]\nQ\\x=1\n[P\\Q]\ny=2\n",
        {s("P/Q/x=1"), s("P/Q/y=2")}, "[P]\nQ\\x=1\n[P\\Q]\ny=2\n\n[Ports]\nCOM2=/dev/ttyUSB0\n");
    // The header line runs to the end of the file: the new section goes before it, after
    // the mark.
    row("a byte order mark and a header line ending in a backslash, no line end", bom + "[Sec]a=b\\",
        QStringList(), bom + "[Ports]\nCOM2=/dev/ttyUSB0\n[Sec]a=b\\");
    // The backslash takes the line end into the line, which still runs to the end.
    row("the same with a line end after the backslash", bom + "[Sec]a=b\\\n", QStringList(),
        bom + "[Ports]\nCOM2=/dev/ttyUSB0\n[Sec]a=b\\\n");
    row("the same with a line end after the header", bom + "[Sec]\na=b\\", {s("Sec/a=b")},
        bom + "[Sec]\n[Ports]\nCOM2=/dev/ttyUSB0\n[Sec]\na=b\\");
    // The first key takes the blanks after the mark; written as escapes, they stay its own.
    row("a byte order mark, blanks and a key that runs to the end", bom + " \tk=\"v", {s(" \tk=v")},
        bom + "[Ports]\nCOM2=/dev/ttyUSB0\n[General]\n%20%09k=\"v");
    // Blanks alone are trimmed from the key's end all the same.
    row("a byte order mark, blanks and an empty key that runs to the end", bom + " \t=\"v", {s("=v")},
        bom + "[Ports]\nCOM2=/dev/ttyUSB0\n[General]\n \t=\"v");
    // A vertical tab is no blank before a line, but trimmed from a key's ends.
    row("a byte order mark, a vertical tab and a key that runs to the end", bom + "\v\fk=\"v", {s("\v\fk=v")},
        bom + "[Ports]\nCOM2=/dev/ttyUSB0\n[General]\n%0B%0Ck=\"v");
    row("a byte order mark and a key that runs to the end", bom + "k=v\\", {s("k=v")},
        bom + "[Ports]\nCOM2=/dev/ttyUSB0\n[General]\nk=v\\");
    // A second mark begins the first key; at the start of a line it would be dropped as
    // the encoding's, so it is written as an escape.
    row("two byte order marks and a key that runs to the end", bom + bom + "k=v\\", {QStringLiteral(u"\ufeffk=v")},
        bom + "[Ports]\nCOM2=/dev/ttyUSB0\n[General]\n%UFEFFk=v\\");
    // Headers with no "]": each is a section of an empty name, read within its own line.
    const QByteArray openHeaders = QByteArray("[\n").repeated(5000);
    row("many open headers", openHeaders, QStringList(), openHeaders + "\n[Ports]\nCOM2=/dev/ttyUSB0\n");
    row("many open headers before a section", openHeaders + "[Ports]\nCOM1=a\n", {s("Ports/COM1=a")},
        openHeaders + "[Ports]\nCOM1=a\nCOM2=/dev/ttyUSB0\n");
    // The last copy is the one read, and the one a save changes.
    const QByteArray copies = QByteArray("COM2=x\n").repeated(5000);
    row("one key many times over", "[Ports]\n" + copies + "COM2=y\n", {s("Ports/COM2=y")},
        "[Ports]\n" + copies + "COM2=/dev/ttyUSB0\n");
}

void TestIniDocument::shapesReadAsQSettingsReads()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, values);
    QFETCH(QByteArray, afterSave);

    QSettingsReader qsettings;
    QMap<QString, QString> expected;
    for (const QString &v : values)
        expected.insert(v.section(u'=', 0, 0), v.section(u'=', 1));
    QCOMPARE(IniDocument(text).values(), expected);
    int compared = 0;
    compareReadings(qsettings, text, compared);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(qsettings.keys(text).size(), expected.size());

    IniDocument document(text);
    document.setValue(s("Ports"), s("COM2"), s("/dev/ttyUSB0"));
    QCOMPARE(document.text(), afterSave);
    expected.insert(s("Ports/COM2"), s("/dev/ttyUSB0"));
    QCOMPARE(document.values(), expected);
    compareReadings(qsettings, document.text(), compared);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(qsettings.keys(document.text()).size(), expected.size());
    QCOMPARE(document.text().startsWith(bom()), text.startsWith(bom()));
}

// Values of every kind, saved by QSettings, read back here as QSettings saved them.
void TestIniDocument::readsWhatQSettingsWrote()
{
    QRandomGenerator random(20240602);
    QSettingsReader qsettings;
    for (int run = 0; run < 500; ++run) {
        QMap<QString, QString> values;
        const int count = 1 + random.bounded(4);
        for (int i = 0; i < count; ++i) {
            QString value = randomValue(random);
            // QSettings itself loses these: a byte order mark, a lone surrogate.
            value.remove(QChar(0xfeff)).remove(QChar(0xd800));
            values.insert(s(sections[random.bounded(int(std::size(sections)))]) + u'/'
                              + s(keys[random.bounded(int(std::size(keys)))]),
                          value);
        }
        const QByteArray written = qsettings.written(values);
        const IniDocument document(written);
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            const QString section = it.key().section(u'/', 0, 0);
            const QString key = it.key().section(u'/', 1);
            QCOMPARE(document.value(section, key), std::optional<QString>(it.value()));
        }
    }
}

// One key saved or taken out of a damaged file: the key reads as saved, here and in
// QSettings, and every other key as it did.
void TestIniDocument::writesWhatQSettingsReadsBack()
{
    QRandomGenerator random(20240603);
    QSettingsReader qsettings;
    for (int run = 0; run < 1500; ++run) {
        const QByteArray text = run % 4 == 0 ? QByteArray() : randomText(random);
        if (text.contains('@'))
            continue;
        IniDocument document(text);
        const QMap<QString, QString> before = document.values();
        const QString section = s(sections[random.bounded(int(std::size(sections)))]);
        const QString key = s(keys[random.bounded(int(std::size(keys)))]);
        const QString path = section + u'/' + key;
        std::optional<QString> value;
        if (random.bounded(4) != 0)
            value = randomValue(random);
        if (value)
            document.setValue(section, key, *value);
        else
            document.remove(section, key);

        const QMap<QString, QString> after = document.values();
        QCOMPARE(after.value(path), value.value_or(QString()));
        QCOMPARE(after.contains(path), value.has_value());
        QMap<QString, QString> othersBefore = before;
        QMap<QString, QString> othersAfter = after;
        othersBefore.remove(path);
        othersAfter.remove(path);
        QCOMPARE(othersAfter, othersBefore);
        // Nothing goes before a byte order mark.
        QCOMPARE(document.text().startsWith(bom()), text.startsWith(bom()));

        if (!sharedUnderWindows(before, path))
            QCOMPARE(qsettings.value(document.text(), path), value);
        for (auto it = othersBefore.cbegin(); it != othersBefore.cend(); ++it) {
            if (it.key().split(u'/', Qt::SkipEmptyParts).join(u'/') == it.key() && !it.key().isEmpty()
                && !sharedUnderWindows(before, it.key()) && !sharedUnderWindows({{path, QString()}}, it.key()))
                QCOMPARE(qsettings.value(document.text(), it.key()), std::optional<QString>(it.value()));
        }
    }
}

// A lookup reads only the sections that may hold its key, and the list of all values
// reads the file as a whole: on damaged files, each finds what the other finds, and a
// key that one lacks the other lacks too.
void TestIniDocument::lookupReadsAsTheWholeFile()
{
    QRandomGenerator random(20240605);
    int keysCompared = 0;
    for (int run = 0; run < 1500; ++run) {
        const QByteArray text = randomText(random);
        const QMap<QString, QString> all = IniDocument(text).values();
        // A document of its own, looked up before anything else reads it.
        const IniDocument document(text);
        for (auto it = all.cbegin(); it != all.cend(); ++it) {
            if (it.key().split(u'/', Qt::SkipEmptyParts).join(u'/') != it.key() || it.key().isEmpty())
                continue;
            QCOMPARE(document.value(QString(), it.key()), std::optional<QString>(it.value()));
            ++keysCompared;
        }
        for (const char *section : sections) {
            for (const char *key : keys) {
                const QString path = s(section) + u'/' + s(key);
                if (!all.contains(path))
                    QCOMPARE(document.value(s(section), s(key)), absent);
            }
        }
        if (QTest::currentTestFailed())
            return;
    }
    QVERIFY2(keysCompared > 500, qPrintable(QString::number(keysCompared)));
}

QTEST_GUILESS_MAIN(TestIniDocument)
#include "test_inidocument.moc"

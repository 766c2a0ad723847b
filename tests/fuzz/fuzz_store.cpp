// The settings file as a whole: any bytes as the file, then read, changed and saved
// through the store, as start-up, the port map and the settings window do it. An input
// whose first byte is 0xff stands for a file that long past the size bound (its second
// byte says how far), made of the rest of the input and blanks.
//
// Besides no crash and no sanitizer report: a read reads no more than the bound (from
// the process's own count of bytes read); a file past the bound is not read at all and is
// replaced only by a save; a save or removal changes its key and no other; what was saved
// reads back; nothing goes before a byte order mark.

#include "fuzzcheck.h"

#include "store/inidocument.h"
#include "store/settingsfile.h"
#include "store/usersettingsstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

const QString app = QStringLiteral("Morvane");
const QByteArray bom = QByteArrayLiteral("\xef\xbb\xbf");

// Bytes this process has read so far, by the kernel's count.
qint64 bytesRead()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

// What reading /proc/self/io costs, and what else may be read meanwhile.
constexpr qint64 slack = 4096;

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(SettingsFile::sizeLimit + 1) : QByteArray();
}

QString describe(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.left(2000));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static QTemporaryDir dir;
    static UserSettingsStore store(dir.path());
    const QString file = store.location(app);

    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (bytes.size() >= 2 && uchar(bytes[0]) == 0xff) {
        const qsizetype past = uchar(bytes[1]);
        bytes = bytes.mid(2);
        if (bytes.size() < SettingsFile::sizeLimit + past)
            bytes += QByteArray(SettingsFile::sizeLimit + past - bytes.size(), ' ');
    }
    QFile::remove(file);
    {
        static bool folder = [&] { return QDir().mkpath(QFileInfo(file).path()); }();
        FUZZ_REQUIRE(folder, file);
        QFile f(file);
        FUZZ_REQUIRE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size(), file);
    }
    const bool tooLarge = bytes.size() > SettingsFile::sizeLimit;
    const QString input = describe(bytes);

    // Reads, as start-up and the port map make them.
    const QString absent = QStringLiteral("\x01absent");
    qint64 before = bytesRead();
    const Error unreadable = store.unreadable(app);
    const QString settings = store.get(app, QStringLiteral("Properties"), QStringLiteral("Settings"), absent);
    const QString commPort = store.get(app, QStringLiteral("Properties"), QStringLiteral("CommPort"), absent);
    const QString com1 = store.get(app, QStringLiteral("Ports"), QStringLiteral("COM1"), absent);
    const qint64 read = bytesRead() - before;
    FUZZ_REQUIRE(read <= (tooLarge ? 0 : 4 * bytes.size()) + 5 * slack, input);
    FUZZ_REQUIRE((unreadable.code == Error::StoreTooLarge) == tooLarge, input);
    FUZZ_REQUIRE(unreadable.description.size() < 300, input);
    if (tooLarge)
        FUZZ_REQUIRE(settings == absent && commPort == absent && com1 == absent, input);

    const QMap<QString, QString> all = tooLarge ? QMap<QString, QString>() : IniDocument(bytes).values();
    FUZZ_REQUIRE(tooLarge || all.value(QStringLiteral("Properties/Settings"), absent) == settings, input);

    // Taking a key away: a file too large is left as it is.
    const Error removed = store.remove(app, QStringLiteral("Ports"), QStringLiteral("COM1"));
    QByteArray now = fileBytes(file);
    if (tooLarge) {
        FUZZ_REQUIRE(!removed.ok() && QFileInfo(file).size() == bytes.size(), input);
    } else {
        FUZZ_REQUIRE(removed.ok(), input);
        QMap<QString, QString> expected = all;
        expected.remove(QStringLiteral("Ports/COM1"));
        FUZZ_REQUIRE(IniDocument(now).values() == expected, input);
        FUZZ_REQUIRE(now.startsWith(bom) == bytes.startsWith(bom), input);
    }

    // A save of a text made from the input: only that key changes.
    const QString value = fuzz::asLatin1(data + size / 2, std::min<std::size_t>(size - size / 2, 24));
    before = bytesRead();
    const Error saved = store.save(app, QStringLiteral("Properties"), QStringLiteral("CommPort"), value);
    FUZZ_REQUIRE(bytesRead() - before <= qint64(tooLarge ? 0 : now.size()) + slack, input);
    const QByteArray after = fileBytes(file);
    if (saved.ok()) {
        FUZZ_REQUIRE(store.get(app, QStringLiteral("Properties"), QStringLiteral("CommPort"), absent) == value,
                     input);
        QMap<QString, QString> expected = tooLarge ? QMap<QString, QString>() : IniDocument(now).values();
        expected.insert(QStringLiteral("Properties/CommPort"), value);
        FUZZ_REQUIRE(IniDocument(after).values() == expected, input);
        FUZZ_REQUIRE(after.size() <= SettingsFile::sizeLimit, input);
        FUZZ_REQUIRE(tooLarge || after.startsWith(bom) == now.startsWith(bom), input);
    } else {
        // Only a file at the bound already refuses the line more.
        FUZZ_REQUIRE(saved.code == Error::StoreFailed && after == now && now.size() > SettingsFile::sizeLimit - 200,
                     input);
    }
    return 0;
}

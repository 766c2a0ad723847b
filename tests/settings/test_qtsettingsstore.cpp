/*
 * Runs QtSettingsStore against real files in a temporary folder. Qt Test calls init() before each
 * test function and each data row, which gives QSettings a new, empty folder to work in. The cases
 * then go through m_store, or write or block the path given by file() directly and look at what
 * the store makes of it. The failure cases expect an Error result and, in the last one, the old
 * value still readable.
 */
#include "settings/qtsettingsstore.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

// Each case points QSettings at a fresh folder before touching the store.
class TestQtSettingsStore : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void roundTrip();
    void handEditedFile_data();
    void handEditedFile();
    void saveIntoAnUnusableFolderFails();
    void failedSaveKeepsEarlierValues();

private:
    QString file() const { return m_dir->filePath(QStringLiteral("Morvane/Morvane.conf")); }
    std::unique_ptr<QTemporaryDir> m_dir;
    QtSettingsStore m_store;
};

void TestQtSettingsStore::init()
{
    // Assigning the new folder destroys the previous one and its files, so no saved value carries
    // over.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // setPath() affects only QSettings objects created after it, so it has to come before the
    // store is used.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir->path());
}

void TestQtSettingsStore::roundTrip()
{
    const QString app = QStringLiteral("Morvane");
    const QString section = QStringLiteral("Properties");
    QCOMPARE(m_store.get(app, section, QStringLiteral("Settings"), QStringLiteral("dflt")), QStringLiteral("dflt"));
    QVERIFY(m_store.save(app, section, QStringLiteral("Settings"), QStringLiteral("19200,e,7,2")).ok());
    QVERIFY(m_store.save(app, section, QStringLiteral("CommPort"), QStringLiteral("3")).ok());
    QCOMPARE(m_store.get(app, section, QStringLiteral("Settings"), QString()), QStringLiteral("19200,e,7,2"));
    QCOMPARE(m_store.get(app, section, QStringLiteral("CommPort"), QString()), QStringLiteral("3"));
    QVERIFY(m_store.save(app, section, QStringLiteral("CommPort"), QStringLiteral("4")).ok());
    QCOMPARE(m_store.get(app, section, QStringLiteral("CommPort"), QString()), QStringLiteral("4"));
    QVERIFY(QFile::exists(file()));
}

void TestQtSettingsStore::handEditedFile_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("expected");
    QTest::newRow("quoted") << QByteArray("Settings=\"9600,n,8,1\"") << QStringLiteral("9600,n,8,1");
    // QSettings reads unquoted commas as a list; the parts must come back joined as one text.
    QTest::newRow("unquoted commas") << QByteArray("Settings=9600,n,8,1") << QStringLiteral("9600,n,8,1");
    QTest::newRow("plain") << QByteArray("Settings=abc") << QStringLiteral("abc");
    // The key is present with no value, so the result is an empty text and not "default".
    QTest::newRow("empty") << QByteArray("Settings=") << QString();
}

void TestQtSettingsStore::handEditedFile()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, expected);
    // QFile::open() creates the file but not its parent folder.
    QVERIFY(QDir().mkpath(QFileInfo(file()).path()));
    QFile f(file());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[Properties]\n" + line + "\n");
    f.close();
    QCOMPARE(m_store.get(QStringLiteral("Morvane"), QStringLiteral("Properties"), QStringLiteral("Settings"),
                         QStringLiteral("default")),
             expected);
}

void TestQtSettingsStore::saveIntoAnUnusableFolderFails()
{
    // A plain file where the store's folder should be: no folder can be made there, even by root.
    QFile blocker(QFileInfo(file()).path());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const Error e = m_store.save(QStringLiteral("Morvane"), QStringLiteral("Properties"),
                                 QStringLiteral("Settings"), QStringLiteral("9600,n,8,1"));
    QCOMPARE(e.code, int(Error::StoreFailed));
    QVERIFY(!e.description.isEmpty());
}

void TestQtSettingsStore::failedSaveKeepsEarlierValues()
{
    // Permission bits do not hold root back, so the save below would succeed.
    if (::geteuid() == 0)
        QSKIP("root writes through read-only folders");
    const QString app = QStringLiteral("Morvane");
    const QString section = QStringLiteral("Properties");
    QVERIFY(m_store.save(app, section, QStringLiteral("Settings"), QStringLiteral("9600,n,8,1")).ok());
    const QString folder = QFileInfo(file()).path();
    QVERIFY(QFile::setPermissions(file(), QFile::ReadOwner));
    // Without write permission on the folder, no new file can be created in it or renamed over the
    // old one.
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    const Error e = m_store.save(app, section, QStringLiteral("Settings"), QStringLiteral("19200,e,7,2"));
    // Permissions come back before the checks: a failing check leaves the function at once, and a
    // read-only folder could not be emptied when m_dir is deleted.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::setPermissions(file(), QFile::ReadOwner | QFile::WriteOwner);
    QVERIFY(!e.ok());
    QCOMPARE(m_store.get(app, section, QStringLiteral("Settings"), QString()), QStringLiteral("9600,n,8,1"));
}

QTEST_GUILESS_MAIN(TestQtSettingsStore)
#include "test_qtsettingsstore.moc"

// The access token's file on Windows, run under Wine: made once and read back, and refused
// where the file at its name is not one the service made.

#include "service/token.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestTokenWin : public QObject
{
    Q_OBJECT

private slots:
    void madeOnce();
    void refused_data();
    void refused();
};

void TestTokenWin::madeOnce()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const Service::TokenResult first = Service::loadOrMakeToken(dir.path());
    QCOMPARE(first.error, QString());
    QCOMPARE(first.token.size(), 64);
    QFile file(Service::tokenPath(dir.path()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), first.token + '\n');
    file.close();
    // Nothing left beside it by the write.
    QCOMPARE(QDir(dir.filePath(QStringLiteral("Morvane"))).entryList(QDir::Files | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("morvaned.token")});
    QCOMPARE(Service::loadOrMakeToken(dir.path()).token, first.token);
    QTemporaryDir other;
    QVERIFY(Service::loadOrMakeToken(other.path()).token != first.token);
}

void TestTokenWin::refused_data()
{
    QTest::addColumn<QByteArray>("content");  // empty: a folder at the file's name
    QTest::addColumn<QString>("why");

    QTest::newRow("short") << QByteArray(63, 'a') << "non contiene un token valido";
    QTest::newRow("capitals") << QByteArray(64, 'A') << "non contiene un token valido";
    QTest::newRow("too long") << QByteArray(65, 'a') << "non contiene un token valido";
    QTest::newRow("a folder") << QByteArray() << "non si può leggere";
}

void TestTokenWin::refused()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, why);

    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Morvane")));
    const QString path = Service::tokenPath(dir.path());
    if (content.isEmpty()) {
        QVERIFY(QDir().mkpath(path));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    const Service::TokenResult r = Service::loadOrMakeToken(dir.path());
    QVERIFY(r.token.isEmpty());
    QVERIFY2(r.error.contains(why), qPrintable(r.error));
    // Left as it was: a token is never made over what the user put there.
    if (content.isEmpty()) {
        QVERIFY(QFileInfo(path).isDir());
    } else {
        QFile kept(path);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), content);
    }
}

QTEST_GUILESS_MAIN(TestTokenWin)
#include "test_token_win.moc"

// A window centred by its frame follows a later change of its own size while it lies
// where it was put, and stays where the user moved it.
#include "widgets/framecentring.h"

#include <QScreen>
#include <QTest>
#include <QWidget>

namespace {

bool centred(const QWidget &window)
{
    const QPoint off = window.frameGeometry().center() - window.screen()->geometry().center();
    return std::abs(off.x()) <= 1 && std::abs(off.y()) <= 1;
}

} // namespace

class TestFrameCentring : public QObject
{
    Q_OBJECT
private slots:
    void laterSize_data();
    void laterSize();
};

void TestFrameCentring::laterSize_data()
{
    QTest::addColumn<QPoint>("moved");  // by the user before the window grows
    QTest::addColumn<bool>("centredAgain");
    QTest::newRow("where it was put") << QPoint() << true;
    QTest::newRow("moved by the user") << QPoint(40, 30) << false;
}

void TestFrameCentring::laterSize()
{
    QFETCH(QPoint, moved);
    QFETCH(bool, centredAgain);
    QWidget window;
    window.resize(300, 200);
    new FrameCentring(&window, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(centred(window));
    // Long after the frame was looked for.
    QTest::qWait(400);
    if (!moved.isNull())
        window.move(window.pos() + moved);
    const QPoint before = window.frameGeometry().topLeft();
    window.resize(500, 360);
    if (centredAgain) {
        QTRY_VERIFY_WITH_TIMEOUT(centred(window), 5000);
    } else {
        QTest::qWait(200);
        QCOMPARE(window.frameGeometry().topLeft(), before);
        QVERIFY(!centred(window));
    }
}

QTEST_MAIN(TestFrameCentring)
#include "test_framecentring.moc"

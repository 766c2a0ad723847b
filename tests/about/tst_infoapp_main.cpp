// The About window as the user reaches it: from the main window's "About" item.

#include "about/infoapp.h"
#include "app/mainwindow.h"
#include "support/testapp.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {

// Distinct from the black the window sets, so a reloaded link line can be told apart.
const QColor defaultText(0x33, 0x66, 0x33);
const QColor blue(0, 0, 255);

// The program started as main() starts it.
struct Rig : FakeApp
{
    // start() comes first because window() is used right after it. A window that never shows ends
    // the whole run through qFatal, since a QVERIFY here would leave only the constructor and let
    // the test go on.
    Rig()
    {
        start();
        if (!QTest::qWaitForWindowExposed(window()))
            qFatal("main window not exposed");
    }
    InfoApp *about() const { return app()->aboutWindow(); }
    // Looks the label up on each call, so after a reopening it reads the new window's link, not
    // the old one's.
    QColor linkColour() const { return find(QStringLiteral("Label1_2"))->palette().color(QPalette::WindowText); }
};

// Counts by object name among all top-level widgets, so a second About window would be noticed
// even though about() returns just one. Hidden ones add 0.
int openAboutWindows()
{
    int n = 0;
    for (const QWidget *w : QApplication::topLevelWidgets())
        n += w->objectName() == QLatin1String("Info_app") && w->isVisible();
    return n;
}

} // namespace

class TestInfoAppFromMain : public QObject
{
    Q_OBJECT

private slots:
    // Runs before any window exists, so that labels with no colour of their own take defaultText
    // from the application palette.
    void initTestCase()
    {
        QPalette palette = QApplication::palette();
        palette.setColor(QPalette::WindowText, defaultText);
        QApplication::setPalette(palette);
    }

    void aboutShowsOneWindowAndReloadsItAfterClosing()
    {
        Rig rig;
        rig.choose(QStringLiteral("About"));
        QVERIFY(rig.about());
        QVERIFY(QTest::qWaitForWindowExposed(rig.about()));
        // QPointer turns null when the window is destroyed, so the check after OK tells a deleted
        // window from a hidden one.
        QPointer<InfoApp> first = rig.about();
        QVERIFY(!first->parentWidget());  // modeless, no owner window

        // Hovering turns the link blue, and that colour then serves as a mark: a reload would put
        // defaultText back, so finding blue later shows that the window kept its state.
        QTest::mouseMove(rig.find(QStringLiteral("Label1_2")));
        QCOMPARE(rig.linkColour(), blue);

        // Chosen again while open: the same window, brought to the front, not reloaded.
        rig.window()->activateWindow();
        // The main window must be active first, or the later isActiveWindow() check could pass
        // without About being raised.
        QVERIFY(QTest::qWaitForWindowActive(rig.window()));
        rig.choose(QStringLiteral("About"));
        QCOMPARE(rig.about(), first);
        QCOMPARE(openAboutWindows(), 1);
        QTRY_VERIFY(first->isActiveWindow());
        QCOMPARE(rig.linkColour(), blue);

        first->showMinimized();
        QTRY_VERIFY(first->isMinimized());
        rig.choose(QStringLiteral("About"));
        QCOMPARE(rig.about(), first);
        QTRY_VERIFY(!first->isMinimized());

        QTest::mouseClick(rig.find(QStringLiteral("Command1")), Qt::LeftButton);
        QTRY_VERIFY(first.isNull());
        QCOMPARE(openAboutWindows(), 0);

        rig.choose(QStringLiteral("About"));
        QVERIFY(rig.about());
        QCOMPARE(openAboutWindows(), 1);
        QCOMPARE(rig.linkColour(), defaultText);
        QCOMPARE(qobject_cast<QLabel *>(rig.find(QStringLiteral("Label3")))->text(), QStringLiteral("Morvane 1.0.3"));
        QCOMPARE(qobject_cast<QLabel *>(rig.find(QStringLiteral("Label1_3")))->text(),
                 QStringLiteral("Ver:  1.0.3 del: 19/04/2005"));
    }

    void programEndsWhenTheLastWindowCloses_data()
    {
        QTest::addColumn<bool>("exitFirst");
        QTest::newRow("Exit, then OK") << true;
        QTest::newRow("OK, then Exit") << false;
    }

    // Runs the event loop itself, since only there does closing the last window end it.
    void programEndsWhenTheLastWindowCloses()
    {
        QFETCH(bool, exitFirst);

        Rig rig;
        rig.choose(QStringLiteral("About"));
        QVERIFY(QTest::qWaitForWindowExposed(rig.about()));
        QPointer<QWidget> ok = rig.find(QStringLiteral("Command1"));

        QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
        QVERIFY(lastClosed.isValid());
        bool stillRunningAfterFirstClose = false;
        bool otherStillOpen = false;
        bool timedOut = false;

        const auto closeFirst = [&] {
            if (exitFirst)
                rig.choose(QStringLiteral("Exit"));
            else if (ok)
                QTest::mouseClick(ok, Qt::LeftButton);
        };
        const auto closeSecond = [&] {
            // Read before the second close: an empty spy means that the first close was not taken
            // for the last.
            stillRunningAfterFirstClose = lastClosed.isEmpty();
            if (exitFirst) {
                otherStillOpen = rig.about() && rig.about()->isVisible();
                if (ok)
                    QTest::mouseClick(ok, Qt::LeftButton);
            } else {
                otherStillOpen = rig.window() && rig.window()->isVisible();
                if (rig.window())
                    rig.choose(QStringLiteral("Exit"));
            }
        };
        // The outer timer fires once exec() runs. The inner one is set only after closeFirst(),
        // which gives the loop a turn to handle the first close before the second. Capturing
        // locals by reference works because exec() keeps this function's frame alive.
        QTimer::singleShot(0, qApp, [&] {
            closeFirst();
            QTimer::singleShot(0, qApp, closeSecond);
        });
        // Only a safety net: the loop normally ends within a few events.
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, qApp, [&] {
            timedOut = true;
            QCoreApplication::quit();
        });
        guard.start(60000);

        QCoreApplication::exec();
        // A timeout ends exec() too, so it is ruled out before the other flags are read.
        QVERIFY(!timedOut);
        QVERIFY2(stillRunningAfterFirstClose, "the program ended with a window still open");
        QVERIFY(otherStillOpen);
        // Exactly one signal over both closes, in either order.
        QCOMPARE(lastClosed.size(), 1);
        QTRY_VERIFY(!rig.about());
    }
};

QTEST_MAIN(TestInfoAppFromMain)
#include "tst_infoapp_main.moc"

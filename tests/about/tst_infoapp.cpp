#include "about/aboutlines.h"
#include "about/infoapp.h"
#include "support/fakes.h"

#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QWindow>
#include <QtTest>

namespace {

// A window the test opens; deleted at the end of the test unless it closed itself.
struct Opened
{
    explicit Opened(InfoApp *w) : window(w) {}
    Opened(const Opened &) = delete;
    Opened &operator=(const Opened &) = delete;
    ~Opened() { delete window; }

    QPointer<InfoApp> window;
    InfoApp *operator->() const { return window; }
    template <typename T = QWidget>
    T *child(const char *name) const
    {
        auto w = window->findChild<T *>(QLatin1String(name));
        if (!w)
            qFatal("no control %s", name);
        return w;
    }
};

// Distinct from the black the window sets, so that "left in the default colour" and
// "set to black" tell apart.
const QColor defaultText(0x33, 0x66, 0x33);
const QColor blue(0, 0, 255);
const QColor black(0, 0, 0);

// Somewhere on the screen away from the window, so each row's first move is a real move.
const QPoint awayFromWindow(790, 590);

QColor linkColour(const Opened &w)
{
    return w.child<QLabel>("Label1_2")->palette().color(QPalette::WindowText);
}

} // namespace

class TestInfoApp : public QObject
{
    Q_OBJECT

private:
    FakeOpener opener;

    InfoApp *show()
    {
        auto w = new InfoApp(opener);
        w->show();
        if (!QTest::qWaitForWindowExposed(w))
            qFatal("window not exposed");
        return w;
    }

    // Where to put the mouse for a named spot of the window.
    static std::pair<QWidget *, QPoint> spot(const Opened &w, const QByteArray &name)
    {
        if (name == QByteArray("margin"))
            return {w.window, QPoint(4, 90)};  // left of Frame1
        if (name == QByteArray("frame"))
            return {w.child("Frame1"), QPoint(150, 92)};  // between link and version lines
        if (name == QByteArray("title"))
            return {w.child("Label3"), w.child("Label3")->rect().center()};
        if (name == QByteArray("ok"))
            return {w.child("Command1"), w.child("Command1")->rect().center()};
        QWidget *line = w.window->findChild<QWidget *>(QStringLiteral("Label1_") + QLatin1Char(name.back()));
        if (!name.startsWith("line") || !line)
            qFatal("unknown spot %s", name.constData());
        return {line, line->rect().center()};
    }

private slots:
    void initTestCase()
    {
        QPalette palette = QApplication::palette();
        palette.setColor(QPalette::WindowText, defaultText);
        QApplication::setPalette(palette);
    }

    void init() { opener.calls.clear(); }

    void loadFillsTheLines()
    {
        const Opened w(show());
        QCOMPARE(w.child<QLabel>("Label3")->text(), QStringLiteral("Morvane 1.0.3"));
        QCOMPARE(w.child<QLabel>("Label1_0")->text(), AboutLines::creditLine());
        QCOMPARE(w.child<QLabel>("Label1_1")->text(), AboutLines::mailLine());
        QCOMPARE(w.child<QLabel>("Label1_2")->text(), AboutLines::webLine());
        QCOMPARE(w.child<QLabel>("Label1_3")->text(), QStringLiteral("Ver:  1.0.3 del: 19/04/2005"));

        // open_link puts the scheme in front, so the line must not carry one.
        QVERIFY(!AboutLines::webLine().isEmpty());
        QVERIFY(!AboutLines::webLine().contains(QLatin1String("://")));

        const QFont title = w.child<QLabel>("Label3")->font();
        QVERIFY(title.bold());
        QVERIFY(title.underline());
        QCOMPARE(title.pointSizeF(), 9.75);
        for (const char *name : {"Label1_0", "Label1_1", "Label1_2", "Label1_3"}) {
            QLabel *line = w.child<QLabel>(name);
            QCOMPARE(line->font(), QApplication::font());
            QVERIFY(line->wordWrap());
            QCOMPARE(line->palette().color(QPalette::WindowText), defaultText);
        }
    }

    void window()
    {
        const Opened w(show());
        QCOMPARE(w->objectName(), QStringLiteral("Info_app"));
        QCOMPARE(w->windowTitle(), QStringLiteral("Info"));
        QVERIFY(!w->windowIcon().isNull());

        // A window of its own (so it has a task-bar entry), minimise box, no maximise box.
        const Qt::WindowFlags flags = w->windowFlags();
        QCOMPARE(flags & Qt::WindowType_Mask, Qt::Window);
        QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));

        // Client area: (3765, 3420) on the screen, 4680 x 2745 twips.
        QCOMPARE(w->geometry(), QRect(251, 228, 312, 183));
        QCOMPARE(w->mapToGlobal(QPoint(0, 0)), QPoint(251, 228));
    }

    void layout_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<bool>("grows");  // keeps width, may be taller to fit its text

        QTest::newRow("Frame1") << QByteArray("Frame1") << QRect(8, 0, 297, 177) << false;
        QTest::newRow("Label3") << QByteArray("Label3") << QRect(40, 8, 217, 17) << false;
        QTest::newRow("Label1_0") << QByteArray("Label1_0") << QRect(7, 32, 280, 13) << true;
        QTest::newRow("Label1_1") << QByteArray("Label1_1") << QRect(8, 48, 280, 13) << true;
        QTest::newRow("Label1_2") << QByteArray("Label1_2") << QRect(8, 64, 280, 13) << true;
        QTest::newRow("Label1_3") << QByteArray("Label1_3") << QRect(8, 104, 280, 13) << true;
        QTest::newRow("Command1") << QByteArray("Command1") << QRect(104, 136, 89, 33) << false;
    }

    void layout()
    {
        QFETCH(QByteArray, name);
        QFETCH(QRect, rect);
        QFETCH(bool, grows);

        const Opened w(show());
        QWidget *control = w.window->findChild<QWidget *>(QString::fromLatin1(name));
        QVERIFY(control);
        const QRect before = control->geometry();
        if (grows) {
            QCOMPARE(before.topLeft(), rect.topLeft());
            QCOMPARE(before.width(), rect.width());
            QVERIFY(before.height() >= rect.height());
            QVERIFY(before.height() >= control->heightForWidth(rect.width()));
        } else {
            QCOMPARE(before, rect);
        }

        // The border is sizable, and resizing lays nothing out again.
        w->resize(500, 400);
        QTRY_COMPARE(w->size(), QSize(500, 400));
        QCOMPARE(control->geometry(), before);
    }

    void longLineWrapsDownwards()
    {
        // A font wide enough that the credit line cannot fit on one line: letters spaced
        // out at the default size, since a larger size grows the whole layout with it.
        const QFont appFont = QApplication::font();
        QFont big = appFont;
        big.setLetterSpacing(QFont::PercentageSpacing, 400);
        QApplication::setFont(big);
        const Opened w(show());
        QApplication::setFont(appFont);

        QLabel *credit = w.child<QLabel>("Label1_0");
        const int oneLine = QFontMetrics(credit->font()).lineSpacing();
        QVERIFY2(QFontMetrics(credit->font()).horizontalAdvance(credit->text()) > 280,
                 "the credit line is too short to wrap");
        QCOMPARE(credit->geometry().topLeft(), QPoint(7, 32));
        QCOMPARE(credit->width(), 280);
        QVERIFY(credit->height() > oneLine);
        QVERIFY(credit->height() >= credit->heightForWidth(280));
    }

    // OK has the focus as the window opens; Tab and Shift+Tab go between it and the link
    // line, the one line that takes the keyboard. A click leaves the focus where it is.
    void onlyTheLinkTakesTheKeyboard()
    {
        const Opened w(show());
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.window));
        QWidget *ok = w.child("Command1");
        QWidget *link = w.child("Label1_2");
        QTRY_COMPARE(QApplication::focusWidget(), ok);
        QTest::keyClick(w.window, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), link);
        QTest::keyClick(w.window, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), ok);
        QTest::keyClick(w.window, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), link);
        QTest::keyClick(w.window, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), ok);
        QTest::mouseClick(link, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), ok);
        for (const char *line : {"Label1_0", "Label1_1", "Label1_3", "Label3"})
            QCOMPARE(w.child(line)->focusPolicy(), Qt::NoFocus);
        QCOMPARE(opener.calls.size(), 1);  // the click's
    }

    void keyOnTheLinkOpensIt_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("opened");
        QTest::newRow("Return") << int(Qt::Key_Return) << 1;
        QTest::newRow("Enter of the keypad") << int(Qt::Key_Enter) << 1;
        QTest::newRow("Space") << int(Qt::Key_Space) << 1;
        QTest::newRow("a letter") << int(Qt::Key_A) << 0;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << 0;
    }

    // Through the same opener, to the same address, as a click; the window stays open.
    void keyOnTheLinkOpensIt()
    {
        QFETCH(int, key);
        QFETCH(int, opened);
        const Opened w(show());
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.window));
        QTRY_COMPARE(QApplication::focusWidget(), w.child("Command1"));
        QTest::keyClick(w.window, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w.child("Label1_2"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QCOMPARE(opener.calls.size(), opened);
        if (opened) {
            QCOMPARE(opener.calls[0].url.scheme(), QStringLiteral("http"));
            QCOMPARE(opener.calls[0].url.host(), w.child<QLabel>("Label1_2")->text());
        }
        QVERIFY(w.window);
        QVERIFY(w->isVisible());
    }

    void linkColourFollowsTheMouse_data()
    {
        QTest::addColumn<QByteArrayList>("moves");
        QTest::addColumn<QColor>("expected");

        QTest::newRow("no move yet") << QByteArrayList{} << defaultText;
        QTest::newRow("onto the link") << QByteArrayList{"line2"} << blue;
        QTest::newRow("link, frame inside") << QByteArrayList{"line2", "frame"} << blue;
        QTest::newRow("link, title") << QByteArrayList{"line2", "title"} << blue;
        QTest::newRow("link, OK") << QByteArrayList{"line2", "ok"} << blue;
        QTest::newRow("link, title, OK, frame") << QByteArrayList{"line2", "title", "ok", "frame"} << blue;
        QTest::newRow("link, credit") << QByteArrayList{"line2", "line0"} << black;
        QTest::newRow("link, mail") << QByteArrayList{"line2", "line1"} << black;
        QTest::newRow("link, version") << QByteArrayList{"line2", "line3"} << black;
        QTest::newRow("link, margin") << QByteArrayList{"line2", "margin"} << black;
        QTest::newRow("link, frame, margin") << QByteArrayList{"line2", "frame", "margin"} << black;
        QTest::newRow("margin first") << QByteArrayList{"margin"} << black;
        QTest::newRow("credit first") << QByteArrayList{"line0"} << black;
        QTest::newRow("only frame, title, OK") << QByteArrayList{"frame", "title", "ok"} << defaultText;
        QTest::newRow("version, frame") << QByteArrayList{"line3", "frame"} << black;
        QTest::newRow("margin, link") << QByteArrayList{"margin", "line2"} << blue;
        QTest::newRow("link, mail, frame, link") << QByteArrayList{"line2", "line1", "frame", "line2"} << blue;
    }

    void linkColourFollowsTheMouse()
    {
        QFETCH(QByteArrayList, moves);
        QFETCH(QColor, expected);

        QCursor::setPos(awayFromWindow);
        const Opened w(show());
        QWidget *frame = w.child("Frame1");
        QCOMPARE(frame->childAt(spot(w, "frame").second), nullptr);
        QCOMPARE(w->childAt(spot(w, "margin").second), nullptr);

        for (const QByteArray &move : moves) {
            const auto [widget, pos] = spot(w, move);
            QTest::mouseMove(widget, pos);
        }
        QCOMPARE(linkColour(w), expected);
    }

    // A button held down sends the moves to the control it was pressed on; those over
    // the title or OK must not reach the margins' handler either.
    void dragsInsideTheFrameChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("spot");
        QTest::newRow("title") << QByteArray("title");
        QTest::newRow("OK, right button") << QByteArray("ok");
        QTest::newRow("frame inside") << QByteArray("frame");
    }

    void dragsInsideTheFrameChangeNothing()
    {
        QFETCH(QByteArray, spot);

        QCursor::setPos(awayFromWindow);
        const Opened w(show());
        QTest::mouseMove(w.child("Label1_2"));
        QCOMPARE(linkColour(w), blue);

        const auto [widget, pos] = TestInfoApp::spot(w, spot);
        QTest::mousePress(widget, Qt::RightButton, {}, pos);
        QTest::mouseMove(widget, pos + QPoint(1, 1));
        QTest::mouseRelease(widget, Qt::RightButton, {}, pos + QPoint(1, 1));
        QCOMPARE(linkColour(w), blue);
        QCOMPARE(opener.calls.size(), 0);
    }

    void clickOnALine_data()
    {
        QTest::addColumn<QByteArray>("spot");
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<bool>("opens");

        QTest::newRow("credit") << QByteArray("line0") << Qt::LeftButton << false;
        QTest::newRow("mail") << QByteArray("line1") << Qt::LeftButton << false;
        QTest::newRow("link") << QByteArray("line2") << Qt::LeftButton << true;
        QTest::newRow("version") << QByteArray("line3") << Qt::LeftButton << false;
        QTest::newRow("title") << QByteArray("title") << Qt::LeftButton << false;
        QTest::newRow("frame inside") << QByteArray("frame") << Qt::LeftButton << false;
        QTest::newRow("margin") << QByteArray("margin") << Qt::LeftButton << false;
        QTest::newRow("link, right button") << QByteArray("line2") << Qt::RightButton << false;
    }

    void clickOnALine()
    {
        QFETCH(QByteArray, spot);
        QFETCH(Qt::MouseButton, button);
        QFETCH(bool, opens);

        const Opened w(show());
        const auto [widget, pos] = TestInfoApp::spot(w, spot);
        QTest::mouseClick(widget, button, {}, pos);

        if (!opens) {
            QCOMPARE(opener.calls.size(), 0);
            return;
        }
        QCOMPARE(opener.calls.size(), 1);
        const QString expected = QStringLiteral("http://") + w.child<QLabel>("Label1_2")->text();
        QCOMPARE(opener.calls[0].url.toString(), expected);
        QCOMPARE(opener.calls[0].url.scheme(), QStringLiteral("http"));
        QCOMPARE(opener.calls[0].url.host(), w.child<QLabel>("Label1_2")->text());
#ifdef Q_OS_WIN
        QCOMPARE(opener.calls[0].workingDirectory, QStringLiteral("C:\\"));
#else
        QCOMPARE(opener.calls[0].workingDirectory, QStringLiteral("/"));
#endif
        // Nothing comes back from the shell, so the window stays as it was.
        QVERIFY(w->isVisible());
    }

    void linkPressedThenReleasedElsewhereOpensNothing()
    {
        const Opened w(show());
        QWidget *link = w.child("Label1_2");
        QTest::mousePress(link, Qt::LeftButton, {}, link->rect().center());
        QTest::mouseRelease(link, Qt::LeftButton, {}, QPoint(link->width() / 2, link->height() + 30));
        QCOMPARE(opener.calls.size(), 0);
    }

    // The link line's colours under the mouse and away from it. A dark palette (text
    // lighter than the background) gives its own link and text colours; a light one keeps
    // the window's blue and black, whatever link colour it carries.
    void linkColoursFollowThePalette_data()
    {
        QTest::addColumn<QColor>("window");
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("link");
        QTest::addColumn<QColor>("onLink");
        QTest::addColumn<QColor>("offLink");

        QTest::newRow("light") << QColor(0xef, 0xef, 0xef) << defaultText << QColor(0x11, 0x22, 0xcc)
                               << blue << black;
        QTest::newRow("white, black text") << QColor(0xff, 0xff, 0xff) << QColor(0, 0, 0)
                                           << QColor(0x2a, 0x82, 0xda) << blue << black;
        QTest::newRow("dark") << QColor(0x2a, 0x2a, 0x2a) << QColor(0xee, 0xee, 0xee)
                              << QColor(0x8a, 0xb4, 0xf8) << QColor(0x8a, 0xb4, 0xf8)
                              << QColor(0xee, 0xee, 0xee);
        QTest::newRow("near black, grey text") << QColor(0x10, 0x10, 0x14) << QColor(0x9a, 0x9a, 0x9a)
                                               << QColor(0x3d, 0xae, 0xe9) << QColor(0x3d, 0xae, 0xe9)
                                               << QColor(0x9a, 0x9a, 0x9a);
    }

    void linkColoursFollowThePalette()
    {
        QFETCH(QColor, window);
        QFETCH(QColor, text);
        QFETCH(QColor, link);
        QFETCH(QColor, onLink);
        QFETCH(QColor, offLink);

        // The desktop's theme, for this row only.
        struct Theme
        {
            QPalette before = QApplication::palette();
            ~Theme() { QApplication::setPalette(before); }
        } theme;
        QPalette palette = theme.before;
        palette.setColor(QPalette::Window, window);
        palette.setColor(QPalette::WindowText, text);
        palette.setColor(QPalette::Link, link);
        QApplication::setPalette(palette);
        QCursor::setPos(awayFromWindow);
        const Opened w(show());

        QTest::mouseMove(w.child("Label1_2"));
        QCOMPARE(linkColour(w), onLink);
        QTest::mouseMove(w.child("Label1_1"));
        QCOMPARE(linkColour(w), offLink);
        QTest::mouseMove(w.child("Label1_2"));
        QTest::mouseMove(w.window, spot(w, "margin").second);
        QCOMPARE(linkColour(w), offLink);
    }

    // A double-click is a click and then a second press, which the window system turns
    // into the double-click event: the address opens once. Sent to the native window, as
    // the window system sends it, so that the widgets get the events a real one gives.
    void doubleClickOnTheLinkOpensOnce()
    {
        const Opened w(show());
        QWidget *link = w.child("Label1_2");
        const QPoint onLink = link->mapTo(w.window, link->rect().center());
        QTest::mouseDClick(w->windowHandle(), Qt::LeftButton, {}, onLink);
        QCOMPARE(opener.calls.size(), 1);

        // Two clicks apart are two clicks.
        QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {}, onLink);
        QCOMPARE(opener.calls.size(), 2);
    }

    void closingDestroysAndReopeningStartsAfresh_data()
    {
        QTest::addColumn<bool>("byOk");
        QTest::newRow("OK button") << true;
        QTest::newRow("close box") << false;
    }

    void closingDestroysAndReopeningStartsAfresh()
    {
        QFETCH(bool, byOk);

        QCursor::setPos(awayFromWindow);
        {
            const Opened w(show());
            QTest::mouseMove(w.child("Label1_2"));
            QCOMPARE(linkColour(w), blue);

            if (byOk)
                QTest::mouseClick(w.child("Command1"), Qt::LeftButton);
            else
                QVERIFY(w.window->close());
            QVERIFY(!w.window || !w.window->isVisible());
            QTRY_VERIFY(w.window.isNull());
        }

        const Opened again(show());
        QCOMPARE(linkColour(again), defaultText);
        QCOMPARE(again.child<QLabel>("Label3")->text(), QStringLiteral("Morvane 1.0.3"));
        QCOMPARE(again.child<QLabel>("Label1_2")->text(), AboutLines::webLine());
        QCOMPARE(again.child<QLabel>("Label1_3")->text(), QStringLiteral("Ver:  1.0.3 del: 19/04/2005"));
    }
};

QTEST_MAIN(TestInfoApp)
#include "tst_infoapp.moc"

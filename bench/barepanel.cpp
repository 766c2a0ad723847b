// The benchmark's Qt floors for the panel, with nothing of the project's own:
//   morvane-bench-bare-panel start
//       a main window with a menu bar and a status bar, a serial port object made (so
//       that Qt Serial Port is loaded as the panel loads it), shown; then it idles until
//       the benchmark ends it
//   morvane-bench-bare-panel paint DEVICE
//       a window with one round widget, the device open on a read notifier. Each line on
//       stdin sends the next command ("L11", then "L10", ...); the first two bytes read back
//       set the widget's colour through update(), as a plain Qt program paints, and
//       "done <read ns>" goes to stdout. At start "ready <window> <x> <y> <left> <top>
//       <right> <bottom>" names the window, the widget's centre in it and the window's
//       frame on the screen.

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QSerialPort>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

qint64 monotonicNs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

class Dot : public QWidget
{
public:
    using QWidget::QWidget;
    QColor colour{0x80, 0, 0};

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(colour);
        painter.drawEllipse(QRectF(rect()).adjusted(0, 0, -1, -1));
    }
};

int start(QApplication &app)
{
    QMainWindow window;
    QMenu *menu = window.menuBar()->addMenu(QStringLiteral("File"));
    menu->addAction(QStringLiteral("Exit"), &window, &QWidget::close);
    window.menuBar()->addMenu(QStringLiteral("?"))->addAction(QStringLiteral("About"));
    window.statusBar()->showMessage(QStringLiteral("ready"));
    QSerialPort port;
    port.setPortName(QStringLiteral("ttyS0"));
    window.resize(362, 262);
    window.show();
    return app.exec();
}

// Once the window is on the screen, says where.
void announce(QWidget &window, Dot &dot)
{
    const auto poll = new QTimer(&window);
    QObject::connect(poll, &QTimer::timeout, &window, [&window, &dot, poll] {
        if (!window.windowHandle() || !window.windowHandle()->isExposed())
            return;
        poll->stop();
        const QPoint centre = dot.mapTo(&window, dot.rect().center());
        const QRect frame = window.frameGeometry();
        std::printf("ready %llu %d %d %d %d %d %d\n", static_cast<unsigned long long>(window.winId()), centre.x(),
                    centre.y(), frame.left(), frame.top(), frame.right(), frame.bottom());
        std::fflush(stdout);
    });
    poll->start(10);
}

int paint(QApplication &app, const char *device)
{
    const int fd = ::open(device, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return 1;
    termios raw{};
    ::tcgetattr(fd, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(fd, TCSANOW, &raw);

    QWidget window;
    window.resize(200, 200);
    Dot dot(&window);
    dot.setGeometry(50, 50, 100, 100);
    // Away from the panel, which stands at the screen's top left.
    const QRect screen = app.primaryScreen()->geometry();
    window.move(screen.right() - 220, screen.bottom() - 220);
    window.show();
    announce(window, dot);

    QByteArray reply;
    bool on = false;
    QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, &app, [&] {
        char line[64];
        const ssize_t n = ::read(STDIN_FILENO, line, sizeof line);
        if (n <= 0) {
            QCoreApplication::quit();
            return;
        }
        on = !on;
        reply.clear();
        const char cmd[] = {'L', '1', on ? '1' : '0'};
        if (::write(fd, cmd, 3) != 3)
            QCoreApplication::exit(1);
    });
    QSocketNotifier line(fd, QSocketNotifier::Read);
    QObject::connect(&line, &QSocketNotifier::activated, &app, [&] {
        char buffer[64];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0 || reply.size() >= 2)
            return;
        reply.append(buffer, n);
        if (reply.size() < 2)
            return;
        const qint64 read = monotonicNs();
        dot.colour = on ? QColor(0xFF, 0, 0) : QColor(0x80, 0, 0);
        dot.update();
        std::printf("done %lld\n", static_cast<long long>(read));
        std::fflush(stdout);
    });
    const int result = app.exec();
    ::close(fd);
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc == 2 && qstrcmp(argv[1], "start") == 0)
        return start(app);
    if (argc == 3 && qstrcmp(argv[1], "paint") == 0)
        return paint(app, argv[2]);
    std::fprintf(stderr, "usage: morvane-bench-bare-panel start | paint DEVICE\n");
    return 2;
}

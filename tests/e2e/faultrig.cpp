#include "e2e/faultrig.h"

#include "app/lamp.h"
#include "base/appinfo.h"
#include "device/channel.h"
#include "settings/comsetform.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>

Watchdog::Watchdog(const QString &what, int seconds)
    : m_thread([this, text = what.toStdString(), seconds] {
          std::unique_lock<std::mutex> lock(m_mutex);
          if (!m_finished.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_done; })) {
              std::fprintf(stderr, "HANG: %s did not end within %d s\n", text.c_str(), seconds);
              std::fflush(stderr);
              std::abort();
          }
      })
{
}

Watchdog::~Watchdog()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_done = true;
    }
    m_finished.notify_all();
    m_thread.join();
}

FaultPanel::FaultPanel(const QString &device)
{
    mapDevice(device);
    reopen();
}

FaultPanel::~FaultPanel() = default;

void FaultPanel::mapDevice(const QString &device)
{
    // Descriptors name the device itself, not a link to it.
    const QString target = QFileInfo(device).canonicalFilePath();
    m_device = target.isEmpty() ? device : target;
    app.mapDevice(device);
}

void FaultPanel::reopen()
{
    app.start();
    window = app.window();
    port = app.port();
}

ComSetForm *FaultPanel::setupCom()
{
    app.choose(QStringLiteral("com_set"));
    return app.app()->settingsWindow();
}

QPushButton *FaultPanel::button(const QString &name) const
{
    auto *b = window ? window->findChild<QPushButton *>(name) : nullptr;
    if (!b)
        qFatal("no button %s", qPrintable(name));
    return b;
}

ClickResult FaultPanel::click(const QString &name, int tickMs)
{
    ClickResult result;
    const qsizetype before = boxes.shown.size();
    clock = QtClock(0);
    QTimer ticker;
    ticker.setInterval(tickMs);
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [this, &result] {
        ++result.ticks;
        if (port)
            result.mostWaiting = qMax(result.mostWaiting, port->inBufferCount());
    });
    ticker.start();
    {
        // An exchange is over in 1.5 s and a close in a quarter of a second more.
        const Watchdog dog(QStringLiteral("the click on ") + name, 30);
        QElapsedTimer elapsed;
        elapsed.start();
        QTest::mouseClick(button(name), Qt::LeftButton);
        result.ms = elapsed.elapsed();
    }
    ticker.stop();
    result.boxes = boxes.shown.mid(before);
    return result;
}

QString FaultPanel::lamps() const
{
    return app.lamps();
}

QString FaultPanel::panel1() const
{
    return window->findChild<QLabel *>(QStringLiteral("StatusBar1_panel1"))->text();
}

QString FaultPanel::panel2() const
{
    return window->findChild<QLabel *>(QStringLiteral("StatusBar1_panel2"))->text();
}

QString FaultPanel::panel2ToolTip() const
{
    return window->findChild<QLabel *>(QStringLiteral("StatusBar1_panel2"))->toolTip();
}

bool FaultPanel::buttonsEnabled() const
{
    for (int i = 0; i < Channel::count; ++i) {
        if (!button(QStringLiteral("Command1_%1").arg(i))->isEnabled()
            || !button(QStringLiteral("Command2_%1").arg(i))->isEnabled())
            return false;
    }
    return true;
}

bool FaultPanel::idle() const
{
    return port && !port->portOpen() && descriptorsOn(m_device) == 0 && buttonsEnabled()
        && panel2() == QStringLiteral("STATO COM  1: Disconnesso");
}

int descriptorsOn(const QString &path)
{
    if (path.isEmpty())
        return 0;
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    const QStringList names = fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        if (QFileInfo(fds.filePath(name)).symLinkTarget() == path)
            ++count;
    }
    return count;
}

bool eventLoopResponds(int timeoutMs)
{
    bool served = false;
    QTimer::singleShot(0, qApp, [&served] { served = true; });
    return QTest::qWaitFor([&served] { return served; }, timeoutMs);
}

QString lampsOf(unsigned state)
{
    QString s;
    for (int i = 0; i < Channel::count; ++i)
        s += (state >> i) & 1u ? u'1' : u'0';
    return s;
}

QString describeBoxes(const QList<FakeBoxes::Box> &boxes)
{
    if (boxes.isEmpty())
        return QStringLiteral("no box");
    QStringList parts;
    for (const FakeBoxes::Box &box : boxes)
        parts << QStringLiteral("box %1: \"%2\"").arg(box.title, box.text);
    return parts.join(QStringLiteral("; "));
}

void reportFault(const QString &area, const QStringList &expected)
{
    QString line = QStringLiteral("FAULT\t%1\t%2\t%3")
                       .arg(area, QString::fromUtf8(QTest::currentDataTag()),
                            expected.join(QStringLiteral("; ")));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

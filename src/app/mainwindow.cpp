#include "app/mainwindow.h"

#include "base/appinfo.h"
#include "device/channel.h"
#include "device/messageboxes.h"
#include "device/safety.h"
#include "device/outputnames.h"
#include "device/serialport.h"
#include "app/lamp.h"
#include "settings/startup.h"
#include "widgets/twips.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

MainWindow::MainWindow(SerialPort *port, const Services &services, QWidget *parent)
    : QMainWindow(parent,
                  Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                      | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_port(port),
      m_services(services)
{
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("Vandelo"));
    m_port->setParent(this);
    m_port->setObjectName(QStringLiteral("seriale"));

    buildMenus();
    buildPanel();
    // The window keeps the size of its layout: no resizing, no maximising.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

MainWindow::~MainWindow() = default;

void MainWindow::buildMenus()
{
    // Captions carry no access keys or shortcuts.
    QMenu *file = menuBar()->addMenu(tr("File"));
    file->setObjectName(QStringLiteral("File"));
    QAction *exit = file->addAction(tr("Exit"));
    exit->setObjectName(QStringLiteral("Exit"));
    connect(exit, &QAction::triggered, this, &QWidget::close);

    QMenu *options = menuBar()->addMenu(tr("Opzioni"));
    options->setObjectName(QStringLiteral("Opzioni"));
    QAction *comSet = options->addAction(tr("Setup COM"));
    comSet->setObjectName(QStringLiteral("com_set"));
    connect(comSet, &QAction::triggered, this, &MainWindow::settingsWindowRequested);
    QAction *ports = options->addAction(tr("Porte seriali"));
    ports->setObjectName(QStringLiteral("porte_seriali"));
    connect(ports, &QAction::triggered, this, &MainWindow::portsWindowRequested);

    QMenu *info = menuBar()->addMenu(tr("?"));
    info->setObjectName(QStringLiteral("INFO"));
    QAction *about = info->addAction(tr("About"));
    about->setObjectName(QStringLiteral("About"));
    connect(about, &QAction::triggered, this, &MainWindow::aboutWindowRequested);
}

void MainWindow::buildPanel()
{
    auto *client = new QWidget(this);
    m_client = client;
    setCentralWidget(client);

    // An empty strip along the top; the frames overlap its lower part and lie in front.
    m_toolbar = new QToolBar(client);
    m_toolbar->setObjectName(QStringLiteral("Toolbar1"));
    m_toolbar->setMovable(false);
    // The strip holds no button, but a screen reader still finds its overflow button
    // (shown only when buttons do not fit) and the strip itself: neither goes unnamed.
    m_toolbar->setAccessibleName(tr("Barra degli strumenti"));
    for (QToolButton *button : m_toolbar->findChildren<QToolButton *>())
        button->setAccessibleName(tr("Altri pulsanti della barra"));

    for (int i = 0; i < Channel::count; ++i) {
        const QString channel = QStringLiteral("LED %1").arg(i + 1);
        auto *frame = new QGroupBox(channel, client);
        frame->setObjectName(QStringLiteral("Frame1_%1").arg(i));
        m_frames[i] = frame;

        auto *lamp = new Lamp(frame);
        lamp->setObjectName(QStringLiteral("Shape1_%1").arg(i));
        lamp->setAccessibleName(channel);
        lamp->setFillColor(Lamp::fromBgr(Lamp::offBgr));
        m_lamps[i] = lamp;

        // The captions alone say nothing of the channel to a screen reader.
        auto *on = new QPushButton(QStringLiteral("ON"), frame);
        on->setObjectName(QStringLiteral("Command1_%1").arg(i));
        on->setAccessibleName(channel + QStringLiteral(" ON"));
        connect(on, &QPushButton::clicked, this, [this, i] { switchChannel(m_on[i], Channel::command(i, true)); });
        m_on[i] = on;

        auto *off = new QPushButton(QStringLiteral("OFF"), frame);
        off->setObjectName(QStringLiteral("Command2_%1").arg(i));
        off->setAccessibleName(channel + QStringLiteral(" OFF"));
        connect(off, &QPushButton::clicked, this, [this, i] { switchChannel(m_off[i], Channel::command(i, false)); });
        m_off[i] = off;
    }

    // "OFF" before "ON" for LED 1 only, as the panel has always had it.
    QWidget *order[] = {m_off[0], m_on[0], m_on[1], m_off[1], m_on[2], m_off[2], m_on[3], m_off[3]};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // The two panels are placed by hand rather than by the bar's own layout, whose
    // margins and spacing would push the second one past the bar's right edge.
    m_status = new QStatusBar(client);
    m_status->setObjectName(QStringLiteral("StatusBar1"));
    m_status->setSizeGripEnabled(false);
    m_panel1 = new QLabel(m_status);
    m_panel1->setObjectName(QStringLiteral("StatusBar1_panel1"));
    m_panel2 = new QLabel(m_status);
    m_panel2->setObjectName(QStringLiteral("StatusBar1_panel2"));
    for (QLabel *panel : {m_panel1, m_panel2})
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_toolbar->lower();

    layOut(TwipsScale::forWindow(this, font()));
}

void MainWindow::layOut(const TwipsScale &scale)
{
    m_client->setFixedSize(scale.size(5430, 3435));
    m_toolbar->setGeometry(scale.rect(0, 0, 5430, 630));
    for (int i = 0; i < Channel::count; ++i) {
        m_frames[i]->setGeometry(scale.rect(120 + 1320 * i, 360, 1215, 2415));
        m_lamps[i]->setGeometry(scale.rect(360, 360, 495, 375));
        m_on[i]->setGeometry(scale.rect(120, 960, 975, 615));
        m_off[i]->setGeometry(scale.rect(120, 1680, 975, 615));
    }
    m_status->setGeometry(scale.rect(0, 3060, 5430, 375));
    // Panel 1 at the bar's left edge, panel 2 straight after it; a little below the bar's
    // top edge, as the bar has always drawn them.
    m_panel1->setGeometry(scale.rect(0, 45, 1440, 300));
    m_panel2->setGeometry(scale.rect(1440, 45, 3945, 300));
}

void MainWindow::load()
{
    // The name and version show only once the saved settings were taken.
    if (restoreSavedPort(*m_port, m_services.store, m_services.boxes).settings)
        m_panel1->setText(QStringLiteral("Vandelo %1.%2").arg(AppInfo::versionMajor()).arg(AppInfo::versionMinor()));
    showNames();
}

void MainWindow::showNames()
{
    const auto names = OutputNames::names(m_services.store, m_port->commPort());
    for (int i = 0; i < Channel::count; ++i) {
        for (QWidget *control : {static_cast<QWidget *>(m_on[i]), static_cast<QWidget *>(m_off[i]),
                                 static_cast<QWidget *>(m_lamps[i])}) {
            if (control->toolTip() != names[i])
                control->setToolTip(names[i]);
        }
        for (QPushButton *button : {m_on[i], m_off[i]}) {
            if (button->accessibleDescription() != names[i])
                button->setAccessibleDescription(names[i]);
        }
        m_lamps[i]->setName(names[i]);
    }
}

void MainWindow::setPortStateText(const QString &text)
{
    m_panel2->setText(text);
}

void MainWindow::setPortStateDetail(const QString &detail)
{
    // The panel's own text stays as it is; the reason waits under the mouse.
    m_panel2->setToolTip(detail);
}

void MainWindow::switchChannel(QPushButton *button, const QByteArray &cmd)
{
    const QPointer<QPushButton> started(button);
    send2BX(cmd);
    // Locking the buttons took the focus away from the one pressed; give it back, so that
    // Space repeats the switch and Tab goes on from there. A window that closed during
    // the exchange is left alone.
    if (started && !m_closed && started->isEnabled())
        started->setFocus(Qt::OtherFocusReason);
}

void MainWindow::send2BX(const QByteArray &cmd)
{
    ++m_exchanges;
    Exchange exchange(*m_port, *this, m_services.clock, m_services.pump, m_services.boxes);
    exchange.setBoardStates(m_services.states);
    // Read at each click: another program may have changed the groups meanwhile.
    const Safety::Settings safety = Safety::read(m_services.store);
    // A hand-edited limit or group that does not read is not obeyed: the user is told so
    // before the switch, once for each such text rather than at every click.
    const QString ignored = safety.ignored.join(QLatin1Char('\n'));
    if (!ignored.isEmpty() && ignored != m_safetyTold)
        m_services.boxes.warning(AppInfo::title, tr("Impostazioni di sicurezza non valide, non applicate:\n%1")
                                                     .arg(ignored));
    m_safetyTold = ignored;
    exchange.setSafety(safety);
    exchange.run(cmd);
    --m_exchanges;
    // A name given meanwhile, or a port chosen in "Setup COM", shows from here on.
    if (!m_closed)
        showNames();
    // A close that came during the wait was held back until the exchange let go.
    if (m_closed && m_exchanges == 0)
        deleteLater();
}

void MainWindow::led_status(qint16 value)
{
    const auto lamps = Channel::lampStates(value);
    for (int i = 0; i < Channel::count; ++i) {
        const QColor before = m_lamps[i]->fillColor();
        m_lamps[i]->setFillColor(Lamp::fromBgr(lamps[i] ? Lamp::onBgr : Lamp::offBgr));
        // Painted now rather than on the event loop's next pass: the exchange goes on to
        // close the line, unlock the buttons and write the status text first, and the
        // lamp is what the user is waiting for.
        if (m_lamps[i]->fillColor() != before)
            m_lamps[i]->repaint();
    }
}

void MainWindow::button_lock(bool enable)
{
    for (int i = 0; i < Channel::count; ++i) {
        m_on[i]->setEnabled(enable);
        m_off[i]->setEnabled(enable);
    }
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !m_closed)
        showNames();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    m_closed = true;
    // Destroyed once no exchange is using the window or its port any more.
    if (m_exchanges == 0)
        deleteLater();
}

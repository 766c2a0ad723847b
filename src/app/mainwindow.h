#pragma once

#include "device/exchange.h"

#include <QMainWindow>
#include <QPointer>

#include <array>

class BoardStates;
class Clock;
class EventPump;
class Lamp;
class MessageBoxes;
class QGroupBox;
class QLabel;
class QPushButton;
class QStatusBar;
class QToolBar;
class SerialPort;
class SettingsStore;
class TwipsScale;

// The panel's window, objectName "main". Owns the serial port for the whole run.
class MainWindow final : public QMainWindow, private ExchangeView
{
    Q_OBJECT
public:
    struct Services
    {
        SettingsStore &store;
        Clock &clock;
        EventPump &pump;
        MessageBoxes &boxes;
        // Where each answer read is recorded for the user's other programs; none: nowhere.
        BoardStates *states = nullptr;
    };

    // Takes ownership of the port. The services must outlive the window.
    MainWindow(SerialPort *port, const Services &services, QWidget *parent = nullptr);
    ~MainWindow() override;

    // Start-up, before the window is first shown: restores the saved port configuration
    // and writes the program's name and version into the first status panel.
    void load();

    SerialPort *seriale() const { return m_port; }

    void send2BX(const QByteArray &cmd);
    void led_status(qint16 value);
    void button_lock(bool enable);

signals:
    void settingsWindowRequested();
    void portsWindowRequested();
    void aboutWindowRequested();

protected:
    void closeEvent(QCloseEvent *event) override;
    // Coming back to the window (from "Setup COM", or from a terminal where an output was
    // just named) shows the names as they now are.
    void changeEvent(QEvent *event) override;

private:
    bool exchangeAbandoned() const override { return m_closed; }
    void buttonLock(bool enable) override { button_lock(enable); }
    void ledStatus(qint16 value) override { led_status(value); }
    void setPortStateText(const QString &text) override;
    void setPortStateDetail(const QString &detail) override;

    void buildMenus();
    void buildPanel();
    void layOut(const TwipsScale &scale);
    // A click of a channel button: the exchange, then the focus back on that button.
    void switchChannel(QPushButton *button, const QByteArray &cmd);
    // The names the user gave the outputs of the port, in the tooltips and descriptions
    // of their buttons and lamps; the captions stay as they are.
    void showNames();

    SerialPort *m_port;
    Services m_services;
    QWidget *m_client = nullptr;
    QToolBar *m_toolbar = nullptr;
    std::array<QGroupBox *, 4> m_frames{};
    std::array<QPushButton *, 4> m_on{};
    std::array<QPushButton *, 4> m_off{};
    std::array<Lamp *, 4> m_lamps{};
    QStatusBar *m_status = nullptr;
    QLabel *m_panel1 = nullptr;
    QLabel *m_panel2 = nullptr;
    int m_exchanges = 0;  // exchanges in progress (their waits serve window events)
    QString m_safetyTold;  // the limits that did not read, as last told
    bool m_closed = false;
};

#pragma once

#include "device/devicewatch.h"

#include <QDialog>
#include <QPointer>

class DeviceLister;
class MessageBoxes;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;
class QWidget;
class SerialPort;
class SettingsStore;

// "Porte seriali": Com1 to Com16 with the device each opens and its state, the serial
// devices found on the system, and "Assegna" / "Rimuovi" to bind a port to a device in the
// port map or take the binding away. Modeless, at most once, deleted on close; reads the
// devices again whenever its watch says they changed, so that an adapter plugged in shows
// up at once, and reads nothing while nothing changes; a refresh leaves what the user
// picked and the keyboard focus where they were. After "Assegna" it offers, in a line of
// its own, to make that Com the panel's port, as "Setup COM" with that Com and OK would;
// the user may take it or leave it. Sized to its contents at every font, within the
// screen; Escape closes it.
class PortsForm : public QDialog
{
    Q_OBJECT
public:
    // The window keeps the watch; without one it reads the devices only when it opens
    // and after "Assegna" and "Rimuovi". port is the main window's, for the offer after
    // "Assegna"; without it (or once it is gone) nothing is offered.
    PortsForm(SettingsStore &store, const DeviceLister &lister, MessageBoxes &boxes,
              std::unique_ptr<DeviceWatch> watch, QPointer<SerialPort> port = {}, QWidget *parent = nullptr);

    // Loads a new window into window if none is open, with a watch of makeWatch's, else
    // brings the open one to the front.
    static PortsForm *showOnce(QPointer<PortsForm> &window, SettingsStore &store,
                               const DeviceLister &lister, MessageBoxes &boxes,
                               const DeviceWatchMaker &makeWatch = {}, QPointer<SerialPort> port = {});

    // Reads the port map and the devices again (the watch's changed() does this).
    void refresh();

signals:
    // A refresh has put on screen what the lister tells.
    void refreshed();

protected:
    // Fitted again once shown, by the frame the platform now reports.
    void showEvent(QShowEvent *event) override;

private:
    void buildControls();
    void fitToContents();
    void offerPort(qint16 number);
    void offerTaken();
    void offerDeclined();
    void hideOffer();
    void fillPorts();
    void fillDevices();
    void assignClicked();
    void removeClicked();
    qint16 chosenPort() const;

    SettingsStore &m_store;
    const DeviceLister &m_lister;
    MessageBoxes &m_boxes;

    QTableWidget *m_tblPorts = nullptr;
    QTableWidget *m_tblDevices = nullptr;
    QComboBox *m_cboPort = nullptr;
    QComboBox *m_cboDevice = nullptr;
    QPushButton *m_cmdAssign = nullptr;
    QPushButton *m_cmdRemove = nullptr;
    QPushButton *m_cmdClose = nullptr;
    QLabel *m_lblHint = nullptr;
    // The offer after "Assegna": its text, and the buttons to take or leave it.
    QWidget *m_offer = nullptr;
    QLabel *m_lblOffer = nullptr;
    QPushButton *m_cmdUsePort = nullptr;
    QPushButton *m_cmdKeepPort = nullptr;
    qint16 m_offeredPort = 0;
    QPointer<SerialPort> m_port;
    DeviceWatch *m_watch = nullptr;
    QStringList m_offered;  // the device list's items as last filled
    bool m_filling = false;  // a refresh, not the user, is moving the device table's rows
    bool m_fitted = false;   // sized once shown; later refreshes only grow the columns
};

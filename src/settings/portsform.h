#pragma once

#include "device/devicewatch.h"
#include "widgets/twipslayout.h"

#include <QDialog>
#include <QPointer>

class DeviceLister;
class MessageBoxes;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;
class SettingsStore;

// "Porte seriali": Com1 to Com16 with the device each opens and its state, the serial
// devices found on the system, and "Assegna" / "Rimuovi" to bind a port to a device in the
// port map or take the binding away. Modeless, at most once, deleted on close; reads the
// devices again whenever its watch says they changed, so that an adapter plugged in shows
// up at once, and reads nothing while nothing changes; a refresh leaves what the user
// picked and the keyboard focus where they were. Laid out in twips
// that grow with the desktop's font and dpi, like the other windows.
class PortsForm : public QDialog
{
    Q_OBJECT
public:
    // The window keeps the watch; without one it reads the devices only when it opens
    // and after "Assegna" and "Rimuovi".
    PortsForm(SettingsStore &store, const DeviceLister &lister, MessageBoxes &boxes,
              std::unique_ptr<DeviceWatch> watch, QWidget *parent = nullptr);

    // Loads a new window into window if none is open, with a watch of makeWatch's, else
    // brings the open one to the front.
    static PortsForm *showOnce(QPointer<PortsForm> &window, SettingsStore &store,
                               const DeviceLister &lister, MessageBoxes &boxes,
                               const DeviceWatchMaker &makeWatch = {});

    // Reads the port map and the devices again (the watch's changed() does this).
    void refresh();

signals:
    // A refresh has put on screen what the lister tells.
    void refreshed();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildControls();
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
    DeviceWatch *m_watch = nullptr;
    QStringList m_offered;  // the device list's items as last filled
    bool m_filling = false;  // a refresh, not the user, is moving the device table's rows

    // Every control's place and the tables' column widths in twips, grown with the
    // desktop's font and dpi.
    TwipsLayout m_layout;
};

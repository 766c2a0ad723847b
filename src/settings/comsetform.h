#pragma once

#include "device/devicewatch.h"
#include "settings/comsetchoice.h"
#include "widgets/twipslayout.h"

#include <QDialog>
#include <QPointer>

#include <array>

class DeviceLister;
class MessageBoxes;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTabWidget;
class SerialPort;
class SettingsStore;

// "Proprietà porta di comunicazione": shows the port's configuration when it opens and
// applies the user's choice on OK. Modeless and deleted on close, so every opening
// loads afresh. The port belongs to the main window and may be destroyed while this
// window is open; the QPointer tells.
class ComSetForm : public QDialog
{
    Q_OBJECT
public:
    ComSetForm(QPointer<SerialPort> port, SettingsStore &store, MessageBoxes &boxes,
               QWidget *parent = nullptr);
    // The lister tells the port list's tooltips what state each device is in.
    ComSetForm(QPointer<SerialPort> port, SettingsStore &store, MessageBoxes &boxes,
               const DeviceLister &lister, QWidget *parent = nullptr);

    // Shows the one settings window: loads a new one into window if none is open, or
    // brings the open one to the front without loading it again. No owner, so it stays
    // when the main window closes; its OK then applies nothing.
    static ComSetForm *showOnce(QPointer<ComSetForm> &window, QPointer<SerialPort> port,
                                SettingsStore &store, MessageBoxes &boxes);
    // A new window also gets a watch of makeWatch's, if given, and tells the states in the
    // port list's tooltips again whenever the watch says the devices changed.
    static ComSetForm *showOnce(QPointer<ComSetForm> &window, QPointer<SerialPort> port,
                                SettingsStore &store, MessageBoxes &boxes,
                                const DeviceLister &lister, const DeviceWatchMaker &makeWatch = {});

    // Keeps the port list's tooltips as the watch's changed() finds the devices; the
    // window keeps the watch.
    void watchDevices(std::unique_ptr<DeviceWatch> watch);

    // The flow option last switched on, by the user or by loading.
    qint16 flowIndex() const { return m_flowIndex; }

    // The window's own picture, drawn rather than shipped.
    static QIcon makeIcon();

protected:
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QComboBox *dropDownList(QWidget *parent, const char *name, int left, int top, int width,
                            const QList<ComSet::ListItem> &items);
    QLabel *label(QWidget *parent, const char *name, const QString &text, QWidget *buddy,
                  int left, int top, int width, int height);
    void buildControls();
    void setFocusOrder();
    void placeSettingsOnTab();
    void loadPropertySettings();
    void showPortToolTips();
    void optFlowClicked(int index);
    void okClicked();
    ComSet::Choice currentChoice() const;

    QPointer<SerialPort> m_port;
    SettingsStore &m_store;
    MessageBoxes &m_boxes;
    const DeviceLister &m_lister;
    DeviceWatch *m_watch = nullptr;
    qint16 m_flowIndex = 0;
    // Every control's place in twips, grown with the desktop's font and dpi.
    TwipsLayout m_layout;

    QTabWidget *m_tabSettings = nullptr;
    QFrame *m_fraSettings = nullptr;
    QGroupBox *m_frame5 = nullptr;
    QGroupBox *m_fraConnection = nullptr;
    QGroupBox *m_frame1 = nullptr;
    QPushButton *m_cmdOK = nullptr;
    QPushButton *m_cmdCancel = nullptr;
    QComboBox *m_cboPort = nullptr;
    QComboBox *m_cboSpeed = nullptr;
    QComboBox *m_cboDataBits = nullptr;
    QComboBox *m_cboParity = nullptr;
    QComboBox *m_cboStopBits = nullptr;
    std::array<QRadioButton *, ComSet::flowModeCount> m_optFlow{};
};

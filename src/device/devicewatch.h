#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

// Tells the windows that what they show of the machine's devices may have changed, so
// that they read it again then and only then: nothing is read while nothing changes. A
// burst of the system's reports (a plug makes many) comes out as one changed() once it
// has settled for settleMs.
class DeviceWatch : public QObject
{
    Q_OBJECT
public:
    static constexpr int settleMs = 150;

    explicit DeviceWatch(QObject *parent = nullptr);

    // Also watches what these paths stand in (a port bound to a link in a folder of the
    // user's own, say), from now on for as long as the watch lasts. Nothing by default.
    virtual void follow(const QStringList &paths);

signals:
    void changed();

protected:
    // The system reported something: changed() follows within settleMs, once for all
    // that comes in the meantime.
    void noticed();

private:
    QTimer m_settle;
};

// The system's own reports. On Linux inotify on folders (devicewatch_linux.cpp): a node
// made, removed, renamed, or its owner or mode changed; a folder that is missing is
// waited for from its nearest parent that exists. On Windows the device-change messages
// (devicewatch_win.cpp), which need no folders.
class SystemDeviceWatch final : public DeviceWatch
{
    Q_OBJECT
public:
    // What this platform watches: on Linux /dev, /dev/serial/by-id, /dev/pts and the lock
    // rule's folders; nothing on Windows.
    static QStringList systemFolders();

    explicit SystemDeviceWatch(const QStringList &folders = systemFolders(), QObject *parent = nullptr);
    ~SystemDeviceWatch() override;

    // On Linux each path's folder joins the folders watched; nothing on Windows.
    void follow(const QStringList &paths) override;

    // False when the system refused the watch (no inotify left, say): then only a reopened
    // window reads the devices again.
    bool watching() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Makes a window's own watch when the window opens; it lasts as long as the window.
using DeviceWatchMaker = std::function<std::unique_ptr<DeviceWatch>()>;

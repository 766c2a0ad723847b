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
// waited for from its nearest parent that exists. Only what the windows show counts
// outside the device folders: a busy machine has terminals and their lock files come
// and go all the time. On Windows the device-change messages (devicewatch_win.cpp),
// which need no folders.
class SystemDeviceWatch final : public DeviceWatch
{
    Q_OBJECT
public:
    // Where to look, on Linux.
    struct Places
    {
        QStringList folders;      // every entry counts: /dev, /dev/serial/by-id
        QStringList lockFolders;  // a lock file of a device followed counts
        QStringList files;        // these alone count in their folders (the settings file)
    };
    // This platform's: on Linux /dev, /dev/serial, /dev/serial/by-id and the lock rule's
    // folders; nothing on Windows.
    static Places systemPlaces();

    explicit SystemDeviceWatch(const Places &places = systemPlaces(), QObject *parent = nullptr);
    ~SystemDeviceWatch() override;

    // On Linux each path counts in its folder, and so do what a link leads to now and
    // the device's lock files; nothing on Windows, whose messages tell of every port.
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

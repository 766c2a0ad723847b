#include "device/devicewatch.h"

#include <windows.h>
#include <dbt.h>

// The system's device-change messages reach a window: a message-only one of our own,
// which Qt's event loop serves with the thread's other messages. Such a window gets no
// broadcasts, so it asks for the arrival and removal of every device interface, which
// a COM port's coming and going is among.
struct SystemDeviceWatch::Impl
{
    SystemDeviceWatch *owner = nullptr;
    HWND window = nullptr;
    HDEVNOTIFY registration = nullptr;

    static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_DEVICECHANGE
            && (wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE || wParam == DBT_DEVNODES_CHANGED)) {
            if (auto *self = reinterpret_cast<Impl *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)))
                self->owner->noticed();
            return TRUE;
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }

    static const wchar_t *className()
    {
        static const wchar_t *const name = [] {
            WNDCLASSW wc = {};
            wc.lpfnWndProc = procedure;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = L"MorvaneDeviceWatch";
            RegisterClassW(&wc);
            return wc.lpszClassName;
        }();
        return name;
    }

    ~Impl()
    {
        if (registration)
            UnregisterDeviceNotification(registration);
        if (window)
            DestroyWindow(window);
    }
};

// Ports are no files: nothing to look at.
SystemDeviceWatch::Places SystemDeviceWatch::systemPlaces()
{
    return {};
}

SystemDeviceWatch::SystemDeviceWatch(const Places &, QObject *parent)
    : DeviceWatch(parent), d(std::make_unique<Impl>())
{
    d->owner = this;
    d->window = CreateWindowExW(0, Impl::className(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    if (!d->window)
        return;
    SetWindowLongPtrW(d->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(d.get()));
    DEV_BROADCAST_DEVICEINTERFACE_W filter = {};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    d->registration = RegisterDeviceNotificationW(d->window, &filter,
                                                  DEVICE_NOTIFY_WINDOW_HANDLE | DEVICE_NOTIFY_ALL_INTERFACE_CLASSES);
}

// COM ports are no files: the messages tell of them all.
void SystemDeviceWatch::follow(const QStringList &) {}

SystemDeviceWatch::~SystemDeviceWatch() = default;

bool SystemDeviceWatch::watching() const
{
    return d->registration != nullptr;
}

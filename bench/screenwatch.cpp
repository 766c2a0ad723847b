/*
 * Times what is drawn in X windows: DAMAGE events arrive over a private connection, are stamped
 * with the monotonic clock as they leave the queue, and are matched against what the caller
 * awaits. Both waits draw on next() and free the events that do not match, so what one wait passes
 * over is gone for the other. Use it only once ok() is true; watch() must come before
 * waitForPixel(), and watchNewWindows() before the awaited process creates its window.
 */
#include "bench/screenwatch.h"

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>

qint64 monotonicNs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

namespace {

bool contains(const xcb_rectangle_t &r, int x, int y)
{
    // The right and bottom edges are outside: x 10 with width 5 covers 10 to 14.
    return x >= r.x && y >= r.y && x < r.x + int(r.width) && y < r.y + int(r.height);
}

} // namespace

ScreenWatch::ScreenWatch()
{
    m_c = xcb_connect(nullptr, nullptr);
    if (!m_c || xcb_connection_has_error(m_c))
        return;
    const xcb_query_extension_reply_t *damage = xcb_get_extension_data(m_c, &xcb_damage_id);
    if (!damage || !damage->present)
        return;
    // The server assigns extension event codes at run time, so the code is the base it reports
    // plus the event's offset.
    m_damageEvent = damage->first_event + XCB_DAMAGE_NOTIFY;
    xcb_damage_query_version_reply_t *version =
        xcb_damage_query_version_reply(m_c, xcb_damage_query_version(m_c, 1, 1), nullptr);
    if (!version)
        return;
    std::free(version);
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
    const char name[] = "_NET_WM_PID";
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, sizeof name - 1, name), nullptr);
    if (!atom)
        return;
    m_pidAtom = atom->atom;
    std::free(atom);
    m_ok = true;
}

ScreenWatch::~ScreenWatch()
{
    if (m_c)
        xcb_disconnect(m_c);
}

void ScreenWatch::watch(quint32 window)
{
    if (m_damages.count(window))
        return;
    const quint32 damage = xcb_generate_id(m_c);
    // Raw rectangles: one event per drawing, none to acknowledge.
    xcb_damage_create(m_c, damage, window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    // Without the flush the request could sit in xcb's buffer while next() sleeps on the socket,
    // and no event would come.
    xcb_flush(m_c);
    m_damages[window] = damage;
}

quint32 ScreenWatch::pixel(quint32 window, int x, int y)
{
    xcb_get_image_reply_t *image = xcb_get_image_reply(
        m_c, xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, qint16(x), qint16(y), 1, 1, ~0u), nullptr);
    // No reply, as for a point outside the window, gives a value above 0xFFFFFF, which equals no
    // 0xRRGGBB colour.
    if (!image)
        return 0xFFFFFFFF;
    quint32 value = 0;
    const int length = xcb_get_image_data_length(image);
    std::memcpy(&value, xcb_get_image_data(image), size_t(qMin(length, 4)));
    std::free(image);
    return value & 0xFFFFFF;
}

xcb_generic_event_t *ScreenWatch::next(qint64 deadlineNs, qint64 &heardNs)
{
    for (;;) {
        // The queue comes before the socket: waiting for a reply, as pixel() does, can already
        // have read events into it, and poll() would not report those.
        if (xcb_generic_event_t *event = xcb_poll_for_event(m_c)) {
            heardNs = monotonicNs();
            return event;
        }
        const qint64 left = deadlineNs - monotonicNs();
        if (left <= 0 || xcb_connection_has_error(m_c))
            return nullptr;
        // Whole milliseconds, rounded down but at least 1: 2.7 ms left sleeps for up to 2, and 0.7
        // ms for up to 1 instead of spinning.
        pollfd p{xcb_get_file_descriptor(m_c), POLLIN, 0};
        ::poll(&p, 1, int(qMax<qint64>(1, left / 1000000)));
    }
}

void ScreenWatch::drain()
{
    xcb_flush(m_c);
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_c))
        std::free(event);
}

qint64 ScreenWatch::waitForPixel(quint32 window, int x, int y, quint32 rgb, int timeoutMs)
{
    const qint64 deadline = monotonicNs() + qint64(timeoutMs) * 1000000;
    // Set before the pixel is read back, so that round trip is not part of the time returned.
    qint64 heard = 0;
    while (xcb_generic_event_t *event = next(deadline, heard)) {
        bool candidate = false;
        if ((event->response_type & 0x7F) == m_damageEvent) {
            const auto *damage = reinterpret_cast<xcb_damage_notify_event_t *>(event);
            candidate = damage->drawable == window && contains(damage->area, x, y);
        }
        std::free(event);
        // The drawing that covered the pixel may have been another (a frame, a button):
        // the pixel itself says whether it was the change awaited.
        if (candidate && pixel(window, x, y) == rgb)
            return heard;
    }
    return 0;
}

void ScreenWatch::watchNewWindows()
{
    const quint32 mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_c, m_root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(m_c);
}

qint64 ScreenWatch::pidOf(quint32 window)
{
    // Asks for one 32-bit unit; a property that is absent or of another type comes back empty and
    // leaves -1.
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        m_c, xcb_get_property(m_c, 0, window, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    if (!reply)
        return -1;
    qint64 pid = -1;
    if (xcb_get_property_value_length(reply) == 4)
        pid = *static_cast<const quint32 *>(xcb_get_property_value(reply));
    std::free(reply);
    return pid;
}

qint64 ScreenWatch::waitForFirstDrawing(qint64 pid, int timeoutMs)
{
    const qint64 deadline = monotonicNs() + qint64(timeoutMs) * 1000000;
    qint64 heard = 0;
    while (xcb_generic_event_t *event = next(deadline, heard)) {
        const quint8 type = event->response_type & 0x7F;
        quint32 drawn = 0;
        if (type == XCB_CREATE_NOTIFY) {
            // Watched from its creation, long before it is mapped, so that its first
            // drawing cannot come before the watch.
            const auto *created = reinterpret_cast<xcb_create_notify_event_t *>(event);
            if (created->parent == m_root) {
                const quint32 damage = xcb_generate_id(m_c);
                xcb_damage_create(m_c, damage, created->window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
                xcb_flush(m_c);
                m_newWindows[created->window] = damage;
            }
        } else if (type == m_damageEvent) {
            drawn = reinterpret_cast<xcb_damage_notify_event_t *>(event)->drawable;
        }
        std::free(event);
        // The owner is looked up at the drawing because at creation the window cannot carry the
        // property yet. The map is tried first, which spares a round trip for windows known only
        // to watch().
        if (drawn && m_newWindows.count(drawn) && pidOf(drawn) == pid)
            return heard;
    }
    return 0;
}

void ScreenWatch::forgetNewWindows()
{
    // A window's damage goes with the window; only the names are left to drop.
    m_newWindows.clear();
    // Events already queued for the dropped windows go too; those of windows under watch() are
    // lost with them.
    drain();
}

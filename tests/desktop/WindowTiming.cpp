/*
 * Measures in milliseconds how long a window takes to appear, with -1 when the time limit passes.
 * clickUntilMapped() knows the window and waits for its events after a synthetic click, while
 * untilViewable() searches the whole window tree by name again and again. Each call opens and
 * closes its own X connection, so they share no state.
 */
#include "WindowTiming.h"

#include <QElapsedTimer>
#include <QThread>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <functional>
#include <poll.h>

namespace velmora::test::WindowTiming {

namespace {

xcb_window_t rootOf(xcb_connection_t *c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

bool isViewableNamed(xcb_connection_t *c, xcb_window_t window, const QByteArray &name)
{
    // The length counts 4-byte units, so up to 1024 bytes of the title are read and compared
    // exactly.
    xcb_get_property_reply_t *title = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
    bool matches = title
        && QByteArray(static_cast<const char *>(xcb_get_property_value(title)), xcb_get_property_value_length(title))
            == name;
    std::free(title);
    if (!matches)
        return false;
    xcb_get_window_attributes_reply_t *attributes
        = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    matches = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    return matches;
}

// Depth first, the window itself included. Windows may vanish between two requests; their null
// replies count as no match.
bool findViewable(xcb_connection_t *c, xcb_window_t window, const QByteArray &name)
{
    if (isViewableNamed(c, window, name))
        return true;
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
    if (!tree)
        return false;
    const xcb_window_t *children = xcb_query_tree_children(tree);
    bool found = false;
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i)
        found = findViewable(c, children[i], name);
    std::free(tree);
    return found;
}

} // namespace

double clickUntilMapped(quint32 window, int x, int y)
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    const quint32 mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_EXPOSURE;
    // Selected before the click, so that no event is missed.
    xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
    const xcb_window_t root = rootOf(c);
    // The pointer settles before the clock starts, so the pause is not measured.
    xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, qint16(x), qint16(y), 0);
    xcb_flush(c);
    QThread::msleep(100);
    QElapsedTimer clock;
    clock.start();
    xcb_test_fake_input(c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, root, 0, 0, 0);
    xcb_test_fake_input(c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, root, 0, 0, 0);
    xcb_flush(c);
    bool mapped = false;
    double result = -1;
    while (clock.elapsed() < 10000 && result < 0) {
        xcb_generic_event_t *event = xcb_poll_for_event(c);
        if (!event) {
            // Sleeps until the server sends something, at most 50 ms, so the time limit is still
            // checked.
            pollfd fd {xcb_get_file_descriptor(c), POLLIN, 0};
            ::poll(&fd, 1, 50);
            continue;
        }
        // The top bit only marks events sent by another client.
        const int kind = event->response_type & ~0x80;
        if (kind == XCB_MAP_NOTIFY)
            mapped = true;
        else if (kind == XCB_EXPOSE && mapped)
            result = double(clock.nsecsElapsed()) / 1e6;
        std::free(event);
    }
    xcb_disconnect(c);
    return result;
}

double untilViewable(const QString &name, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    const QByteArray wanted = name.toUtf8();
    double result = -1;
    while (clock.elapsed() < timeoutMs) {
        if (findViewable(c, rootOf(c), wanted)) {
            result = double(clock.nsecsElapsed()) / 1e6;
            break;
        }
        QThread::msleep(2);
    }
    xcb_disconnect(c);
    return result;
}

} // namespace velmora::test::WindowTiming

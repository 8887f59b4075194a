/*
 * Plays the source side of a drag by exchanging X messages directly with the target window, so no
 * pointer has to move. A run opens its own X connection, finds the target, creates a source
 * window, takes the selection, and only then announces the drag. One event loop then handles the
 * target's status, its requests for the data and its final message, filling in the answer as they
 * arrive. Whatever was learned before a timeout or early exit stays in that answer.
 */
#include "XdndDrag.h"

#include <QByteArray>
#include <QElapsedTimer>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <poll.h>
#include <unistd.h>

namespace velmora::test {

namespace {

class Connection
{
public:
    Connection()
        : m_c(xcb_connect(nullptr, &m_screenNumber))
    {
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_c));
        // Walks to the screen the display string selected, stopping early if the list runs out.
        for (int i = 0; i < m_screenNumber && it.rem; ++i)
            xcb_screen_next(&it);
        m_root = it.data->root;
    }
    ~Connection() { xcb_disconnect(m_c); }

    xcb_connection_t *get() const { return m_c; }
    xcb_window_t root() const { return m_root; }
    bool ok() const { return xcb_connection_has_error(m_c) == 0; }

    xcb_atom_t atom(const char *name) const
    {
        // The 0 asks the server to create the atom if it doesn't exist yet, so XCB_ATOM_NONE only
        // comes back when the request fails.
        xcb_intern_atom_reply_t *reply
            = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, quint16(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    }
    QString atomName(xcb_atom_t atom) const
    {
        xcb_get_atom_name_reply_t *reply = xcb_get_atom_name_reply(m_c, xcb_get_atom_name(m_c, atom), nullptr);
        if (!reply)
            return {};
        const QString name = QString::fromLatin1(xcb_get_atom_name_name(reply), xcb_get_atom_name_name_length(reply));
        std::free(reply);
        return name;
    }
    bool hasProperty(xcb_window_t window, xcb_atom_t property) const
    {
        // An absent property is reported with type None, so the type decides and the value is
        // never looked at.
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1), nullptr);
        const bool has = reply && reply->type != XCB_ATOM_NONE;
        std::free(reply);
        return has;
    }

    // The next event, waiting at most `ms`.
    xcb_generic_event_t *next(int ms) const
    {
        // Events may already sit in xcb's queue, read from the socket while a reply was awaited;
        // polling the descriptor first would miss them. The caller frees the returned event.
        if (xcb_generic_event_t *event = xcb_poll_for_event(m_c))
            return event;
        pollfd fd {xcb_get_file_descriptor(m_c), POLLIN, 0};
        if (::poll(&fd, 1, ms) <= 0)
            return nullptr;
        return xcb_poll_for_event(m_c);
    }

private:
    // Must stay declared before m_c: xcb_connect writes the screen number here, and a later
    // initialiser would reset it to 0.
    int m_screenNumber = 0;
    xcb_connection_t *m_c;
    xcb_window_t m_root = 0;
};

void sendClientMessage(const Connection &c, xcb_window_t to, xcb_atom_t type, const quint32 (&data)[5])
{
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = to;
    message.type = type;
    std::memcpy(message.data.data32, data, sizeof data);
    // With an empty event mask the server delivers to the client that created the window.
    xcb_send_event(c.get(), 0, to, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&message));
    xcb_flush(c.get());
}

// The deepest XdndAware window under (x, y), as a drag source looks for it.
xcb_window_t awareWindowAt(const Connection &c, int x, int y)
{
    const xcb_atom_t aware = c.atom("XdndAware");
    xcb_window_t found = XCB_WINDOW_NONE;
    xcb_window_t window = c.root();
    // Each translation names the child of `window` that contains the point, so the walk goes down
    // one level at a time. It passes through windows without the property, such as frames, and
    // deeper matches replace earlier ones.
    while (window != XCB_WINDOW_NONE) {
        if (window != c.root() && c.hasProperty(window, aware))
            found = window;
        xcb_translate_coordinates_reply_t *reply = xcb_translate_coordinates_reply(
            c.get(), xcb_translate_coordinates(c.get(), c.root(), window, qint16(x), qint16(y)), nullptr);
        if (!reply)
            break;
        window = reply->child;
        std::free(reply);
    }
    return found;
}

} // namespace

XdndDrag::Answer XdndDrag::run(int x, int y, const QList<QUrl> &urls, bool drop, bool asText)
{
    Answer answer;
    Connection c;
    if (!c.ok())
        return answer;
    const xcb_window_t target = awareWindowAt(c, x, y);
    if (target == XCB_WINDOW_NONE)
        return answer;
    answer.found = true;
    answer.target = target;

    // This window is never mapped; it exists to own the selection and to be the address for the
    // target's replies.
    const xcb_window_t source = xcb_generate_id(c.get());
    const quint32 mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c.get(), XCB_COPY_FROM_PARENT, source, c.root(), -10, -10, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t selection = c.atom("XdndSelection");
    // Ownership comes before XdndEnter because a target may ask for the data as soon as it knows
    // of the drag.
    xcb_set_selection_owner(c.get(), source, selection, XCB_CURRENT_TIME);

    QByteArray payload;
    for (const QUrl &url : urls)
        payload += (asText ? url.toLocalFile().toUtf8() : url.toEncoded()) + "\r\n";
    const xcb_atom_t type = c.atom(asText ? "text/plain;charset=utf-8" : "text/uri-list");
    const xcb_atom_t copy = c.atom("XdndActionCopy");

    // The top byte carries version 5; the clear low bit says that the types are all listed in the
    // message itself.
    sendClientMessage(c, target, c.atom("XdndEnter"), {source, 5u << 24, type, 0, 0});
    // The point is packed as x in the high 16 bits and y in the low ones: (300, 200) becomes
    // 0x012C00C8. Both must be non-negative and fit 16 bits.
    sendClientMessage(c, target, c.atom("XdndPosition"),
        {source, 0, (quint32(x) << 16) | quint32(y), XCB_CURRENT_TIME, copy});

    const xcb_atom_t status = c.atom("XdndStatus");
    const xcb_atom_t finished = c.atom("XdndFinished");
    bool dropped = false;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000) {
        xcb_generic_event_t *event = c.next(100);
        if (!event)
            continue;
        // The top bit marks events sent by another client: 161 becomes 33, a client message.
        const int kind = event->response_type & ~0x80;
        if (kind == XCB_CLIENT_MESSAGE) {
            auto *message = reinterpret_cast<xcb_client_message_event_t *>(event);
            // Only the first status decides between dropping and leaving; those arriving after the
            // drop are ignored.
            if (message->type == status && !dropped) {
                answer.accepted = message->data.data32[1] & 1;
                answer.action = message->data.data32[4] ? c.atomName(message->data.data32[4]) : QString();
                if (drop && answer.accepted) {
                    sendClientMessage(c, target, c.atom("XdndDrop"), {source, 0, XCB_CURRENT_TIME, 0, 0});
                    dropped = true;
                } else {
                    // Reached when no drop was wanted and also when the target refused one. The
                    // break skips the free at the loop's end, hence the one here.
                    sendClientMessage(c, target, c.atom("XdndLeave"), {source, 0, 0, 0, 0});
                    std::free(event);
                    break;
                }
            } else if (message->type == finished) {
                answer.finished = true;
                std::free(event);
                break;
            }
        } else if (kind == XCB_SELECTION_REQUEST) {
            auto *request = reinterpret_cast<xcb_selection_request_event_t *>(event);
            // Older requestors may name no property; the convention is then to use the target atom
            // as the property.
            xcb_atom_t property = request->property ? request->property : request->target;
            if (request->target == type) {
                xcb_change_property(c.get(), XCB_PROP_MODE_REPLACE, request->requestor, property, type, 8,
                    quint32(payload.size()), payload.constData());
            } else {
                // Any other target, a query for the list of targets included, is refused by a
                // notify without a property.
                property = XCB_ATOM_NONE;
            }
            xcb_selection_notify_event_t notify {};
            notify.response_type = XCB_SELECTION_NOTIFY;
            notify.time = request->time;
            notify.requestor = request->requestor;
            notify.selection = request->selection;
            notify.target = request->target;
            notify.property = property;
            // Sent after the property is written, since the notify tells the requestor that it can
            // read the data.
            xcb_send_event(c.get(), 0, request->requestor, XCB_EVENT_MASK_NO_EVENT,
                reinterpret_cast<const char *>(&notify));
            xcb_flush(c.get());
        }
        std::free(event);
    }
    // A real drag source outlives its drag. One that vanished in the same instant as its last
    // message would make the target lose that message (Qt's drops an XdndLeave then, and its next
    // drag starts out of step), which says nothing about how Velmora takes drops.
    ::usleep(250'000);
    xcb_destroy_window(c.get(), source);
    xcb_flush(c.get());
    return answer;
}

} // namespace velmora::test

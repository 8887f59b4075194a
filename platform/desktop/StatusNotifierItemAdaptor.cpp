/*
 * Answers a tray host's D-Bus calls by forwarding them to the item: getters read its current
 * values, slots pass on coordinates and tokens, and no value is cached here.
 */
#include "platform/desktop/StatusNotifierItemAdaptor.h"

#include "platform/desktop/StatusNotifierTrayItem.h"

namespace velmora::desktop {

StatusNotifierItemAdaptor::StatusNotifierItemAdaptor(StatusNotifierTrayItem &item)
    : QDBusAbstractAdaptor(&item)
    , m_item(item)
{
    // The item emits these signals through the adaptor itself, so nothing is to be relayed from
    // signals of the parent.
    setAutoRelaySignals(false);
}

QString StatusNotifierItemAdaptor::title() const
{
    return StatusNotifierTrayItem::title;
}

QString StatusNotifierItemAdaptor::iconName() const
{
    return m_item.iconName();
}

StatusNotifierPixmaps StatusNotifierItemAdaptor::iconPixmap() const
{
    return m_item.iconPixmaps();
}

StatusNotifierToolTip StatusNotifierItemAdaptor::toolTip() const
{
    // The fields are icon name, bitmaps, title and text; the item's tooltip travels as the title.
    return {{}, {}, m_item.toolTip(), {}};
}

QDBusObjectPath StatusNotifierItemAdaptor::menu() const
{
    return QDBusObjectPath(StatusNotifierTrayItem::menuPath);
}

void StatusNotifierItemAdaptor::Activate(int x, int y)
{
    m_item.hostActivated({x, y});
}

void StatusNotifierItemAdaptor::SecondaryActivate(int, int)
{
    // A middle click: nothing of its own.
}

void StatusNotifierItemAdaptor::ContextMenu(int x, int y)
{
    m_item.hostAskedForMenu({x, y});
}

void StatusNotifierItemAdaptor::Scroll(int, const QString &)
{
}

void StatusNotifierItemAdaptor::ProvideXdgActivationToken(const QString &token)
{
    m_item.hostProvidedActivationToken(token);
}

} // namespace velmora::desktop

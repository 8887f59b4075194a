/*
 * Teaches QtDBus to send and receive the dbusmenu structs. Registration ties the types to the
 * stream operators below, which QtDBus then calls when such a value goes into or comes out of a
 * message. The writer and the reader of a type must handle the same fields in the same order,
 * because that order is the D-Bus signature.
 */
#include "platform/desktop/DBusMenuTypes.h"

#include <QDBusMetaType>

namespace velmora::desktop {

void registerDBusMenuTypes()
{
    // Under the names the signals and slots are declared with, too.
    qRegisterMetaType<DBusMenuItems>("velmora::desktop::DBusMenuItems");
    qRegisterMetaType<DBusMenuItemKeysList>("velmora::desktop::DBusMenuItemKeysList");
    qRegisterMetaType<DBusMenuEvents>("velmora::desktop::DBusMenuEvents");
    // Registering a struct needs both of its stream operators; the list types build on the
    // operators of their element.
    qDBusRegisterMetaType<DBusMenuItem>();
    qDBusRegisterMetaType<DBusMenuItems>();
    qDBusRegisterMetaType<DBusMenuItemKeys>();
    qDBusRegisterMetaType<DBusMenuItemKeysList>();
    qDBusRegisterMetaType<DBusMenuLayoutItem>();
    qDBusRegisterMetaType<DBusMenuEvent>();
    qDBusRegisterMetaType<DBusMenuEvents>();
}

QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuItem &item)
{
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuItem &item)
{
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuItemKeys &keys)
{
    argument.beginStructure();
    argument << keys.id << keys.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuItemKeys &keys)
{
    argument.beginStructure();
    argument >> keys.id >> keys.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuLayoutItem &item)
{
    argument.beginStructure();
    argument << item.id << item.properties;
    // The element type is given explicitly so that an item without children still writes an array
    // of variants, "av". A D-Bus signature cannot refer to itself, so a child travels inside a
    // variant, and marshalling that variant runs this operator again for the next level down.
    argument.beginArray(QMetaType::fromType<QDBusVariant>());
    for (const DBusMenuLayoutItem &child : item.children)
        argument << QDBusVariant(QVariant::fromValue(child));
    argument.endArray();
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuLayoutItem &item)
{
    argument.beginStructure();
    argument >> item.id >> item.properties;
    // The loop below appends, so children the target already held would otherwise stay in front of
    // the new ones.
    item.children.clear();
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        // The variant holds the child still marshalled; the cast reads it with this same operator,
        // which unpacks nested submenus depth first.
        item.children.append(qdbus_cast<DBusMenuLayoutItem>(child.variant()));
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuEvent &event)
{
    argument.beginStructure();
    argument << event.id << event.eventId << event.data << event.timestamp;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuEvent &event)
{
    argument.beginStructure();
    argument >> event.id >> event.eventId >> event.data >> event.timestamp;
    argument.endStructure();
    return argument;
}

} // namespace velmora::desktop

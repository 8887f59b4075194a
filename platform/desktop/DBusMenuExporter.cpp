/*
 * Serves a QMenu tree over D-Bus as numbered items and reports its changes. A GetLayout call walks
 * the menus through layout() and fill(), which give each action they reach an id and put a watcher
 * on each menu they enter; later calls name items by those ids. The watchers send changes back: a
 * changed action has its properties emitted at once, while additions and removals are gathered
 * into one LayoutUpdated with a higher revision. Clicks arrive through Event() or EventGroup() and
 * trigger the action later, from the event loop.
 */
#include "platform/desktop/DBusMenuExporter.h"

#include <QAction>
#include <QActionGroup>
#include <QActionEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMetaObject>

#include <functional>

namespace velmora::desktop {

namespace {

// The root is the menu itself and has no QAction, so the lookups below treat this id apart.
constexpr int kRootId = 0;

// An event filter of the exporter's own on every exported menu: actions added, removed, changed.
class MenuWatcher : public QObject
{
public:
    using Handler = std::function<void(QEvent::Type, QAction *)>;
    MenuWatcher(Handler handler, QObject *parent)
        : QObject(parent)
        , m_handler(std::move(handler))
    { }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::ActionAdded || type == QEvent::ActionRemoved || type == QEvent::ActionChanged)
            m_handler(type, static_cast<QActionEvent *>(event)->action());
        // The base filter returns false, so the menu still receives the event.
        return QObject::eventFilter(watched, event);
    }

private:
    Handler m_handler;
};

} // namespace

DBusMenuExporter::DBusMenuExporter(QObject *parent)
    : QObject(parent)
{
    registerDBusMenuTypes();
}

DBusMenuExporter::~DBusMenuExporter() = default;

bool DBusMenuExporter::exportAt(QDBusConnection connection, const QString &path)
{
    // Only members marked scriptable go on the bus. The result is false when, for instance, the
    // path is already taken.
    return connection.registerObject(path, this,
        QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportScriptableSignals
            | QDBusConnection::ExportScriptableProperties);
}

void DBusMenuExporter::setMenu(QMenu *menu)
{
    if (menu == m_menu)
        return;
    m_menu = menu;
    if (menu)
        watch(menu);
    // Needed for a null menu too: the host then fetches a root without children.
    layoutChanged();
}

void DBusMenuExporter::watch(QMenu *menu)
{
    // fill() comes through here on every layout request. The mark on the menu keeps it to one
    // filter; with two, each property change would be emitted twice.
    if (menu->property("_velmora_dbusmenu_watched").toBool())
        return;
    menu->setProperty("_velmora_dbusmenu_watched", true);
    menu->installEventFilter(new MenuWatcher(
        [this](QEvent::Type type, QAction *action) {
            if (type == QEvent::ActionChanged)
                actionChanged(action);
            else
                layoutChanged();
        },
        this));
}

QString DBusMenuExporter::textDirection() const
{
    return QGuiApplication::layoutDirection() == Qt::RightToLeft ? QStringLiteral("rtl") : QStringLiteral("ltr");
}

// Turns Qt's mnemonic marks into underscores and doubles literal underscores: "&Save_as && quit"
// becomes "_Save__as & quit". A lone "&" at the very end is kept as it is.
QString DBusMenuExporter::labelOf(const QString &text)
{
    QString label;
    label.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'&' && i + 1 < text.size()) {
            // "&&" is a literal ampersand; "&x" makes x the mnemonic.
            const QChar next = text.at(++i);
            if (next == u'&') {
                label += u'&';
            } else {
                label += u'_';
                label += next == u'_' ? QStringLiteral("__") : QString(next);
            }
        } else if (c == u'_') {
            label += QStringLiteral("__");
        } else {
            label += c;
        }
    }
    return label;
}

int DBusMenuExporter::idOf(QAction *action)
{
    if (const auto it = m_ids.constFind(action); it != m_ids.constEnd())
        return *it;
    // Ids only count up, so a number a host still remembers does not pass to another action.
    const int id = m_nextId++;
    m_ids.insert(action, id);
    m_actions.insert(id, action);
    // The captured pointer serves only as a key, since the QAction part is already gone when
    // destroyed is emitted. Without the removal, a new action at the same address would inherit
    // the old id.
    connect(action, &QObject::destroyed, this, [this, action, id] {
        m_ids.remove(action);
        m_actions.remove(id);
    });
    return id;
}

QAction *DBusMenuExporter::actionOf(int id) const
{
    return m_actions.value(id);
}

QMenu *DBusMenuExporter::menuOf(int id) const
{
    if (id == kRootId)
        return m_menu;
    QAction *action = actionOf(id);
    return action ? action->menu() : nullptr;
}

QVariantMap DBusMenuExporter::propertiesOf(QAction *action, const QStringList &names) const
{
    QVariantMap all;
    if (action->isSeparator()) {
        all.insert(QStringLiteral("type"), QStringLiteral("separator"));
    } else {
        all.insert(QStringLiteral("label"), labelOf(action->text()));
        // Only icons that carry a name are told; one built from pixmaps alone is left out.
        if (!action->icon().name().isEmpty())
            all.insert(QStringLiteral("icon-name"), action->icon().name());
        if (action->isCheckable()) {
            const bool exclusive = action->actionGroup() && action->actionGroup()->isExclusive();
            all.insert(QStringLiteral("toggle-type"), exclusive ? QStringLiteral("radio") : QStringLiteral("checkmark"));
            all.insert(QStringLiteral("toggle-state"), action->isChecked() ? 1 : 0);
        }
        if (action->menu())
            all.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    }
    all.insert(QStringLiteral("enabled"), action->isEnabled());
    all.insert(QStringLiteral("visible"), action->isVisible());
    if (names.isEmpty())
        return all;
    QVariantMap chosen;
    for (const QString &name : names) {
        // A requested name the item lacks, such as "label" on a separator, is left out of the
        // answer.
        if (const auto it = all.constFind(name); it != all.constEnd())
            chosen.insert(name, *it);
    }
    return chosen;
}

// A negative depth descends without limit and 0 adds nothing. With depth 1 the direct children are
// listed, but each recursive call gets 0, so a submenu shows its "children-display" without
// children and is not watched by this pass.
void DBusMenuExporter::fill(DBusMenuLayoutItem &item, QMenu *menu, int depth, const QStringList &names)
{
    if (!menu || depth == 0)
        return;
    watch(menu);
    for (QAction *action : menu->actions()) {
        DBusMenuLayoutItem child {idOf(action), propertiesOf(action, names), {}};
        fill(child, action->menu(), depth < 0 ? depth : depth - 1, names);
        item.children.append(std::move(child));
    }
}

// An id that is neither known nor the root gives an item without properties or children.
DBusMenuLayoutItem DBusMenuExporter::layout(int parentId, int depth, const QStringList &names)
{
    DBusMenuLayoutItem item {parentId, {}, {}};
    QAction *action = actionOf(parentId);
    if (action)
        item.properties = propertiesOf(action, names);
    else if (parentId == kRootId)
        item.properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    fill(item, menuOf(parentId), depth, names);
    return item;
}

uint DBusMenuExporter::GetLayout(
    int parentId, int recursionDepth, const QStringList &propertyNames, DBusMenuLayoutItem &layoutItem)
{
    layoutItem = layout(parentId, recursionDepth, propertyNames);
    // The menus were read as they stand now, so the layout may already hold changes whose
    // LayoutUpdated is still queued.
    return m_revision;
}

DBusMenuItems DBusMenuExporter::GetGroupProperties(const QList<int> &ids, const QStringList &propertyNames)
{
    DBusMenuItems items;
    for (const int id : ids) {
        if (QAction *action = actionOf(id))
            items.append({id, propertiesOf(action, propertyNames)});
        else if (id == kRootId)
            items.append({id, {{QStringLiteral("children-display"), QStringLiteral("submenu")}}});
    }
    return items;
}

QDBusVariant DBusMenuExporter::GetProperty(int id, const QString &name)
{
    QAction *action = actionOf(id);
    return QDBusVariant(action ? propertiesOf(action, {name}).value(name) : QVariant());
}

bool DBusMenuExporter::clicked(int id)
{
    QAction *action = actionOf(id);
    if (!action)
        return false;
    // After the reply: the host waits for it, and the action may open a window or quit.
    QMetaObject::invokeMethod(
        this,
        [action = QPointer<QAction>(action)] {
            // Checked again at this point because the action may have been deleted or disabled
            // since the click was queued.
            if (action && action->isEnabled())
                action->trigger();
        },
        Qt::QueuedConnection);
    // True says that the id is known, not that the action ran.
    return true;
}

void DBusMenuExporter::Event(int id, const QString &eventId, const QDBusVariant &, uint)
{
    if (eventId == QLatin1String("clicked"))
        clicked(id);
}

QList<int> DBusMenuExporter::EventGroup(const DBusMenuEvents &events)
{
    QList<int> unknown;
    for (const DBusMenuEvent &event : events) {
        // The root counts as known, though a click on it does nothing. Unknown ids are returned
        // and do not stop the other events.
        if (actionOf(event.id) || event.id == kRootId) {
            Event(event.id, event.eventId, event.data, event.timestamp);
        } else {
            unknown.append(event.id);
        }
    }
    return unknown;
}

bool DBusMenuExporter::AboutToShow(int)
{
    // Every change is announced as it happens; nothing is built on demand.
    return false;
}

QList<int> DBusMenuExporter::AboutToShowGroup(const QList<int> &ids, QList<int> &idErrors)
{
    for (const int id : ids) {
        if (id != kRootId && !actionOf(id))
            idErrors.append(id);
    }
    return {};
}

void DBusMenuExporter::actionChanged(QAction *action)
{
    // An action without an id has not been part of any layout sent, so a host has nothing to
    // update.
    if (!m_ids.contains(action))
        return;
    emit ItemsPropertiesUpdated({{m_ids.value(action), propertiesOf(action, {})}}, {});
}

void DBusMenuExporter::layoutChanged()
{
    // Once for a burst of additions and removals.
    if (m_isLayoutChangeQueued)
        return;
    m_isLayoutChangeQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the signal, so that a change made in response to it queues another
            // update.
            m_isLayoutChangeQueued = false;
            // Three actions added in one go raise the revision by one, say from 4 to 5, and the
            // root id tells the host to fetch the whole tree again.
            emit LayoutUpdated(++m_revision, kRootId);
        },
        Qt::QueuedConnection);
}

} // namespace velmora::desktop

#pragma once

#include "platform/desktop/DBusMenuTypes.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QPointer>

class QAction;
class QMenu;

namespace velmora::desktop {

// A QMenu as a com.canonical.dbusmenu object, the menu a StatusNotifierItem names so that the
// tray host shows it itself: its actions (labels, enabled and visible states, separators, check
// marks, submenus) as items, a click on an item triggers its action, and every change of an action
// is announced. The menu is not owned; while none is set (or it is gone) the menu is empty.
// Main thread only.
class DBusMenuExporter : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)

public:
    explicit DBusMenuExporter(QObject *parent = nullptr);
    ~DBusMenuExporter() override;

    // Serves the menu at `path` on `connection`; false when the path is taken.
    bool exportAt(QDBusConnection connection, const QString &path);
    void setMenu(QMenu *menu);

    // The item tree from `parentId` down `depth` levels (-1: all), each item with the named
    // properties (all when none are named), as GetLayout answers it. An unknown id gives a root
    // without children.
    DBusMenuLayoutItem layout(int parentId, int depth, const QStringList &names);
    // The action an item id stands for; null for the root and unknown ids.
    QAction *actionOf(int id) const;

    uint version() const { return 3; }
    QString textDirection() const;
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

    // An action's text as a dbusmenu label: its mnemonic '&' becomes '_', a literal '_' doubles.
    static QString labelOf(const QString &text);

public slots:
    Q_SCRIPTABLE uint GetLayout(int parentId, int recursionDepth, const QStringList &propertyNames,
        velmora::desktop::DBusMenuLayoutItem &layout);
    Q_SCRIPTABLE velmora::desktop::DBusMenuItems GetGroupProperties(
        const QList<int> &ids, const QStringList &propertyNames);
    Q_SCRIPTABLE QDBusVariant GetProperty(int id, const QString &name);
    Q_SCRIPTABLE void Event(int id, const QString &eventId, const QDBusVariant &data, uint timestamp);
    Q_SCRIPTABLE QList<int> EventGroup(const velmora::desktop::DBusMenuEvents &events);
    Q_SCRIPTABLE bool AboutToShow(int id);
    Q_SCRIPTABLE QList<int> AboutToShowGroup(const QList<int> &ids, QList<int> &idErrors);

signals:
    Q_SCRIPTABLE void ItemsPropertiesUpdated(const velmora::desktop::DBusMenuItems &updatedProps,
        const velmora::desktop::DBusMenuItemKeysList &removedProps);
    Q_SCRIPTABLE void LayoutUpdated(uint revision, int parent);
    Q_SCRIPTABLE void ItemActivationRequested(int id, uint timestamp);

private:
    int idOf(QAction *action);
    QMenu *menuOf(int id) const;
    QVariantMap propertiesOf(QAction *action, const QStringList &names) const;
    void fill(DBusMenuLayoutItem &item, QMenu *menu, int depth, const QStringList &names);
    void watch(QMenu *menu);
    void actionChanged(QAction *action);
    void layoutChanged();
    bool clicked(int id);

    QPointer<QMenu> m_menu;
    QHash<QAction *, int> m_ids;
    QHash<int, QPointer<QAction>> m_actions;
    int m_nextId = 1;
    uint m_revision = 1;
    bool m_isLayoutChangeQueued = false;
};

} // namespace velmora::desktop

#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QTimer>

namespace velmora::desktop {

// Tells when a system tray comes or goes: a StatusNotifierWatcher taking or leaving its name on the
// session bus, a StatusNotifierHost registering with it or leaving, and (on X11) a tray manager
// taking the _NET_SYSTEM_TRAY_S<n> selection of the screen (its MANAGER message) or its window
// going away. A burst of such events is reported once, a moment later; what tray there is now is
// TrayItemLoader::choose()'s to say. Main thread only.
class TrayHostWatcher : public QObject, private QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    explicit TrayHostWatcher(QObject *parent = nullptr);
    ~TrayHostWatcher() override;

signals:
    void changed();

private slots:
    void hostsChanged();

private:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;
    void watchTrayManager();

    QTimer m_settle;
    quint32 m_root = 0;
    quint32 m_manager = 0;
    quint32 m_managerAtom = 0;
    quint32 m_selectionAtom = 0;
    int m_screenNumber = 0;
};

} // namespace velmora::desktop

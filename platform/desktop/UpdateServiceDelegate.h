#pragma once

#include <QString>

namespace velmora::desktop {

// What the update service asks the application about showing updates, and what it tells it.
// Called on the main thread.
class UpdateServiceDelegate
{
public:
    virtual ~UpdateServiceDelegate() = default;

    // Whether the application can announce an update found in the background itself (a badge, a
    // banner) instead of the service opening its window at once.
    virtual bool supportsGentleScheduledUpdateReminders() = 0;
    // For an update found in the background: whether the service's window should show it.
    // `immediateFocus` tells whether the application is in front right now.
    virtual bool shouldShowScheduledUpdate(bool immediateFocus) = 0;
    // Told before the service shows an update itself (`handleShowingUpdate` true), or leaves it to
    // the application (false).
    virtual void willHandleShowingUpdate(bool handleShowingUpdate, const QString &version) = 0;
    // The user is looking at the update in the service's window.
    virtual void didReceiveUserAttention(const QString &version) = 0;
    // The current update session ends: the window was closed or the announced update is gone.
    virtual void willFinishUpdateSession() = 0;
};

} // namespace velmora::desktop

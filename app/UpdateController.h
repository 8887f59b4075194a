#pragma once

#include "platform/desktop/UpdateService.h"

#include <QObject>
#include <QString>

namespace velmora {

class AppState;

// The application's side of the update service: what the views show (a pending version, whether a
// check can start, the automatic-check switch). An update found in the background while the
// application is not in front is left to the application (pendingVersion: the service's announced
// version, shown as the dot on the tray icon and the popover's banner); the user looking at it in
// the service's window, or the update session ending, clears it.
//
// Inert until start(). One instance, shared(), on the main thread; properties notify only on real
// changes.
//
// A build without an update feed (VELMORA_UPDATE_FEED_URL empty, as distributions build it) has no
// feed: hasFeed is false, nothing ever checks, and the views leave out everything about updates.
class UpdateController : public QObject
{
    Q_OBJECT
    // The version found and not yet seen by the user; empty when none.
    Q_PROPERTY(QString pendingVersion READ pendingVersion NOTIFY pendingVersionChanged FINAL)
    Q_PROPERTY(bool canCheck READ canCheck NOTIFY canCheckChanged FINAL)
    Q_PROPERTY(bool checksAutomatically READ checksAutomatically WRITE setChecksAutomatically NOTIFY
            checksAutomaticallyChanged FINAL)
    // Whether there is a feed to check at all (the build's, or the one the service's settings name).
    Q_PROPERTY(bool hasFeed READ hasFeed CONSTANT FINAL)

public:
    // The process-wide instance, created on first use with the build's feed and the service's
    // settings in the user's config folder. Owned by the QCoreApplication.
    static UpdateController &shared();

    // The service is created with `options` by start(); tests pass their own.
    explicit UpdateController(desktop::UpdateService::Options options, QObject *parent = nullptr);
    ~UpdateController() override;

    QString pendingVersion() const { return m_pendingVersion; }
    bool hasPendingVersion() const { return !m_pendingVersion.isEmpty(); }
    bool canCheck() const { return m_canCheck; }
    bool hasFeed() const { return m_hasFeed; }
    bool checksAutomatically() const { return m_checksAutomatically; }
    // Stores the value and hands it to the service once it runs.
    void setChecksAutomatically(bool enabled);

    // Creates and starts the service: the automatic-check setting is read from it and canCheck
    // follows it from now on. Once; later calls do nothing.
    Q_INVOKABLE void start();
    // Until the user has finished the first-run guide of `state` (whose last page says that
    // Velmora checks for updates once a day), no automatic check starts, so nothing goes out to
    // the network before; checks the user asks for still run. Nothing to wait for once onboarding
    // is complete. Called before start(), or at any time.
    void waitForOnboarding(const AppState &state);
    // Ends the service, closing its window: checks stop and canCheck turns false. The shared
    // instance stops when the application is about to quit. start() may begin again.
    void stop();
    // The user asked: brings the application forward and lets the service check and answer in its
    // own window. Does nothing before start().
    Q_INVOKABLE void checkForUpdates();

    // The running service; none before start().
    desktop::UpdateService *service() const { return m_service; }

signals:
    void pendingVersionChanged();
    void canCheckChanged();
    void checksAutomaticallyChanged();

private:
    void setPendingVersion(const QString &version);
    void setCanCheck(bool canCheck);
    void setAutomaticChecksHeld(bool held);

    desktop::UpdateService::Options m_options;
    desktop::UpdateService *m_service = nullptr;
    QString m_pendingVersion;
    bool m_canCheck = false;
    bool m_checksAutomatically = true;
    bool m_hasFeed = false;
    bool m_automaticChecksHeld = false;
};

} // namespace velmora

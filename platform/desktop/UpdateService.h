#pragma once

#include "platform/desktop/UpdateFeed.h"
#include "platform/desktop/UpdateWindow.h"

#include <QByteArray>
#include <QDateTime>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QSettings>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>

class QNetworkReply;

namespace velmora::desktop {

// Velmora's update service: it reads a small JSON feed over HTTPS (see UpdateFeed) once a day
// while automatic checks are on, and whenever the user asks. It reports a newer release and offers
// to open its download page in the browser; it never downloads or runs anything itself.
//
// Its settings live in a file of its own (QSettings, INI): "checksAutomatically" (default true),
// "lastCheck" (ISO 8601, UTC) and optionally "feedURL", which replaces the feed given by the build
// but is honoured only when it is an https URL.
//
// Automatic checks: after start(), a check runs as soon as a day has passed since the last one (at
// once when there never was one), then a day after each check. The timer wakes at least hourly
// and compares wall-clock times, so suspend and clock changes only delay a check until the next
// wake-up. While they are held (setAutomaticChecksHeld), none starts on its own; checks the user
// asks for still run.
//
// A check that fails (no answer within the timeout, an HTTP error, a response larger than the limit,
// a malformed feed, a non-https download address) finds nothing: quietly in the background, as
// "couldn't check" in the window of a check the user asked for.
//
// A release found in the background is shown in the service's window at once while the
// application is in front; otherwise it is left to the application to announce (announcedVersion,
// a dot and a banner), until the user looks at it in the window or it is no longer offered.
//
// Main thread only.
class UpdateService : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        QString productName = QStringLiteral("Velmora");
        // The running version, compared with the feed's.
        QString currentVersion;
        // The feed the build names; only an https URL is used.
        QUrl feedURL;
        // The settings file; empty for <config>/Velmora/update-service.conf (XDG_CONFIG_HOME or
        // ~/.config).
        QString settingsPath;

        // --- for tests ---
        // Replaces every other feed. May be plain http when its host is a loopback address
        // (127.0.0.0/8 or ::1), so a test can serve it locally; anything else must be https.
        QUrl testFeedURL;
        // The whole check, from request to the last byte.
        std::chrono::milliseconds timeout {15'000};
        qint64 maxResponseBytes = 64 * 1024;
        // Whether the application is in front; by default, whether it is the active application.
        std::function<bool()> isInImmediateFocus;
    };

    explicit UpdateService(Options options, QObject *parent = nullptr);
    ~UpdateService() override;

    // Begins automatic checking (when enabled) and makes checks possible. Once.
    void start();

    // Started, a feed is known and no check is running.
    bool canCheckForUpdates() const;
    bool automaticallyChecksForUpdates() const { return m_checksAutomatically; }
    // Saved at once; switching on may start a check when one is due.
    void setAutomaticallyChecksForUpdates(bool enabled);
    // Holding keeps automatic checks from starting without touching the saved setting; releasing
    // starts one when it is due. Not held unless set.
    void setAutomaticChecksHeld(bool held);
    bool areAutomaticChecksHeld() const { return m_automaticChecksHeld; }

    // The user asked: checks now and shows the answer in the service's window. Does nothing while
    // canCheckForUpdates() is false.
    void checkForUpdates();

    // The feed that is read; empty when there is none.
    QUrl feedURL() const { return m_feedURL; }
    // The feed a service made with `options` reads, from the same rules; empty when there is none.
    static QUrl feedURL(const Options &options);
    // When the last check finished (successfully or not); invalid when never.
    QDateTime lastCheckTime() const { return m_lastCheck; }
    // The open window, if any.
    UpdateWindow *window() const { return m_window; }
    // The release found in the background and left to the application to announce; empty when none.
    QString announcedVersion() const { return m_announcedVersion; }

    // Whether `url` may serve as a feed: https with a host, or (only when `allowLoopbackHTTP`) plain
    // http on a loopback address.
    static bool isAcceptableFeedURL(const QUrl &url, bool allowLoopbackHTTP);

signals:
    void canCheckForUpdatesChanged(bool canCheck);
    // A check ended, whatever its outcome (for tests and status displays).
    void checkFinished();
    void announcedVersionChanged(const QString &version);

private:
    enum class Trigger { scheduled, user };
    struct Outcome
    {
        UpdateWindow::Kind kind;
        UpdateFeed feed;
    };

    static QUrl resolveFeedURL(const Options &options, const QSettings &settings);
    void scheduleNextCheck();
    bool isCheckDue() const;
    void timerFired();
    void beginCheck(Trigger trigger);
    void readResponse();
    void responseFinished();
    void deliver(const Outcome &outcome, Trigger trigger);
    void showWindow(const Outcome &outcome);
    void windowClosed(UpdateWindow::Kind kind);
    void endSession();
    void setAnnouncedVersion(const QString &version);
    void notifyCanCheckIfChanged(bool before);
    bool isInImmediateFocus() const;

    Options m_options;
    QSettings m_settings;
    QUrl m_feedURL;
    bool m_started = false;
    bool m_checksAutomatically = true;
    bool m_automaticChecksHeld = false;
    QDateTime m_lastCheck;

    QNetworkAccessManager m_network;
    QNetworkReply *m_reply = nullptr;
    Trigger m_trigger = Trigger::scheduled;
    QByteArray m_response;
    bool m_responseTooLarge = false;
    QTimer m_deadline;
    QTimer m_schedule;

    QPointer<UpdateWindow> m_window;
    // A version found in the background and left to the application to announce.
    QString m_announcedVersion;
};

} // namespace velmora::desktop

/*
 * Fetches the feed on a timer or on request, one check at a time, and turns the answer into a
 * window or an announced version. scheduleNextCheck() arms the timer; the timer or the user leads
 * to beginCheck(); readResponse() gathers bytes; responseFinished() records the time, arms the
 * timer again and passes the outcome to deliver(). A non-null m_reply marks a running check and
 * bars both a second one and the timer. Until start() is called, no check runs.
 */
#include "platform/desktop/UpdateService.h"

#include <QGuiApplication>
#include <QHostAddress>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>

#include <algorithm>
#include <utility>

namespace velmora::desktop {

namespace {

constexpr qint64 kCheckIntervalSecs = 24 * 60 * 60;
constexpr qint64 kMaxTimerWaitMs = 60 * 60 * 1000;
constexpr int kMaxRedirects = 3;

const QString kChecksAutomaticallyKey = QStringLiteral("checksAutomatically");
const QString kLastCheckKey = QStringLiteral("lastCheck");
const QString kFeedURLKey = QStringLiteral("feedURL");

QString settingsFile(const QString &given)
{
    if (!given.isEmpty())
        return given;
    QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty())
        config = QStandardPaths::writableLocation(QStandardPaths::HomeLocation) + QLatin1String("/.config");
    return config + QLatin1String("/Velmora/update-service.conf");
}

QDateTime now()
{
    // Whole seconds, because the ISO date in the settings carries no fraction: a stored time reads
    // back equal.
    return QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
}

} // namespace

UpdateService::UpdateService(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_settings(settingsFile(m_options.settingsPath), QSettings::IniFormat)
{
    m_checksAutomatically = m_settings.value(kChecksAutomaticallyKey, true).toBool();
    // A missing or unreadable date gives an invalid QDateTime, which isCheckDue() takes as never
    // checked.
    m_lastCheck = QDateTime::fromString(m_settings.value(kLastCheckKey).toString(), Qt::ISODate);
    // Resolved once; a later edit of the settings file does not change the feed of this instance.
    m_feedURL = resolveFeedURL(m_options, m_settings);

    // Redirects may not leave https; nothing is cached or stored between checks.
    m_network.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    m_network.setCookieJar(nullptr);

    m_deadline.setSingleShot(true);
    // abort() makes the reply emit finished(), so a check that runs out of time ends in
    // responseFinished() like other failures.
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        if (m_reply)
            m_reply->abort();
    });
    m_schedule.setSingleShot(true);
    m_schedule.setTimerType(Qt::VeryCoarseTimer);
    connect(&m_schedule, &QTimer::timeout, this, &UpdateService::timerFired);
}

UpdateService::~UpdateService()
{
    if (m_reply) {
        // Disconnected first: abort() emits finished(), which would run responseFinished() on a
        // service being destroyed.
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
    // The window goes with the service, at once: it may not outlive the application's event loop.
    if (m_window) {
        m_window->disconnect(this);
        delete m_window;
    }
}

bool UpdateService::isAcceptableFeedURL(const QUrl &url, bool allowLoopbackHTTP)
{
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (!allowLoopbackHTTP || url.scheme() != QLatin1String("http"))
        return false;
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

QUrl UpdateService::feedURL(const Options &options)
{
    return resolveFeedURL(options, QSettings(settingsFile(options.settingsPath), QSettings::IniFormat));
}

QUrl UpdateService::resolveFeedURL(const Options &options, const QSettings &settings)
{
    // A test feed that is set but not acceptable means no feed at all, whereas an unusable
    // "feedURL" in the settings falls through to the build's feed.
    if (!options.testFeedURL.isEmpty())
        return isAcceptableFeedURL(options.testFeedURL, true) ? options.testFeedURL : QUrl();
    const QUrl fromSettings(settings.value(kFeedURLKey).toString(), QUrl::StrictMode);
    if (isAcceptableFeedURL(fromSettings, false))
        return fromSettings;
    return isAcceptableFeedURL(options.feedURL, false) ? options.feedURL : QUrl();
}

void UpdateService::start()
{
    if (m_started)
        return;
    // Read before the flag flips, so that the signal goes out only on a real change; without a
    // feed the answer stays false.
    const bool before = canCheckForUpdates();
    m_started = true;
    notifyCanCheckIfChanged(before);
    scheduleNextCheck();
}

bool UpdateService::canCheckForUpdates() const
{
    return m_started && !m_feedURL.isEmpty() && !m_reply;
}

void UpdateService::setAutomaticallyChecksForUpdates(bool enabled)
{
    if (enabled == m_checksAutomatically)
        return;
    m_checksAutomatically = enabled;
    m_settings.setValue(kChecksAutomaticallyKey, enabled);
    m_settings.sync();
    // Only the timer is affected; a check already running goes on to its end.
    scheduleNextCheck();
}

void UpdateService::setAutomaticChecksHeld(bool held)
{
    if (held == m_automaticChecksHeld)
        return;
    m_automaticChecksHeld = held;
    scheduleNextCheck();
}

void UpdateService::checkForUpdates()
{
    beginCheck(Trigger::user);
}

void UpdateService::scheduleNextCheck()
{
    // Stopped first, so that whichever condition below fails, no timer stays armed. During a check
    // this returns early, and responseFinished() calls again once m_reply is null.
    m_schedule.stop();
    if (!m_started || !m_checksAutomatically || m_automaticChecksHeld || m_feedURL.isEmpty() || m_reply)
        return;
    // A due check also goes through the timer, with a wait of 0, so it starts from the event loop
    // and not inside start() or a setter.
    const qint64 waitMs = isCheckDue() ? 0 : now().msecsTo(m_lastCheck.addSecs(kCheckIntervalSecs));
    // With 20 hours left the wait is cut to 3,600,000 ms; timerFired() then finds nothing due and
    // comes back here for the next stretch.
    m_schedule.start(static_cast<int>(std::clamp<qint64>(waitMs, 0, kMaxTimerWaitMs)));
}

bool UpdateService::isCheckDue() const
{
    const QDateTime current = now();
    // A last check in the future means the clock was set back: check rather than wait for it.
    return !m_lastCheck.isValid() || m_lastCheck > current
        || m_lastCheck.secsTo(current) >= kCheckIntervalSecs;
}

void UpdateService::timerFired()
{
    if (isCheckDue())
        beginCheck(Trigger::scheduled);
    else
        scheduleNextCheck();
}

void UpdateService::beginCheck(Trigger trigger)
{
    // A request made during a check ends here, so m_trigger and the gathered bytes stay those of
    // the running check.
    if (!canCheckForUpdates())
        return;
    m_schedule.stop();
    m_trigger = trigger;
    m_response.clear();
    m_responseTooLarge = false;

    QNetworkRequest request(m_feedURL);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setHeader(QNetworkRequest::UserAgentHeader,
        QStringLiteral("%1/%2").arg(m_options.productName, m_options.currentVersion));
    request.setRawHeader("Accept", "application/json");

    // True at this point, given the guard above; setting m_reply turns the answer to false, which
    // is then signalled.
    const bool before = canCheckForUpdates();
    m_reply = m_network.get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &UpdateService::readResponse);
    connect(m_reply, &QNetworkReply::finished, this, &UpdateService::responseFinished);
    // Not restarted as data arrives, so a server sending byte by byte cannot stretch the check.
    m_deadline.start(m_options.timeout);
    notifyCanCheckIfChanged(before);
}

void UpdateService::readResponse()
{
    if (!m_reply)
        return;
    const qint64 announced = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    // Reads at most one byte past the limit. With the default 65,536 and 60,000 bytes gathered it
    // asks for 5,537, so an oversized body shows at 65,537 without being held whole.
    m_response += m_reply->read(m_options.maxResponseBytes + 1 - m_response.size());
    // A declared length over the limit ends the check early; without the header `announced` is 0
    // and the gathered bytes decide.
    if (announced > m_options.maxResponseBytes || m_response.size() > m_options.maxResponseBytes) {
        // Set before abort(), since responseFinished() may run inside that call and reads the
        // flag.
        m_responseTooLarge = true;
        m_reply->abort(); // finishes the reply, possibly right here
    }
}

void UpdateService::responseFinished()
{
    if (!m_reply)
        return;
    m_deadline.stop();
    // Cleared before anything else is told, so canCheckForUpdates() and scheduleNextCheck() see no
    // running check. The reply is deleted later because it may still be emitting the signal that
    // led here.
    QNetworkReply *reply = std::exchange(m_reply, nullptr);
    reply->disconnect(this);
    reply->deleteLater();
    // Takes the bytes readResponse() has not read yet, under the same limit.
    if (!m_responseTooLarge && reply->error() == QNetworkReply::NoError)
        m_response += reply->read(m_options.maxResponseBytes + 1 - m_response.size());

    // Starts as failed; only a complete 200 response within the limit that parses as a feed
    // changes it.
    Outcome outcome {UpdateWindow::Kind::failed, {}};
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (!m_responseTooLarge && m_response.size() <= m_options.maxResponseBytes
        && reply->error() == QNetworkReply::NoError && status == 200) {
        if (std::optional<UpdateFeed> feed = UpdateFeed::parse(m_response)) {
            outcome.kind = feed->isNewerThan(m_options.currentVersion) ? UpdateWindow::Kind::available
                                                                       : UpdateWindow::Kind::upToDate;
            outcome.feed = std::move(*feed);
        }
    }
    m_response.clear();

    // Failed checks are recorded too, so an unreachable server is tried again on schedule after a
    // day, not at once.
    m_lastCheck = now();
    m_settings.setValue(kLastCheckKey, m_lastCheck.toString(Qt::ISODate));
    m_settings.sync();

    notifyCanCheckIfChanged(false);
    scheduleNextCheck();
    deliver(outcome, m_trigger);
    emit checkFinished();
}

void UpdateService::deliver(const Outcome &outcome, Trigger trigger)
{
    if (trigger == Trigger::user) {
        showWindow(outcome);
        return;
    }
    switch (outcome.kind) {
    case UpdateWindow::Kind::available: {
        const QString &version = outcome.feed.version;
        if (m_window && m_window->kind() == UpdateWindow::Kind::available && m_window->version() == version)
            return; // already on screen
        if (isInImmediateFocus())
            showWindow(outcome);
        else
            setAnnouncedVersion(version);
        break;
    }
    // While a window is open the announcement is left alone, and windowClosed() settles it.
    case UpdateWindow::Kind::upToDate:
        // The release announced earlier is no longer offered.
        if (!m_announcedVersion.isEmpty() && !m_window)
            endSession();
        break;
    case UpdateWindow::Kind::failed:
        break; // quietly: an earlier announcement stands
    }
}

void UpdateService::showWindow(const Outcome &outcome)
{
    if (m_window) {
        // Cut off before closing, so the old window's finished() cannot reach windowClosed() and
        // end the session in the middle of the switch.
        m_window->disconnect(this);
        m_window->close();
    }
    auto *window = new UpdateWindow(outcome.kind, m_options.productName, m_options.currentVersion,
        outcome.feed.version, outcome.feed.downloadURL);
    m_window = window;
    // Copied for the lambda, which runs long after `outcome` is gone.
    const UpdateWindow::Kind kind = outcome.kind;
    connect(window, &UpdateWindow::finished, this, [this, kind] { windowClosed(kind); });
    window->show();
    window->raise();
    window->requestActivate();
    if (kind == UpdateWindow::Kind::available)
        setAnnouncedVersion({}); // the user is looking at it
}

void UpdateService::windowClosed(UpdateWindow::Kind kind)
{
    // The window is deleted only later, and until then the QPointer would still return it.
    m_window = nullptr;
    // Closing the answer to a failed check leaves an update found earlier announced.
    if (kind == UpdateWindow::Kind::failed && !m_announcedVersion.isEmpty())
        return;
    endSession();
}

void UpdateService::endSession()
{
    setAnnouncedVersion({});
}

void UpdateService::setAnnouncedVersion(const QString &version)
{
    // The same release found again a day later emits nothing.
    if (version == m_announcedVersion)
        return;
    m_announcedVersion = version;
    emit announcedVersionChanged(version);
}

void UpdateService::notifyCanCheckIfChanged(bool before)
{
    // `before` is the answer read ahead of the state change; if it differs now, the new value can
    // only be its opposite.
    if (canCheckForUpdates() != before)
        emit canCheckForUpdatesChanged(!before);
}

bool UpdateService::isInImmediateFocus() const
{
    if (m_options.isInImmediateFocus)
        return m_options.isInImmediateFocus();
    // Without a GUI application qGuiApp is null, which counts as not in front.
    return qGuiApp && QGuiApplication::applicationState() == Qt::ApplicationActive;
}

} // namespace velmora::desktop

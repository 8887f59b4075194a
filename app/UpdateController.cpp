/*
 * Puts one update service behind properties that views can bind to. start() creates the service,
 * copies its settings and connects its signals to the property setters, which store a value and
 * emit only when it changes. stop() deletes the service, and a later start() makes another from
 * the kept options. The hold on automatic checks is kept in a member, so it can be set before a
 * service exists.
 */
#include "app/UpdateController.h"

#include "app/AppConstants.h"
#include "app/AppState.h"
#include "platform/desktop/ApplicationActivation.h"

#include <QCoreApplication>

#include <memory>
#include <utility>

namespace velmora {

// The application object must exist before the first call, as it becomes the parent and its
// aboutToQuit is connected.
UpdateController &UpdateController::shared()
{
    static UpdateController *instance = [] {
        desktop::UpdateService::Options options;
        options.currentVersion = AppConstants::version();
        options.feedURL = AppConstants::updateFeedURL();
        auto *controller = new UpdateController(std::move(options), QCoreApplication::instance());
        // The service's window is a widget: it must go while the application still stands, not
        // when the application's children are deleted after it has torn its widgets down.
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, controller,
            &UpdateController::stop);
        return controller;
    }();
    return *instance;
}

// m_hasFeed reads m_options, not the moved-from parameter, and so relies on m_options being
// declared first.
UpdateController::UpdateController(desktop::UpdateService::Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_hasFeed(!desktop::UpdateService::feedURL(m_options).isEmpty())
{ }

UpdateController::~UpdateController()
{
    // The service's signals reach this object; it goes first.
    delete m_service;
}

void UpdateController::start()
{
    if (m_service)
        return;
    m_service = new desktop::UpdateService(m_options);
    if (m_checksAutomatically != m_service->automaticallyChecksForUpdates()) {
        m_checksAutomatically = m_service->automaticallyChecksForUpdates();
        emit checksAutomaticallyChanged();
    }
    connect(
        m_service, &desktop::UpdateService::canCheckForUpdatesChanged, this, &UpdateController::setCanCheck);
    connect(m_service, &desktop::UpdateService::announcedVersionChanged, this,
        &UpdateController::setPendingVersion);
    // Passed on before the service starts, so a hold set earlier is in force from its first
    // moment.
    m_service->setAutomaticChecksHeld(m_automaticChecksHeld);
    m_service->start();
    setCanCheck(m_service->canCheckForUpdates());
}

void UpdateController::stop()
{
    if (!m_service)
        return;
    // m_service is already null while the destructor runs, so a slot called from it finds no
    // service.
    delete std::exchange(m_service, nullptr);
    setCanCheck(false);
}

void UpdateController::setChecksAutomatically(bool enabled)
{
    if (enabled == m_checksAutomatically)
        return;
    m_checksAutomatically = enabled;
    emit checksAutomaticallyChanged();
    if (m_service && m_service->automaticallyChecksForUpdates() != enabled)
        m_service->setAutomaticallyChecksForUpdates(enabled);
}

void UpdateController::waitForOnboarding(const AppState &state)
{
    if (state.config().hasCompletedOnboarding)
        return;
    setAutomaticChecksHeld(true);
    // The handle exists only once connect() returns, so the lambda shares a pointer to it that is
    // filled in afterwards and lets it disconnect itself once onboarding is complete.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(&state, &AppState::configChanged, this, [this, &state, connection] {
        if (!state.config().hasCompletedOnboarding)
            return;
        disconnect(*connection);
        setAutomaticChecksHeld(false);
    });
}

void UpdateController::setAutomaticChecksHeld(bool held)
{
    m_automaticChecksHeld = held;
    if (m_service)
        m_service->setAutomaticChecksHeld(held);
}

void UpdateController::checkForUpdates()
{
    desktop::ApplicationActivation::activate();
    if (m_service)
        m_service->checkForUpdates();
}

void UpdateController::setPendingVersion(const QString &version)
{
    if (version == m_pendingVersion)
        return;
    m_pendingVersion = version;
    emit pendingVersionChanged();
}

void UpdateController::setCanCheck(bool canCheck)
{
    if (canCheck == m_canCheck)
        return;
    m_canCheck = canCheck;
    emit canCheckChanged();
}

} // namespace velmora

/*
 * Raises and requests focus for each visible window or dialog. offerToken() has to run before
 * activate(), because the token reaches the focus request only through the process environment.
 */
#include "platform/desktop/ApplicationActivation.h"

#include <QGuiApplication>
#include <QWindow>

namespace velmora::desktop::ApplicationActivation {

void activate()
{
    if (!qGuiApp)
        return;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        const Qt::WindowType type = window->type();
        // Popups, tooltips and the like are left alone.
        if (!window->isVisible() || (type != Qt::Window && type != Qt::Dialog))
            continue;
        window->raise();
        window->requestActivate();
    }
}

void offerToken(const QString &token)
{
    if (token.isEmpty() || QGuiApplication::platformName() != QLatin1String("wayland"))
        return;
    qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
}

} // namespace velmora::desktop::ApplicationActivation

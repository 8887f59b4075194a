/*
 * Keeps the selected settings tab and converts it to and from the strings QML uses; a written
 * string passes through tabFromRawValue() into setTab().
 */
#include "app/SettingsNavigation.h"

namespace velmora {

SettingsNavigation::SettingsNavigation(QObject *parent) : QObject(parent) {}

void SettingsNavigation::setTab(SettingsTab tab)
{
    // An unchanged tab sends no signal, so a binding that writes the value back ends here.
    if (tab == m_tab)
        return;
    m_tab = tab;
    emit tabChanged();
}

QString SettingsNavigation::rawValue(SettingsTab tab)
{
    return tab == SettingsTab::general ? QStringLiteral("general") : QStringLiteral("folders");
}

std::optional<SettingsTab> SettingsNavigation::tabFromRawValue(const QString &raw)
{
    if (raw == QLatin1String("folders"))
        return SettingsTab::folders;
    if (raw == QLatin1String("general"))
        return SettingsTab::general;
    return std::nullopt;
}

void SettingsNavigation::setTabRawValue(const QString &raw)
{
    if (const auto tab = tabFromRawValue(raw))
        setTab(*tab);
}

} // namespace velmora

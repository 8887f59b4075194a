#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace velmora {

// The settings window's tabs, in their order.
enum class SettingsTab { folders, general };

// Which tab the settings window shows. It outlives the window, so a settings window that is
// closed and opened again comes back on the tab it showed last. QML reads and writes the tab as its
// raw value, "folders" or "general"; other strings are ignored.
class SettingsNavigation : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString tab READ tabRawValue WRITE setTabRawValue NOTIFY tabChanged FINAL)

public:
    explicit SettingsNavigation(QObject *parent = nullptr);

    SettingsTab tab() const { return m_tab; }
    void setTab(SettingsTab tab);

    static QString rawValue(SettingsTab tab);
    static std::optional<SettingsTab> tabFromRawValue(const QString &raw);

    QString tabRawValue() const { return rawValue(m_tab); }
    void setTabRawValue(const QString &raw);

signals:
    void tabChanged();

private:
    SettingsTab m_tab = SettingsTab::folders;
};

} // namespace velmora

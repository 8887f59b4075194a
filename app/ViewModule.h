#pragma once

#include <QString>
#include <QUrl>

namespace velmora::ViewModule {

// The views' QML module, Velmora, as the application carries it in its resources (its static
// plugin is imported by main): every view's file sits at the module's root, named after the view.
// app/ never links the views; it finds them here at run time.

// The import path that holds the module (for QQmlEngine::addImportPath).
inline QString importPath()
{
    return QStringLiteral("qrc:/qt/qml");
}

// A view's file, "SettingsView" -> qrc:/qt/qml/Velmora/SettingsView.qml. A local URL: components
// are compiled at once, never loaded asynchronously.
inline QUrl url(const QString &view)
{
    return QUrl(importPath() + QStringLiteral("/Velmora/") + view + QStringLiteral(".qml"));
}

} // namespace velmora::ViewModule

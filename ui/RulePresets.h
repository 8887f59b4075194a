#pragma once

#include "core/FolderRule.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velmora::ui {

// The preset folder rules for the views, as the QML singleton RulePresets. The rules come back as
// folderRule values whose plain fields (copyToClipboard, ...) QML may change before handing them on.
class RulePresets : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit RulePresets(QObject *parent = nullptr)
        : QObject(parent)
    { }

    // "Screenshot Optimizer": replaces originals in place.
    Q_INVOKABLE velmora::FolderRule screenshotOptimizer(const QString &path) const
    {
        return FolderRule::screenshotOptimizer(path);
    }
    // "Web Ready": WebP at most 2560 px wide, saved alongside.
    Q_INVOKABLE velmora::FolderRule webReady(const QString &path) const { return FolderRule::webReady(path); }
};

} // namespace velmora::ui

#pragma once

#include "core/FolderRule.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace velmora::ui {

// What the rule editor's pickers and toggle buttons offer, as the QML singleton RuleChoices: the
// cases of the compression enumerations in their declaration order, each as {value (the
// RuleOptions value), rawValue, displayName} (presets also carry their `detail`), the names the
// output behaviours use, the default ignore patterns, the rule a newly added folder starts with and
// the first-run guide's preset rules. The enumerations themselves stay free of Qt; their texts pass through the
// translator here.
class RuleChoices : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariantList imageFormats READ imageFormats CONSTANT FINAL)
    Q_PROPERTY(QVariantList presets READ presets CONSTANT FINAL)
    Q_PROPERTY(QVariantList outputFormats READ outputFormats CONSTANT FINAL)
    Q_PROPERTY(QVariantList maxDimensions READ maxDimensions CONSTANT FINAL)
    Q_PROPERTY(QVariantList outputBehaviors READ outputBehaviors CONSTANT FINAL)
    // "velmed": the folder the subfolder behaviour writes into.
    Q_PROPERTY(QString subfolderName READ subfolderName CONSTANT FINAL)
    // "-min": what the suffix behaviour appends to a name.
    Q_PROPERTY(QString suffixText READ suffixText CONSTANT FINAL)
    Q_PROPERTY(QString defaultIgnorePatterns READ defaultIgnorePatterns CONSTANT FINAL)

public:
    explicit RuleChoices(QObject *parent = nullptr);

    QVariantList imageFormats() const;
    QVariantList presets() const;
    QVariantList outputFormats() const;
    QVariantList maxDimensions() const;
    QVariantList outputBehaviors() const;
    QString subfolderName() const;
    QString suffixText() const;
    QString defaultIgnorePatterns() const;

    // A new rule for a folder the user added: a fresh id, enabled, all five formats, 150 KB,
    // the default ignore patterns, no subfolders, balanced, original format and size, metadata
    // stripped, saved alongside with the suffix, neither clipboard nor notification.
    Q_INVOKABLE velmora::FolderRule newFolderRule(const QString &path) const;
    // The rules the first-run guide sets up: "Screenshot Optimizer" replaces originals in place;
    // "Web Ready" saves a WebP at most 2560 px wide alongside. Their plain fields (copyToClipboard,
    // ...) may be changed in QML before the rule is handed on.
    Q_INVOKABLE velmora::FolderRule screenshotOptimizer(const QString &path) const;
    Q_INVOKABLE velmora::FolderRule webReady(const QString &path) const;
};

} // namespace velmora::ui

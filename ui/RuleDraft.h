#pragma once

#include "core/FolderRule.h"
#include "ui/RuleOptions.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace velmora {
class AppState;
}

namespace velmora::ui {

// The rule the rule editor edits, as writable properties. It reads its rule from the application
// state - a watched folder's rule by id (kind Folder) or the Quick Drop rule (kind QuickDrop) -
// and follows every change of the configuration. Every write builds the whole modified rule and
// stores it at once through AppState.updateRule or AppState.updateQuickDrop, which save the
// configuration and (for a folder) apply it to the running watchers; there is no separate save.
//
// Should a folder's rule vanish from the configuration, the draft keeps the copy it had and
// `isAvailable` turns false; writes then change nothing.
//
// The enumerations are RuleOptions' (RuleOptions.Preset.Balanced, ...); `formats` is a list of
// RuleOptions.ImageFormat values.
class RuleDraft : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY kindChanged FINAL)
    // The upper-case id of the folder rule (kind "folder").
    Q_PROPERTY(QString ruleID READ ruleID WRITE setRuleID NOTIFY ruleIDChanged FINAL)
    Q_PROPERTY(bool isAvailable READ isAvailable NOTIFY ruleChanged FINAL)
    Q_PROPERTY(velmora::FolderRule rule READ rule NOTIFY ruleChanged FINAL)

    Q_PROPERTY(QString path READ path NOTIFY pathChanged FINAL)
    Q_PROPERTY(QString displayName READ displayName NOTIFY pathChanged FINAL)
    Q_PROPERTY(QString displayPath READ displayPath NOTIFY pathChanged FINAL)

    Q_PROPERTY(bool isEnabled READ isEnabled WRITE setIsEnabled NOTIFY ruleChanged FINAL)
    Q_PROPERTY(QVariantList formats READ formats NOTIFY ruleChanged FINAL)
    Q_PROPERTY(
        qint64 minimumFileSizeKB READ minimumFileSizeKB WRITE setMinimumFileSizeKB NOTIFY ruleChanged FINAL)
    Q_PROPERTY(QString ignorePatterns READ ignorePatterns WRITE setIgnorePatterns NOTIFY ruleChanged FINAL)
    Q_PROPERTY(bool watchSubfolders READ watchSubfolders WRITE setWatchSubfolders NOTIFY ruleChanged FINAL)
    Q_PROPERTY(velmora::ui::RuleOptions::Preset preset READ preset WRITE setPreset NOTIFY ruleChanged FINAL)
    Q_PROPERTY(velmora::ui::RuleOptions::OutputFormat outputFormat READ outputFormat WRITE setOutputFormat NOTIFY
            ruleChanged FINAL)
    Q_PROPERTY(velmora::ui::RuleOptions::MaxDimensions maxDimensions READ maxDimensions WRITE setMaxDimensions
            NOTIFY ruleChanged FINAL)
    Q_PROPERTY(bool stripMetadata READ stripMetadata WRITE setStripMetadata NOTIFY ruleChanged FINAL)
    Q_PROPERTY(velmora::ui::RuleOptions::OutputBehavior outputBehavior READ outputBehavior WRITE
            setOutputBehavior NOTIFY ruleChanged FINAL)
    Q_PROPERTY(bool copyToClipboard READ copyToClipboard WRITE setCopyToClipboard NOTIFY ruleChanged FINAL)
    Q_PROPERTY(
        bool notifyOnCompletion READ notifyOnCompletion WRITE setNotifyOnCompletion NOTIFY ruleChanged FINAL)

public:
    // A watched folder's rule, or the Quick Drop rule.
    enum class Kind { Folder, QuickDrop };
    Q_ENUM(Kind)

    // Works on the state QML knows as AppState.
    explicit RuleDraft(QObject *parent = nullptr);
    RuleDraft(AppState &state, QObject *parent = nullptr);

    Kind kind() const { return m_kind; }
    void setKind(Kind kind);
    QString ruleID() const { return m_ruleID; }
    void setRuleID(const QString &id);
    bool isAvailable() const { return m_isAvailable; }
    const FolderRule &rule() const { return m_rule; }

    QString path() const { return m_rule.path; }
    QString displayName() const { return m_rule.displayName(); }
    QString displayPath() const { return m_rule.displayPath(); }

    bool isEnabled() const { return m_rule.isEnabled; }
    void setIsEnabled(bool enabled);
    QVariantList formats() const;
    // Puts the format into the rule's formats (true) or takes it out (false).
    Q_INVOKABLE void setFormatIncluded(velmora::ui::RuleOptions::ImageFormat format, bool included);
    qint64 minimumFileSizeKB() const { return m_rule.minimumFileSizeKB; }
    void setMinimumFileSizeKB(qint64 kilobytes);
    QString ignorePatterns() const { return m_rule.ignorePatterns; }
    void setIgnorePatterns(const QString &patterns);
    bool watchSubfolders() const { return m_rule.watchSubfolders; }
    void setWatchSubfolders(bool watch);
    RuleOptions::Preset preset() const;
    void setPreset(RuleOptions::Preset preset);
    RuleOptions::OutputFormat outputFormat() const;
    void setOutputFormat(RuleOptions::OutputFormat format);
    RuleOptions::MaxDimensions maxDimensions() const;
    void setMaxDimensions(RuleOptions::MaxDimensions limit);
    bool stripMetadata() const { return m_rule.stripMetadata; }
    void setStripMetadata(bool strip);
    RuleOptions::OutputBehavior outputBehavior() const;
    void setOutputBehavior(RuleOptions::OutputBehavior behavior);
    bool copyToClipboard() const { return m_rule.copyToClipboard; }
    void setCopyToClipboard(bool copy);
    bool notifyOnCompletion() const { return m_rule.notifyOnCompletion; }
    void setNotifyOnCompletion(bool notify);

signals:
    void kindChanged();
    void ruleIDChanged();
    void ruleChanged();
    void pathChanged();

private:
    // Takes the current rule from the state.
    void reload();
    void setRule(const FolderRule &rule, bool isAvailable);
    // Stores the rule with one change applied.
    void edit(const std::function<void(FolderRule &)> &change);

    QPointer<AppState> m_state;
    Kind m_kind = Kind::Folder;
    QString m_ruleID;
    FolderRule m_rule;
    bool m_isAvailable = false;
};

} // namespace velmora::ui

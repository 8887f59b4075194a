/*
 * Mirrors one rule of the AppState in m_rule and turns property writes into updates of the whole
 * rule. The way in is reload(), run at construction, on configChanged and when the kind or id
 * changes; it passes its finding to setRule(), which stores and signals it. The way out is edit(),
 * which never touches m_rule itself: a written value becomes readable here only after
 * configChanged has led back through reload().
 */
#include "ui/RuleDraft.h"

#include "app/AppState.h"
#include "core/CompressionPreset.h"
#include "core/ImageFormat.h"
#include "core/MaxDimensions.h"
#include "core/OutputBehavior.h"
#include "core/OutputFormat.h"
#include "ui/Registration.h"

#include <QUuid>

namespace velmora::ui {

using RuleOptions::fromCore;
using RuleOptions::toCore;

// create() ignores both engine arguments and honours the `instance` override, so a draft made in
// QML shares the state a test has put there.
RuleDraft::RuleDraft(QObject *parent)
    : RuleDraft(*AppStateForeign::create(nullptr, nullptr), parent)
{ }

RuleDraft::RuleDraft(AppState &state, QObject *parent)
    : QObject(parent)
    , m_state(&state)
{
    connect(&state, &AppState::configChanged, this, &RuleDraft::reload);
    // configChanged reports later changes only, so the first rule has to be fetched here.
    reload();
}

void RuleDraft::setKind(Kind kind)
{
    if (kind == m_kind)
        return;
    m_kind = kind;
    emit kindChanged();
    // Comes after kindChanged, so a handler of that signal still sees the previous rule;
    // ruleChanged follows if the rule or its availability differs.
    reload();
}

void RuleDraft::setRuleID(const QString &id)
{
    if (id == m_ruleID)
        return;
    m_ruleID = id;
    emit ruleIDChanged();
    reload();
}

void RuleDraft::reload()
{
    // The QPointer turns null when the AppState is destroyed; the draft then keeps its last copy.
    if (!m_state)
        return;
    if (m_kind == Kind::QuickDrop) {
        setRule(m_state->config().quickDrop, true);
        return;
    }
    // An empty or malformed id parses to a null QUuid. It skips the lookup and leaves the draft
    // unavailable, as before QML has set ruleID.
    const QUuid id(m_ruleID);
    if (const auto found = id.isNull() ? std::nullopt : m_state->rule(id))
        setRule(*found, true);
    else
        setRule(m_rule, false);
}

void RuleDraft::setRule(const FolderRule &rule, bool isAvailable)
{
    // Stops signals when a configuration change concerned some other rule. For a vanished rule
    // reload() passes m_rule itself, so only the availability can differ then.
    if (rule == m_rule && isAvailable == m_isAvailable)
        return;
    // Compared before the assignment below, after which the two paths would be equal.
    const bool pathChanges = rule.path != m_rule.path;
    m_rule = rule;
    m_isAvailable = isAvailable;
    emit ruleChanged();
    if (pathChanges)
        emit pathChanged();
}

void RuleDraft::edit(const std::function<void(FolderRule &)> &change)
{
    if (!m_state || !m_isAvailable)
        return;
    // The change goes into a local copy, so an edit without effect can be recognised and stores
    // nothing, and the copy passed to the state stays intact even if m_rule is replaced during the
    // call.
    FolderRule edited = m_rule;
    change(edited);
    if (edited == m_rule)
        return;
    // The state answers with configChanged, which brings the stored rule back here.
    if (m_kind == Kind::QuickDrop)
        m_state->updateQuickDrop(edited);
    else
        m_state->updateRule(edited);
}

void RuleDraft::setIsEnabled(bool enabled)
{
    edit([&](FolderRule &r) { r.isEnabled = enabled; });
}

QVariantList RuleDraft::formats() const
{
    QVariantList list;
    for (const ImageFormat format : m_rule.formats)
        list << QVariant::fromValue(fromCore<RuleOptions::ImageFormat>(format));
    return list;
}

void RuleDraft::setFormatIncluded(RuleOptions::ImageFormat option, bool included)
{
    // QML can pass a number that names no case; toCore() then gives none and the call changes
    // nothing.
    const auto format = toCore<ImageFormat>(option);
    if (!format)
        return;
    edit([&](FolderRule &r) {
        if (included)
            r.formats.insert(*format);
        else
            r.formats.erase(*format);
    });
}

void RuleDraft::setMinimumFileSizeKB(qint64 kilobytes)
{
    edit([&](FolderRule &r) { r.minimumFileSizeKB = kilobytes; });
}

void RuleDraft::setIgnorePatterns(const QString &patterns)
{
    edit([&](FolderRule &r) { r.ignorePatterns = patterns; });
}

void RuleDraft::setWatchSubfolders(bool watch)
{
    edit([&](FolderRule &r) { r.watchSubfolders = watch; });
}

RuleOptions::Preset RuleDraft::preset() const
{
    return fromCore<RuleOptions::Preset>(m_rule.preset);
}

void RuleDraft::setPreset(RuleOptions::Preset option)
{
    // A number outside the presets is dropped before edit(), so it never reaches the state. The
    // other enumeration setters guard their writes the same way.
    if (const auto preset = toCore<CompressionPreset>(option))
        edit([&](FolderRule &r) { r.preset = *preset; });
}

RuleOptions::OutputFormat RuleDraft::outputFormat() const
{
    return fromCore<RuleOptions::OutputFormat>(m_rule.outputFormat);
}

void RuleDraft::setOutputFormat(RuleOptions::OutputFormat option)
{
    if (const auto format = toCore<OutputFormat>(option))
        edit([&](FolderRule &r) { r.outputFormat = *format; });
}

RuleOptions::MaxDimensions RuleDraft::maxDimensions() const
{
    return fromCore<RuleOptions::MaxDimensions>(m_rule.maxDimensions);
}

void RuleDraft::setMaxDimensions(RuleOptions::MaxDimensions option)
{
    if (const auto limit = toCore<MaxDimensions>(option))
        edit([&](FolderRule &r) { r.maxDimensions = *limit; });
}

void RuleDraft::setStripMetadata(bool strip)
{
    edit([&](FolderRule &r) { r.stripMetadata = strip; });
}

RuleOptions::OutputBehavior RuleDraft::outputBehavior() const
{
    return fromCore<RuleOptions::OutputBehavior>(m_rule.outputBehavior);
}

void RuleDraft::setOutputBehavior(RuleOptions::OutputBehavior option)
{
    if (const auto behavior = toCore<OutputBehavior>(option))
        edit([&](FolderRule &r) { r.outputBehavior = *behavior; });
}

void RuleDraft::setCopyToClipboard(bool copy)
{
    edit([&](FolderRule &r) { r.copyToClipboard = copy; });
}

void RuleDraft::setNotifyOnCompletion(bool notify)
{
    edit([&](FolderRule &r) { r.notifyOnCompletion = notify; });
}

} // namespace velmora::ui

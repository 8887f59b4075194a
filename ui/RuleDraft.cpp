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

namespace {

const QString kFolder = QStringLiteral("folder");
const QString kQuickDrop = QStringLiteral("quickDrop");

// The case a raw value names, if any.
template<typename Enumeration>
std::optional<Enumeration> parsed(const QString &rawValue)
{
    return Enumeration::fromRawValue(rawValue.toStdString());
}

} // namespace

RuleDraft::RuleDraft(QObject *parent)
    : RuleDraft(*AppStateForeign::create(nullptr, nullptr), parent)
{ }

RuleDraft::RuleDraft(AppState &state, QObject *parent)
    : QObject(parent)
    , m_state(&state)
{
    connect(&state, &AppState::configChanged, this, &RuleDraft::reload);
    reload();
}

QString RuleDraft::kind() const
{
    return m_kind == Kind::quickDrop ? kQuickDrop : kFolder;
}

void RuleDraft::setKind(const QString &kind)
{
    const Kind next = kind == kQuickDrop ? Kind::quickDrop : Kind::folder;
    if (next == m_kind)
        return;
    m_kind = next;
    emit kindChanged();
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
    if (!m_state)
        return;
    if (m_kind == Kind::quickDrop) {
        setRule(m_state->config().quickDrop, true);
        return;
    }
    const QUuid id(m_ruleID);
    if (const auto found = id.isNull() ? std::nullopt : m_state->rule(id))
        setRule(*found, true);
    else
        setRule(m_rule, false);
}

void RuleDraft::setRule(const FolderRule &rule, bool isAvailable)
{
    if (rule == m_rule && isAvailable == m_isAvailable)
        return;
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
    FolderRule edited = m_rule;
    change(edited);
    if (edited == m_rule)
        return;
    // The state answers with configChanged, which brings the stored rule back here.
    if (m_kind == Kind::quickDrop)
        m_state->updateQuickDrop(edited);
    else
        m_state->updateRule(edited);
}

void RuleDraft::setIsEnabled(bool enabled)
{
    edit([&](FolderRule &r) { r.isEnabled = enabled; });
}

void RuleDraft::setFormats(const QStringList &rawValues)
{
    ImageFormatSet formats;
    for (const QString &raw : rawValues) {
        const auto format = parsed<ImageFormat>(raw);
        if (!format)
            return;
        formats.insert(*format);
    }
    edit([&](FolderRule &r) { r.formats = formats; });
}

void RuleDraft::setFormatIncluded(const QString &rawValue, bool included)
{
    const auto format = parsed<ImageFormat>(rawValue);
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

void RuleDraft::setPreset(const QString &rawValue)
{
    if (const auto preset = parsed<CompressionPreset>(rawValue))
        edit([&](FolderRule &r) { r.preset = *preset; });
}

void RuleDraft::setOutputFormat(const QString &rawValue)
{
    if (const auto format = parsed<OutputFormat>(rawValue))
        edit([&](FolderRule &r) { r.outputFormat = *format; });
}

void RuleDraft::setMaxDimensions(const QString &rawValue)
{
    if (const auto limit = parsed<MaxDimensions>(rawValue))
        edit([&](FolderRule &r) { r.maxDimensions = *limit; });
}

void RuleDraft::setStripMetadata(bool strip)
{
    edit([&](FolderRule &r) { r.stripMetadata = strip; });
}

void RuleDraft::setOutputBehavior(const QString &rawValue)
{
    if (const auto behavior = parsed<OutputBehavior>(rawValue))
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

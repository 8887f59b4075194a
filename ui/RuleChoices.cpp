/*
 * Builds the choice lists by walking allCases() of a core enumeration in one template, with
 * RuleOptions::fromCore supplying the value that QML can compare with a RuleDraft property. Raw
 * values go out untranslated as stable keys, while display names and preset details pass through
 * the translator. Nothing is cached here, so a call builds its list afresh. The rule factories
 * leave the preset contents to FolderRule.
 */
#include "ui/RuleChoices.h"

#include "core/CompressionPreset.h"
#include "core/ImageFormat.h"
#include "core/MaxDimensions.h"
#include "core/OutputBehavior.h"
#include "core/OutputFormat.h"
#include "ui/RuleOptions.h"

#include <QCoreApplication>
#include <QVariantMap>

#include <string>
#include <string_view>

namespace velmora::ui {

namespace {

QString text(std::string_view value)
{
    // The size is passed along because a string_view need not end in a null character.
    return QString::fromUtf8(value.data(), qsizetype(value.size()));
}

// A display text of the compression types, offered to the translator.
QString translated(std::string_view value)
{
    // translate() needs a null-terminated string, hence the std::string copy, which lives until
    // the call returns. A text without a translation comes back as it is.
    return QCoreApplication::translate("velmora::ui::RuleChoices", std::string(value).c_str());
}

// Every case of an enumeration as {value, rawValue, displayName}, in declaration order; `value`
// is the case as a RuleOptions enumeration value.
template<typename Option, typename Enumeration>
QVariantList choices()
{
    QVariantList list;
    for (const Enumeration value : Enumeration::allCases())
        list.append(QVariantMap {{QStringLiteral("value"), QVariant::fromValue(RuleOptions::fromCore<Option>(value))},
            {QStringLiteral("rawValue"), text(value.rawValue())},
            {QStringLiteral("displayName"), translated(value.displayName())}});
    return list;
}

} // namespace

RuleChoices::RuleChoices(QObject *parent)
    : QObject(parent)
{ }

QVariantList RuleChoices::imageFormats() const
{
    return choices<RuleOptions::ImageFormat, ImageFormat>();
}

QVariantList RuleChoices::presets() const
{
    QVariantList list = choices<RuleOptions::Preset, CompressionPreset>();
    // choices() appended one entry per case in allCases() order, so index i names the same preset
    // in both lists: entry 0 gets the detail of the first case.
    for (qsizetype i = 0; i < list.size(); ++i) {
        // toMap() returns a copy, so the extended map has to be written back into the list below.
        QVariantMap choice = list[i].toMap();
        choice.insert(
            QStringLiteral("detail"), translated(CompressionPreset::allCases()[std::size_t(i)].detail()));
        list[i] = choice;
    }
    return list;
}

QVariantList RuleChoices::outputFormats() const
{
    return choices<RuleOptions::OutputFormat, OutputFormat>();
}

QVariantList RuleChoices::maxDimensions() const
{
    return choices<RuleOptions::MaxDimensions, MaxDimensions>();
}

QVariantList RuleChoices::outputBehaviors() const
{
    return choices<RuleOptions::OutputBehavior, OutputBehavior>();
}

QString RuleChoices::subfolderName() const
{
    return text(OutputBehavior::subfolderName);
}

QString RuleChoices::suffixText() const
{
    return text(OutputBehavior::suffixText);
}

QString RuleChoices::defaultIgnorePatterns() const
{
    return FolderRule::defaultIgnorePatterns();
}

FolderRule RuleChoices::newFolderRule(const QString &path) const
{
    // A rule built from a path alone takes exactly the values a new folder starts with.
    return FolderRule {.path = path};
}

FolderRule RuleChoices::screenshotOptimizer(const QString &path) const
{
    return FolderRule::screenshotOptimizer(path);
}

FolderRule RuleChoices::webReady(const QString &path) const
{
    return FolderRule::webReady(path);
}

} // namespace velmora::ui

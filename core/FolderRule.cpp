/*
 * Supplies the preset rules, the display texts and the JSON form of a folder rule. The raw value
 * getters serve both the QML properties and, for the formats, toJSON(). Reading fills a default
 * rule key by key through one ObjectReader, whose ok() decides at the end whether the rule stands.
 */
#include "core/FolderRule.h"

#include "core/JSONCoding.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>

namespace velmora {

using namespace Qt::StringLiterals;

QString FolderRule::defaultIgnorePatterns() { return u"*-min*, *no-velm*"_s; }

ImageFormatSet FolderRule::allFormats()
{
    const auto all = ImageFormat::allCases();
    return ImageFormatSet(all.begin(), all.end());
}

FolderRule FolderRule::screenshotOptimizer(const QString &path)
{
    // Fields not named here keep their defaults, including the fresh id. Designated initializers
    // must follow the order in which the struct declares its fields.
    return FolderRule{.path = path, .outputBehavior = OutputBehavior::replaceOriginal};
}

FolderRule FolderRule::webReady(const QString &path)
{
    return FolderRule{
        .path = path, .outputFormat = OutputFormat::webp, .maxDimensions = MaxDimensions::width2560};
}

// Both limits are lifted, so by these two settings even a tiny file or one named like an earlier
// output is accepted. The other settings start as in any new rule.
FolderRule FolderRule::quickDrop() { return FolderRule{.minimumFileSizeKB = 0, .ignorePatterns = QString()}; }

QString FolderRule::displayName() const
{
    // For "/srv/Pictures//" end moves from 15 to 13, the last slash before it is at 4, and the
    // name is the 8 characters from 5. A path without a slash gives -1 + 1 = 0, so it is used from
    // its start.
    qsizetype end = path.size();
    while (end > 0 && path[end - 1] == u'/')
        --end;
    // Reached by an empty path or one made of slashes only. For "/" the search below would start
    // at -1, which Qt takes as the last character, and the slice would get a negative length.
    if (end == 0)
        return path;
    const qsizetype begin = path.lastIndexOf(u'/', end - 1) + 1;
    const QString name = path.sliced(begin, end - begin);
    return name.isEmpty() ? path : name;
}

QString FolderRule::displayPath() const
{
    QString home = QDir::homePath();
    while (home.size() > 1 && home.endsWith(u'/'))
        home.chop(1);
    // With "/" as home, the root folder itself would be shown as "~".
    if (home.isEmpty() || home == u"/"_s)
        return path;
    if (path == home)
        return u"~"_s;
    // The path is already known to differ from home, so a matching prefix means there is a
    // character at home.size(). Requiring a slash there keeps "/home/me2" from becoming "~2" when
    // home is "/home/me".
    if (path.startsWith(home) && path[home.size()] == u'/')
        return u'~' + path.sliced(home.size());
    return path;
}

CompressionOptions FolderRule::compressionOptions() const
{
    // Positional, so the values must follow the field order of CompressionOptions.
    return CompressionOptions{preset, outputFormat, maxDimensions, stripMetadata};
}

QString FolderRule::idString() const { return JSONCoding::uuidString(id); }

QStringList FolderRule::formatRawValues() const
{
    // The order is that of the set, not the order in which formats were chosen, so equal sets give
    // equal lists.
    QStringList raw;
    for (ImageFormat f : formats)
        raw.append(JSONCoding::encodeRaw(f).toString());
    return raw;
}

QString FolderRule::presetRawValue() const { return JSONCoding::encodeRaw(preset).toString(); }
QString FolderRule::outputFormatRawValue() const { return JSONCoding::encodeRaw(outputFormat).toString(); }
QString FolderRule::maxDimensionsRawValue() const { return JSONCoding::encodeRaw(maxDimensions).toString(); }
QString FolderRule::outputBehaviorRawValue() const
{
    return JSONCoding::encodeRaw(outputBehavior).toString();
}

QJsonValue FolderRule::toJSON() const
{
    using JSONCoding::encode;
    using JSONCoding::encodeRaw;
    QJsonObject o;
    o.insert("id"_L1, encode(id));
    o.insert("path"_L1, path);
    o.insert("isEnabled"_L1, isEnabled);
    o.insert("formats"_L1, QJsonArray::fromStringList(formatRawValues()));
    o.insert("minimumFileSizeKB"_L1, encode(minimumFileSizeKB));
    o.insert("ignorePatterns"_L1, ignorePatterns);
    o.insert("watchSubfolders"_L1, watchSubfolders);
    o.insert("preset"_L1, encodeRaw(preset));
    o.insert("outputFormat"_L1, encodeRaw(outputFormat));
    o.insert("maxDimensions"_L1, encodeRaw(maxDimensions));
    o.insert("stripMetadata"_L1, stripMetadata);
    o.insert("outputBehavior"_L1, encodeRaw(outputBehavior));
    o.insert("copyToClipboard"_L1, copyToClipboard);
    o.insert("notifyOnCompletion"_L1, notifyOnCompletion);
    return o;
}

namespace {

// Any entry that is not a known format name makes the whole list fall back to all formats.
ImageFormatSet decodeFormats(const QJsonValue &json)
{
    if (!json.isArray())
        return FolderRule::allFormats();
    // An empty array passes the loop untouched and stays an empty set, which matches nothing. That
    // differs from an absent or null list, which has already returned all formats above.
    ImageFormatSet formats;
    for (const QJsonValue &entry : json.toArray()) {
        const std::optional<ImageFormat> format = JSONCoding::decodeRaw<ImageFormat>(entry);
        if (!format)
            return FolderRule::allFormats();
        formats.insert(*format);
    }
    return formats;
}

} // namespace

std::optional<FolderRule> FolderRule::fromJSON(const QJsonValue &json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    JSONCoding::ObjectReader in(object);
    // Starts with every default in place, so a key that is absent needs no handling of its own.
    FolderRule rule;
    in.optional("id"_L1, rule.id);
    in.optional("path"_L1, rule.path);
    in.optional("isEnabled"_L1, rule.isEnabled);
    rule.formats = decodeFormats(in.value("formats"_L1));
    in.optional("minimumFileSizeKB"_L1, rule.minimumFileSizeKB);
    in.optional("ignorePatterns"_L1, rule.ignorePatterns);
    in.optional("watchSubfolders"_L1, rule.watchSubfolders);
    // The enumerations are read leniently, so an unknown name costs only that one setting and not
    // the whole rule.
    in.lenient("preset"_L1, rule.preset);
    in.lenient("outputFormat"_L1, rule.outputFormat);
    in.lenient("maxDimensions"_L1, rule.maxDimensions);
    in.optional("stripMetadata"_L1, rule.stripMetadata);
    in.lenient("outputBehavior"_L1, rule.outputBehavior);
    in.optional("copyToClipboard"_L1, rule.copyToClipboard);
    in.optional("notifyOnCompletion"_L1, rule.notifyOnCompletion);
    // Must follow the last read, since a wrong type met by optional() is acted on only here. A bad
    // format list does not count, because decodeFormats() sees just the value and replaces it.
    if (!in.ok())
        return std::nullopt;
    return rule;
}

} // namespace velmora

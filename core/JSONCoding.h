#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <optional>
#include <string>
#include <string_view>

namespace velmora::JSONCoding {

// How the stored JSON spells the values shared by every file:
// - UUIDs: canonical, upper-case, 36 characters, no braces. Reading also accepts lower case.
// - Dates: UTC with whole seconds, "2025-03-01T09:30:00Z". Reading accepts "Z" or a numeric offset
//   ("+01:00") and rejects fractional seconds.
// - Integers: exact signed 64-bit, never through a double.
// - Paths: the system's bytes, which need not be UTF-8. The key holds the path as text (UTF-8, with
//   U+FFFD for each byte that is no UTF-8), so every reader finds a readable path there. Only when
//   that text does not give the bytes back, the key + "Bytes" (e.g. "originalPathBytes") holds the
//   exact bytes percent-encoded (every byte but A-Z a-z 0-9 - . _ ~ / as %XX, "/a%FF.png").
//   Reading takes the bytes from key + "Bytes" when present, else the text as UTF-8: files written
//   before, with text alone, read exactly as they always did.
// Encoders return an undefined QJsonValue for a value that cannot be written (an invalid date, or a
// year outside 1...9999); containers pass that on, and the store then refuses to save.

QString uuidString(const QUuid &uuid);
std::optional<QUuid> parseUuid(QStringView text);

// Sub-second parts are dropped (rounding towards the past). Empty for an unwritable date.
QString dateString(const QDateTime &date);
std::optional<QDateTime> parseDate(QStringView text);

inline QJsonValue encode(const QUuid &uuid) { return uuidString(uuid); }
QJsonValue encode(const QDateTime &date);
inline QJsonValue encode(qint64 value) { return QJsonValue(value); }

template<typename Enum>
QJsonValue encodeRaw(Enum value)
{
    const std::string_view raw = value.rawValue();
    return QString::fromLatin1(raw.data(), qsizetype(raw.size()));
}

// Writes `path` under `key` (and key + "Bytes" when the text alone would lose bytes).
void insertPath(QJsonObject &object, QLatin1StringView key, std::string_view path);
// The path under `key`: none when it is absent or either key has the wrong type.
std::optional<std::string> decodePath(const QJsonObject &object, QLatin1StringView key);

// Decoders: the value when it has the right JSON type and form, nothing otherwise.
std::optional<QString> decodeString(const QJsonValue &json);
std::optional<bool> decodeBool(const QJsonValue &json);
std::optional<qint64> decodeInt64(const QJsonValue &json);
std::optional<QUuid> decodeUuid(const QJsonValue &json);
std::optional<QDateTime> decodeDate(const QJsonValue &json);

// Enumerations with string raw values (Enum::fromRawValue(std::string_view)); exact, case-sensitive.
template<typename Enum>
std::optional<Enum> decodeRaw(const QJsonValue &json)
{
    if (!json.isString())
        return std::nullopt;
    const QByteArray raw = json.toString().toUtf8();
    return Enum::fromRawValue(std::string_view(raw.constData(), std::size_t(raw.size())));
}

namespace detail {
inline std::optional<QString> decode(const QJsonValue &j, const QString *) { return decodeString(j); }
inline std::optional<bool> decode(const QJsonValue &j, const bool *) { return decodeBool(j); }
inline std::optional<qint64> decode(const QJsonValue &j, const qint64 *) { return decodeInt64(j); }
inline std::optional<QUuid> decode(const QJsonValue &j, const QUuid *) { return decodeUuid(j); }
inline std::optional<QDateTime> decode(const QJsonValue &j, const QDateTime *) { return decodeDate(j); }
} // namespace detail

// Reads the members of one JSON object into fields. The first member of the wrong type or form makes
// the whole object fail (ok() turns false); the fields keep their defaults where a key may be absent.
class ObjectReader
{
public:
    explicit ObjectReader(const QJsonObject &object) : m_object(object) {}

    bool ok() const { return m_ok; }
    QJsonValue value(QLatin1StringView key) const { return m_object.value(key); }

    // Absent or null keeps the field's current value.
    template<typename T>
    void optional(QLatin1StringView key, T &field)
    {
        const QJsonValue json = m_object.value(key);
        if (json.isUndefined() || json.isNull())
            return;
        assign(json, field);
    }
    // Absent or null becomes std::nullopt.
    template<typename T>
    void optional(QLatin1StringView key, std::optional<T> &field)
    {
        const QJsonValue json = m_object.value(key);
        if (json.isUndefined() || json.isNull()) {
            field.reset();
            return;
        }
        T value{};
        if (assign(json, value))
            field = std::move(value);
    }
    // Absent or null fails like a wrong type.
    template<typename T>
    void required(QLatin1StringView key, T &field)
    {
        assign(m_object.value(key), field);
    }
    // A path (see insertPath); absent fails like a wrong type.
    void requiredPath(QLatin1StringView key, std::string &field)
    {
        if (std::optional<std::string> path = decodePath(m_object, key))
            field = std::move(*path);
        else
            m_ok = false;
    }
    // A path that may be absent (or null): then std::nullopt.
    void optionalPath(QLatin1StringView key, std::optional<std::string> &field)
    {
        const QJsonValue json = m_object.value(key);
        if (json.isUndefined() || json.isNull()) {
            field.reset();
            return;
        }
        requiredPath(key, field.emplace());
    }
    // An enumeration that falls back to the field's current value for anything it cannot decode.
    template<typename Enum>
    void lenient(QLatin1StringView key, Enum &field)
    {
        if (const std::optional<Enum> value = decodeRaw<Enum>(m_object.value(key)))
            field = *value;
    }
    // An enumeration that must be present and valid.
    template<typename Enum>
    void requiredRaw(QLatin1StringView key, Enum &field)
    {
        if (const std::optional<Enum> value = decodeRaw<Enum>(m_object.value(key)))
            field = *value;
        else
            m_ok = false;
    }

private:
    template<typename T>
    bool assign(const QJsonValue &json, T &field)
    {
        if (auto value = detail::decode(json, static_cast<const T *>(nullptr))) {
            field = std::move(*value);
            return true;
        }
        m_ok = false;
        return false;
    }

    const QJsonObject &m_object;
    bool m_ok = true;
};

} // namespace velmora::JSONCoding

namespace velmora::JSONCoding {

// How a stored value type turns into JSON and back. By default the type's own
// `QJsonValue toJSON() const` and `static std::optional<T> fromJSON(const QJsonValue &)`; a QList of
// such values is a JSON array in which one bad element fails the whole list.
template<typename T>
struct Codec
{
    static QJsonValue encode(const T &value) { return value.toJSON(); }
    static std::optional<T> decode(const QJsonValue &json) { return T::fromJSON(json); }
};

template<typename T>
struct Codec<QList<T>>
{
    static QJsonValue encode(const QList<T> &values)
    {
        QJsonArray array;
        for (const T &value : values) {
            QJsonValue json = Codec<T>::encode(value);
            if (json.isUndefined())
                return QJsonValue(QJsonValue::Undefined);
            array.append(std::move(json));
        }
        return array;
    }
    static std::optional<QList<T>> decode(const QJsonValue &json)
    {
        if (!json.isArray())
            return std::nullopt;
        const QJsonArray array = json.toArray();
        QList<T> values;
        values.reserve(array.size());
        for (const QJsonValue &element : array) {
            std::optional<T> value = Codec<T>::decode(element);
            if (!value)
                return std::nullopt;
            values.append(std::move(*value));
        }
        return values;
    }
};

} // namespace velmora::JSONCoding

#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <compare>
#include <optional>

namespace velmora::desktop {

// The update feed: one small JSON object naming the newest release and its download page,
//     {"version": "1.2.0", "url": "https://velmora.app/download"}
// Other keys are ignored. Nothing is ever downloaded from `url`; it is only opened in the browser.
struct UpdateFeed
{
    QString version;
    QUrl downloadURL;

    // None unless the bytes are a JSON object whose "version" is a version (see compareVersions) and
    // whose "url" is an absolute https URL with a host.
    static std::optional<UpdateFeed> parse(const QByteArray &json);

    // Versions are one to 16 dot-separated parts of one to nine decimal digits, compared part by part
    // as numbers, missing parts counting as 0 ("1.10" > "1.9", "1.2" == "1.2.0"). None when either is
    // not such a version.
    static std::optional<std::strong_ordering> compareVersions(const QString &a, const QString &b);

    // Whether this release is newer than `current`; false when either version is malformed.
    bool isNewerThan(const QString &current) const;
};

} // namespace velmora::desktop

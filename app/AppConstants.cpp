/*
 * Supplies the version, the build number and two addresses from macros set by the build. The first
 * two go through valueOr() for a fallback, while the addresses are used as given.
 */
#include "app/AppConstants.h"

namespace velmora::AppConstants {

namespace {

#ifndef VELMORA_VERSION
#define VELMORA_VERSION ""
#endif
#ifndef VELMORA_BUILD
#define VELMORA_BUILD ""
#endif
#ifndef VELMORA_WEBSITE_URL
#define VELMORA_WEBSITE_URL ""
#endif
#ifndef VELMORA_UPDATE_FEED_URL
#define VELMORA_UPDATE_FEED_URL ""
#endif

QString valueOr(const char *value, const char *fallback)
{
    // Trimmed before the test, so a value of nothing but spaces also gives the fallback.
    const QString text = QString::fromUtf8(value).trimmed();
    return text.isEmpty() ? QString::fromUtf8(fallback) : text;
}

} // namespace

QString version()
{
    static const QString value = valueOr(VELMORA_VERSION, "1.0");
    return value;
}

QString build()
{
    static const QString value = valueOr(VELMORA_BUILD, "1");
    return value;
}

QUrl websiteURL()
{
    static const QUrl value(QString::fromUtf8(VELMORA_WEBSITE_URL));
    return value;
}

QUrl updateFeedURL()
{
    static const QUrl value(QString::fromUtf8(VELMORA_UPDATE_FEED_URL));
    return value;
}

} // namespace velmora::AppConstants

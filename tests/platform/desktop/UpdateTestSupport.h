#pragma once

#include <QApplication>
#include <QByteArray>
#include <QTest>
#include <QWidget>

namespace velmora::test {

// An update feed naming `version` and its download page.
inline QByteArray updateFeed(const char *version, const char *url = "https://velmora.app/download")
{
    return QByteArray(R"({"version": ")") + version + R"(", "url": ")" + url + R"("})";
}

// Closes every window a test left open and lets them go (they delete themselves when closed).
inline void closeAllWindows()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        widget->close();
    QTest::qWait(10);
}

} // namespace velmora::test

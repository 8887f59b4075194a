/*
 * Turns the login item on and off in a temporary config folder and checks the autostart entry it
 * writes, then checks the version, build and addresses that the application reports.
 */
#include "app/LaunchAtLogin.h"
#include "app/AppConstants.h"

#include "platform/desktop/LaunchAtLogin.h"
#include "support/FileContents.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TemporaryFolder.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace LaunchAtLogin = velmora::LaunchAtLogin;
namespace AppConstants = velmora::AppConstants;
using velmora::test::ScopedEnvironmentVariable;

namespace {

TEST(LaunchAtLoginTest, AutostartEntryStartsThisExecutable)
{
    velmora::test::TemporaryFolder config;
    // Set before the first call, so that the autostart entry of the user running the tests is
    // neither read nor changed.
    ScopedEnvironmentVariable configHome("XDG_CONFIG_HOME", config.path());
    EXPECT_FALSE(LaunchAtLogin::isEnabled());

    ASSERT_TRUE(LaunchAtLogin::set(true));
    EXPECT_TRUE(LaunchAtLogin::isEnabled());
    const std::string entry = velmora::test::readText(config / "autostart/velmora.desktop");
    const QString exec = velmora::desktop::LaunchAtLogin::execArgument(QCoreApplication::applicationFilePath());
    // The line breaks on both sides pin the whole line: a TryExec key, or an Exec with further
    // arguments, would not match.
    EXPECT_NE(entry.find("\nExec=" + exec.toStdString() + "\n"), std::string::npos) << entry;

    ASSERT_TRUE(LaunchAtLogin::set(false));
    EXPECT_FALSE(LaunchAtLogin::isEnabled());
}

TEST(AppConstantsTest, ComeFromTheBuild)
{
    EXPECT_EQ(AppConstants::version(), QStringLiteral(VELMORA_EXPECTED_VERSION));
    EXPECT_FALSE(AppConstants::build().isEmpty());
    EXPECT_EQ(AppConstants::websiteURL().scheme(), QStringLiteral("https"));
    EXPECT_EQ(AppConstants::updateFeedURL().scheme(), QStringLiteral("https"));
}

} // namespace

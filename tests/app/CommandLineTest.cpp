#include "app/CommandLine.h"
#include "platform/fs/PathNames.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace CommandLine = velmora::CommandLine;
using CommandLine::Action;

namespace {

TEST(CommandLineTest, OwnOptionsWinQtOptionsPassThroughTheRestAreFiles)
{
    using Files = std::vector<std::string>;
    const struct
    {
        std::vector<std::string> arguments;
        Action action;
        const char *error;
        Files files = {};
    } cases[] = {
        {{}, Action::run, ""},
        {{"--version"}, Action::showVersion, ""},
        {{"--help"}, Action::showHelp, ""},
        {{"-h"}, Action::showHelp, ""},
        {{"--version", "--help"}, Action::showHelp, ""},
        {{"-platform", "offscreen"}, Action::run, ""},
        {{"--platform", "xcb", "-reverse", "-session", "1a2b", "-qmljsdebugger=port:3768"}, Action::run, ""},
        {{"-platform", "xcb", "--version"}, Action::showVersion, ""},
        // A Qt option's value is not read as an option of its own.
        {{"-display", "--help"}, Action::run, ""},
        {{"-platform"}, Action::fail, "option '-platform' needs a value"},
        {{"--verbose"}, Action::fail, "unknown option '--verbose'"},
        {{"-v"}, Action::fail, "unknown option '-v'"},
        {{"--help", "--bogus"}, Action::fail, "unknown option '--bogus'"},
        {{"--version="}, Action::fail, "unknown option '--version='"},
        // Files, as "Open With" passes them: in their order, among Qt's options, after "--".
        {{"picture.png"}, Action::run, "", {"picture.png"}},
        {{"/a/one.png", "-platform", "xcb", "two.jpg"}, Action::run, "", {"/a/one.png", "two.jpg"}},
        {{"--", "-dash.png", "--help"}, Action::run, "", {"-dash.png", "--help"}},
        {{"-"}, Action::run, "", {"-"}},
        {{"file:///a/b%20c.png"}, Action::run, "", {"file:///a/b%20c.png"}},
        {{"photo.png", "--version"}, Action::showVersion, ""},
        {{"photo.png", "--frobnicate"}, Action::fail, "unknown option '--frobnicate'"},
    };
    for (const auto &c : cases) {
        std::string line;
        for (const std::string &argument : c.arguments)
            line += argument + ' ';
        SCOPED_TRACE(line);
        const CommandLine::Parsed parsed = CommandLine::parse(c.arguments);
        EXPECT_EQ(parsed.action, c.action);
        EXPECT_EQ(parsed.error.toStdString(), c.error);
        EXPECT_EQ(parsed.files, c.files);
    }
}

// Relative paths are taken against the start's own folder, bytes that are no UTF-8 included, so the
// running Velmora (in another folder) is handed exactly the files that were meant.
TEST(CommandLineTest, FilesBecomeURLsThatNameTheirBytes)
{
    const std::string latin1 = "caf\xe9.png"; // "café" in ISO 8859-1: no UTF-8
    const QList<QUrl> urls = CommandLine::fileURLs(
        {"shot.png", "/abs/x.png", "../up.png", latin1, "file:///m/a%23b.png"}, "/home/u/Pictures");
    ASSERT_EQ(urls.size(), 5);
    const auto bytes = [](const QUrl &url) { return velmora::fs::PathNames::localFilePath(url); };
    EXPECT_EQ(bytes(urls[0]), "/home/u/Pictures/shot.png");
    EXPECT_EQ(bytes(urls[1]), "/abs/x.png");
    EXPECT_EQ(bytes(urls[2]), "/home/u/Pictures/../up.png");
    EXPECT_EQ(bytes(urls[3]), "/home/u/Pictures/" + latin1);
    EXPECT_EQ(bytes(urls[4]), "/m/a#b.png");
    // The URLs survive their trip as text (the bus carries them as strings).
    for (const QUrl &url : urls)
        EXPECT_EQ(bytes(QUrl::fromEncoded(url.toEncoded(), QUrl::StrictMode)), bytes(url));
}

struct ProcessResult
{
    int status;
    std::string output;
};

// The real executable on a console: no display, nothing on standard input.
ProcessResult runVelmora(const std::string &arguments)
{
    const std::string console = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM";
    const std::string command = console + " '" VELMORA_EXECUTABLE "' " + arguments + " 2>&1 </dev/null";
    FILE *pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return {-1, {}};
    ProcessResult run {0, {}};
    std::array<char, 4096> buffer {};
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        run.output.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(CommandLineTest, TheExecutableAnswersWithoutADisplay)
{
    const ProcessResult version = runVelmora("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, "Velmora " VELMORA_EXPECTED_VERSION " (" VELMORA_EXPECTED_BUILD ")\n");

    const ProcessResult help = runVelmora("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.output.rfind("Usage: velmora [--help | --version] [FILE...]\n", 0), 0u) << help.output;

    const ProcessResult unknown = runVelmora("--frobnicate");
    EXPECT_EQ(unknown.status, CommandLine::usageErrorStatus);
    EXPECT_EQ(unknown.output, "velmora: unknown option '--frobnicate'\nTry 'velmora --help'.\n");

    // Without an option of its own, the display check comes first.
    const ProcessResult plain = runVelmora("");
    EXPECT_EQ(plain.status, 3) << plain.output;
}

} // namespace

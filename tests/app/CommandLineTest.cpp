#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace CommandLine = velmora::CommandLine;
using CommandLine::Action;

namespace {

TEST(CommandLineTest, OwnOptionsWinAndQtOptionsPassThrough)
{
    const struct
    {
        QStringList arguments;
        Action action;
        const char *error;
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
        {{"picture.png"}, Action::fail, "unexpected argument 'picture.png'"},
        {{"--version="}, Action::fail, "unknown option '--version='"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const CommandLine::Parsed parsed = CommandLine::parse(c.arguments);
        EXPECT_EQ(parsed.action, c.action);
        EXPECT_EQ(parsed.error.toStdString(), c.error);
    }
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
    EXPECT_EQ(help.output.rfind("Usage: velmora [--help | --version]\n", 0), 0u) << help.output;

    const ProcessResult unknown = runVelmora("--frobnicate");
    EXPECT_EQ(unknown.status, CommandLine::usageErrorStatus);
    EXPECT_EQ(unknown.output, "velmora: unknown option '--frobnicate'\nTry 'velmora --help'.\n");

    // Without an option of its own, the display check comes first.
    const ProcessResult plain = runVelmora("");
    EXPECT_EQ(plain.status, 3) << plain.output;
}

} // namespace

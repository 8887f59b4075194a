#pragma once

#include <QString>
#include <QStringList>

namespace velmora::CommandLine {

// What a start of velmora was asked to do.
enum class Action {
    run, // start the application (Qt's own options are left for Qt)
    showVersion, // print versionText() and exit 0
    showHelp, // print helpText() and exit 0
    fail, // print the error and exit with usageErrorStatus
};

struct Parsed
{
    Action action = Action::run;
    QString error; // for fail: one line naming the argument
};

// The exit status for a command line velmora does not understand.
inline constexpr int usageErrorStatus = 2;

// Reads the arguments after the program name. Velmora's own are --version and --help (-h), which
// win over starting; Qt's run-time options (-platform NAME, -display NAME, -session ID, -reverse,
// ... also written with two dashes) pass through untouched for QApplication, which takes them out
// itself. Any other argument, an option or not, fails.
Parsed parse(const QStringList &arguments);

// "Velmora 0.1.0 (1)": the version and the build number, with a newline.
QString versionText();
// The usage, the options and the environment variables velmora reads.
QString helpText();

} // namespace velmora::CommandLine

#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <string>
#include <string_view>
#include <vector>

namespace velmora::CommandLine {

// What a start of velmora was asked to do.
enum class Action {
    run, // start the application, or hand the files to the running one (Qt's own options are left for Qt)
    showVersion, // print versionText() and exit 0
    showHelp, // print helpText() and exit 0
    fail, // print the error and exit with usageErrorStatus
};

struct Parsed
{
    Action action = Action::run;
    QString error; // for fail: one line naming the argument
    // For run: the file arguments, as the system's bytes, in their order.
    std::vector<std::string> files;
};

// The exit status for a command line velmora does not understand.
inline constexpr int usageErrorStatus = 2;

// Reads the arguments after the program name, as the system's bytes. Velmora's own options are
// --version and --help (-h), which win over starting; Qt's run-time options (-platform NAME,
// -display NAME, -session ID, -reverse, ... also written with two dashes) pass through untouched
// for QApplication, which takes them out itself. Every other argument that does not start with a
// dash, and every argument after "--", is a file to open (a path, or a file: URI); any other
// option fails.
Parsed parse(const std::vector<std::string> &arguments);

// The file arguments as file URLs naming exactly their bytes: a path relative to
// `workingDirectory` (the system's bytes) made absolute, a file: URI taken as it is.
QList<QUrl> fileURLs(const std::vector<std::string> &files, std::string_view workingDirectory);

// "Velmora 0.1.0 (1)": the version and the build number, with a newline.
QString versionText();
// The usage, the options and the environment variables velmora reads.
QString helpText();

} // namespace velmora::CommandLine

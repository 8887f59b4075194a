/*
 * Sorts a command line into options and files in a single pass, then turns the files into URLs in
 * a separate step. Files stay raw bytes until that step, because only there is the working
 * directory known. Qt's options are recognised just far enough to step over them and their values;
 * they are not reported in the result.
 */
#include "app/CommandLine.h"

#include "app/AppConstants.h"
#include "platform/fs/PathNames.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <string_view>

namespace velmora::CommandLine {

namespace {

// QGuiApplication's and QApplication's own options that take the next argument as their value.
constexpr std::array<std::u16string_view, 13> qtOptionsWithValue {u"platform", u"platformpluginpath",
    u"platformtheme", u"plugin", u"qwindowgeometry", u"qwindowicon", u"qwindowtitle", u"session", u"display",
    u"geometry", u"name", u"style", u"stylesheet"};
// Their options without a value.
constexpr std::array<std::u16string_view, 4> qtFlags {u"reverse", u"nograb", u"dograb", u"widgetcount"};

bool contains(const auto &names, QStringView name)
{
    return std::any_of(names.begin(), names.end(), [&](std::u16string_view n) { return name == n; });
}

// Supplies the translation context that a QObject would take from its class; without a matching
// translation the source text comes back.
QString tr(const char *text)
{
    return QCoreApplication::translate("CommandLine", text);
}

} // namespace

// Help and version are only remembered until the loop ends, so an error anywhere wins: "--help
// --bogus" fails. Between the two, help wins, and files given beside either are dropped.
Parsed parse(const std::vector<std::string> &arguments)
{
    bool help = false;
    bool version = false;
    bool optionsEnded = false;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string &bytes = arguments[i];
        // The empty test must come before front(), which is undefined on an empty string. A lone
        // "-" counts as a file, and once "--" was seen so does everything later, even "--help" or
        // a second "--".
        if (optionsEnded || bytes.empty() || bytes.front() != '-' || bytes == "-") {
            files.push_back(bytes);
            continue;
        }
        if (bytes == "--") {
            optionsEnded = true;
            continue;
        }
        // The converted text serves comparison and error messages only; file arguments never pass
        // through it and keep their exact bytes.
        const QString argument = fs::PathNames::displayPath(bytes);
        if (argument == u"--help" || argument == u"-h") {
            help = true;
            continue;
        }
        if (argument == u"--version") {
            version = true;
            continue;
        }
        // Qt reads "-option" and "--option" alike.
        QStringView name = argument;
        // At most two dashes go: "-style" and "--style" both give "style", while "---style" leaves
        // "-style", which matches nothing and fails.
        name = name.startsWith(u"--") ? name.mid(2) : name.mid(1);
        // The debugger option carries its value after the equals sign, so no further argument is
        // consumed.
        if (contains(qtFlags, name) || name.startsWith(u"qmljsdebugger="))
            continue;
        if (contains(qtOptionsWithValue, name)) {
            if (i + 1 == arguments.size())
                return {Action::fail, tr("option '%1' needs a value").arg(argument), {}};
            // Skips the value unexamined, so it is never taken for a file or an option. With
            // "-platform xcb a.png", i moves from 0 to 1 here and the loop's own step reaches
            // a.png, the only file; "-style --help" likewise shows no help.
            ++i;
            continue;
        }
        return {Action::fail, tr("unknown option '%1'").arg(argument), {}};
    }
    if (help)
        return {Action::showHelp, {}, {}};
    if (version)
        return {Action::showVersion, {}, {}};
    return {Action::run, {}, std::move(files)};
}

QList<QUrl> fileURLs(const std::vector<std::string> &files, std::string_view workingDirectory)
{
    QList<QUrl> urls;
    urls.reserve(qsizetype(files.size()));
    for (const std::string &file : files) {
        // The prefix alone decides, so a relative file name that itself begins with "file:" has to
        // be given as "./file:name".
        if (file.starts_with("file:")) {
            urls.append(QUrl::fromEncoded(QByteArray::fromStdString(file)));
            continue;
        }
        const std::string path = file.starts_with('/') ? file : fs::PathNames::joined(workingDirectory, file);
        urls.append(fs::PathNames::fileURL(path));
    }
    return urls;
}

QString versionText()
{
    // Both values go in through one arg() call, so a "%2" inside the version would not be taken
    // for a placeholder.
    return QStringLiteral("Velmora %1 (%2)\n").arg(AppConstants::version(), AppConstants::build());
}

QString helpText()
{
    // The whole text is one source string, so changing any part of it leaves existing translations
    // unmatched.
    return tr("Usage: velmora [--help | --version] [FILE...]\n"
              "\n"
              "Velmora shrinks new images in the folders you watch. It lives in the system tray:\n"
              "click its icon for the popover, right-click it for the menu. Starting velmora again\n"
              "while it runs opens the settings window of the running one.\n"
              "\n"
              "Files given to velmora (as \"Open With Velmora\" in a file manager gives them) are\n"
              "compressed by the running Velmora with the Quick Drop settings, just as images\n"
              "dropped on its icon are; Velmora starts first when it is not running.\n"
              "\n"
              "Options:\n"
              "  -h, --help     show this help and exit\n"
              "      --version  show the version and exit\n"
              "Qt's own options (-platform, -display, -session, ...) are passed on to Qt.\n"
              "\n"
              "Environment:\n"
              "  VELMORA_DATA_DIR  the folder of the configuration, statistics and activity list\n"
              "                    (default: $XDG_DATA_HOME/Velmora, that is ~/.local/share/Velmora)\n"
              "  VELMORA_TRAY      sni, xembed or none: which tray the icon goes into\n");
}

} // namespace velmora::CommandLine

/*
 * Splits the command line at the first "--" and answers what the launch wants: files, an action,
 * information, or a complaint about unknown options. The constructor stores both halves. The
 * methods without parameters scan the stored first half, and the ones taking argumentsLeftByQt
 * read a list that is already free of Qt's options. QApplication removes the options it takes from
 * the argc and argv it is given, so the scans see the line as typed only before that object is
 * made.
 */
#include "platform/session/LaunchArguments.h"

#include <QDir>
#include <QFile>

#include <cstring>
#include <optional>

namespace quillet {

namespace {

bool isOption(const QString &argument)
{
    return argument.startsWith(u'-');
}

// No value means "not an action option", which lets action() keep its earlier choice and
// unknownOptions() tell these options from the rest.
std::optional<SingleInstance::Request::Action> actionOfOption(const QString &argument)
{
    if (argument == u"--toggle")
        return SingleInstance::Request::Action::ToggleWindow;
    if (argument == u"--clipboard")
        return SingleInstance::Request::Action::ToggleClipboard;
    return std::nullopt;
}

LaunchArguments::Information informationOfOption(const char *argument)
{
    if (std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "--help") == 0)
        return LaunchArguments::Information::Usage;
    if (std::strcmp(argument, "--version") == 0)
        return LaunchArguments::Information::Version;
    return LaunchArguments::Information::None;
}

bool isQuilletOption(const QString &argument)
{
    return actionOfOption(argument) || argument == u"-h" || argument == u"--help" || argument == u"--version";
}

// The options that Qt's application classes and its X11 platform take, as Qt also takes them
// with two dashes; those with a value take the next argument too, or, where the name ends in
// "=", have it joined.
struct QtOption
{
    const char *name;
    bool takesValue;
};
constexpr QtOption kQtOptions[] = {
    {"-platform", true},   {"-platformpluginpath", true}, {"-platformtheme", true}, {"-plugin", true},
    {"-qwindowgeometry", true}, {"-qwindowtitle", true}, {"-qwindowicon", true}, {"-session", true},
    {"-style", true},      {"-stylesheet", true},         {"-display", true},       {"-geometry", true},
    {"-title", true},      {"-icon", true},               {"-name", true},          {"-visual", true},
    {"-reverse", false},   {"-widgetcount", false},       {"-testability", false},  {"-nograb", false},
    {"-dograb", false},    {"-qdevel", false},            {"-style=", false},       {"-stylesheet=", false},
    {"-qmljsdebugger=", false},
};

// The Qt option that the argument is, if any.
const QtOption *qtOption(QString argument)
{
    // "--style" becomes "-style" here, so the table needs one spelling for each option.
    if (argument.startsWith(u"--"))
        argument.remove(0, 1);
    for (const QtOption &option : kQtOptions) {
        const QLatin1String name(option.name);
        // A name ending in "=" matches only with something joined to it: "-style=fusion" is taken,
        // a bare "-style=" is not.
        if (name.endsWith(u'=') ? argument.startsWith(name) && argument.size() > name.size() : argument == name)
            return &option;
    }
    return nullptr;
}

} // namespace

LaunchArguments::LaunchArguments(int argc, char **argv)
{
    int i = 0;
    // Starts at 0 so that the program name stays first, as Qt expects. For `quillet -style fusion
    // a.txt -- -b.txt` the first half has 4 entries and m_afterSeparator holds "-b.txt".
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i)
        m_qtArgv.push_back(argv[i]);
    m_qtArgc = static_cast<int>(m_qtArgv.size());
    // argv ends in a null pointer by convention; it is added after the count is taken, so m_qtArgc
    // leaves it out.
    m_qtArgv.push_back(nullptr);
    // The first ++i steps over the "--". Without one, i is already argc and the loop does not run.
    // A second "--" is a file name like any other.
    for (++i; i < argc; ++i)
        m_afterSeparator.append(QFile::decodeName(argv[i]));
}

QStringList LaunchArguments::filePaths(const QStringList &argumentsLeftByQt, const QString &workingDirectory) const
{
    QStringList paths;
    for (const QString &argument : argumentsLeftByQt.mid(1)) {
        if (!isOption(argument) && !argument.isEmpty())
            paths.append(argument);
    }
    for (const QString &argument : m_afterSeparator) {
        if (!argument.isEmpty())
            paths.append(argument);
    }
    // Joined by hand: QDir takes a name that begins with ":" for a path into the application's
    // own resources and leaves it as it is, though on the command line it names a file here.
    for (QString &path : paths)
        path = QDir::cleanPath(path.startsWith(u'/') ? path : workingDirectory + u'/' + path);
    return paths;
}

SingleInstance::Request::Action LaunchArguments::action(const QStringList &argumentsLeftByQt) const
{
    SingleInstance::Request::Action action = SingleInstance::Request::Action::Open;
    // An argument that is no action leaves the choice as it was: "--toggle --clipboard a.txt"
    // gives ToggleClipboard.
    for (const QString &argument : argumentsLeftByQt.mid(1))
        action = actionOfOption(argument).value_or(action);
    return action;
}

QStringList LaunchArguments::unknownOptions(const QStringList &argumentsLeftByQt) const
{
    QStringList options;
    for (const QString &argument : argumentsLeftByQt.mid(1)) {
        if (isOption(argument) && !actionOfOption(argument))
            options.append(argument);
    }
    return options;
}

QStringList LaunchArguments::unknownOptions() const
{
    QStringList options;
    // Quillet's own options are tested before Qt's, and a Qt option's value is stepped over even
    // if it begins with "-": in `-title -draft --foo` only "--foo" is reported. A value missing at
    // the end just ends the loop.
    for (int i = 1; i < m_qtArgc; ++i) {
        const QString argument = QFile::decodeName(m_qtArgv[static_cast<std::size_t>(i)]);
        if (!isOption(argument) || isQuilletOption(argument))
            continue;
        if (const QtOption *option = qtOption(argument)) {
            if (option->takesValue)
                ++i;
            continue;
        }
        options.append(argument);
    }
    return options;
}

QStringList LaunchArguments::argumentsWithoutQtOptions() const
{
    QStringList arguments;
    for (int i = 0; i < m_qtArgc; ++i) {
        const QString argument = QFile::decodeName(m_qtArgv[static_cast<std::size_t>(i)]);
        // The program name at index 0 is kept whatever it looks like, since filePaths() and
        // action() skip the first entry unread.
        const QtOption *option = i > 0 && !isQuilletOption(argument) ? qtOption(argument) : nullptr;
        if (!option)
            arguments.append(argument);
        else if (option->takesValue)
            ++i;
    }
    return arguments;
}

LaunchArguments::Information LaunchArguments::information() const
{
    for (int i = 1; i < m_qtArgc; ++i) {
        if (const Information information = informationOfOption(m_qtArgv[static_cast<std::size_t>(i)]);
            information != Information::None)
            return information;
    }
    return Information::None;
}

QString LaunchArguments::usage()
{
    return QStringLiteral(
        "Usage: quillet [--toggle | --clipboard] [FILE...] [-- FILE...]\n"
        "A scratchpad editor in the system tray. Without options it starts, or brings the\n"
        "running Quillet forward; files open as tabs of the running Quillet.\n"
        "\n"
        "  --toggle      show or hide the editor window of the running Quillet\n"
        "  --clipboard   show or hide it with the clipboard tab\n"
        "  --            every argument after it is a file, also one that begins with -\n"
        "  -h, --help    print this help and exit\n"
        "  --version     print the version and exit\n"
        "\n"
        "Qt's own options, such as -platform and -display, are taken too.\n");
}

} // namespace quillet

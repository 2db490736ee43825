#pragma once

#include "platform/session/SingleInstance.h"

#include <QStringList>

#include <vector>

namespace quillet {

// The command line of `quillet [--toggle | --clipboard] [options] [FILE...] [-- FILE...]`, or
// `quillet --help` or `quillet --version`. Qt reads its own options
// (-platform, -display, ...) from the part before "--"; everything after "--" is a file path
// that Qt never sees, so a file named like an option opens as a file.
class LaunchArguments final
{
public:
    // Keeps pointers into argv, which lives as long as main().
    LaunchArguments(int argc, char **argv);

    // The arguments to give the QApplication: the program and everything before "--".
    int &qtArgc() { return m_qtArgc; }
    char **qtArgv() { return m_qtArgv.data(); }

    // The files to open, in the order given: the arguments that Qt left and that are not
    // options, then every argument after "--"; each made absolute against the working folder.
    // argumentsLeftByQt is QCoreApplication::arguments(), the program first.
    QStringList filePaths(const QStringList &argumentsLeftByQt, const QString &workingDirectory) const;
    // What the launch asks for: "--toggle" shows or hides the window, "--clipboard" the same with
    // the clipboard tab (the last of them counts); files, or nothing, open.
    SingleInstance::Request::Action action(const QStringList &argumentsLeftByQt) const;
    // The options before "--" that neither Qt nor Quillet knows.
    QStringList unknownOptions(const QStringList &argumentsLeftByQt) const;
    // The same from the command line as given, before Qt starts (so before a display is
    // opened): the options that are neither Quillet's nor among those Qt takes on some platform.
    // Qt leaves the options of another platform than the one in use, which unknownOptions()
    // then finds.
    QStringList unknownOptions() const;
    // The command line as given before "--", the program first, without the options that Qt
    // takes on some platform and their values: what is left for Quillet where no Qt application
    // that takes them is made (a launch that only hands its request over). For filePaths() and
    // action().
    QStringList argumentsWithoutQtOptions() const;

    // What a launch may ask instead of running: "-h" or "--help" the usage, "--version" the
    // version (the first of them before "--" counts). Read from the command line as given,
    // before Qt starts, so that it needs no display.
    enum class Information { None, Usage, Version };
    Information information() const;
    // The usage, for the standard output.
    static QString usage();

private:
    int m_qtArgc = 0;
    std::vector<char *> m_qtArgv;
    QStringList m_afterSeparator;
};

} // namespace quillet

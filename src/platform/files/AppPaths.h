#pragma once

#include <QString>

namespace quillet {

// Where Quillet keeps its files. The standard instance follows the XDG base directories;
// tests make one over a temporary folder.
class AppPaths
{
public:
    AppPaths(QString dataHome, QString configHome, QString home);

    // $XDG_DATA_HOME, $XDG_CONFIG_HOME and the user's home folder (userHome()).
    static const AppPaths &standard();
    // For tests and for running against another data folder; nullptr restores the default.
    static void setStandard(const AppPaths *paths);

    // "<data home>/Quillet": session, clipboard history and sync state. Created mode 0700.
    QString applicationSupportDirectory() const;
    // "<config home>/Quillet": the preferences file. Created mode 0700.
    QString configDirectory() const;
    // "<config home>/autostart": the desktop's login items.
    QString autostartDirectory() const;
    // The user's home folder, below which files of older versions may lie.
    QString homeDirectory() const { return m_home; }

    // Creates the folder and its missing parents; the folder itself is made (or made again)
    // readable by the user only. Answers false when it does not exist afterwards.
    static bool ensurePrivateDirectory(const QString &path);

    // The user's home folder as every program takes it: $HOME, or the user database's entry
    // where $HOME is unset or empty.
    static QString userHome();

private:
    QString m_dataHome;
    QString m_configHome;
    QString m_home;
};

} // namespace quillet

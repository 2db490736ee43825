#pragma once

#include "platform/session/LoginItem.h"

namespace quillet {

// A login item as an XDG autostart entry: "<config home>/autostart/quillet.desktop".
class AutostartLoginItem final : public LoginItem
{
public:
    AutostartLoginItem(QString autostartDirectory, QString executablePath);

    Status status() const override;
    bool registerItem(QString *error) override;
    bool unregisterItem(QString *error) override;

    QString entryPath() const;
    // The desktop entry's Exec value for a program path, quoted as desktop entries require.
    static QString execLine(const QString &executablePath);

private:
    QString m_directory;
    QString m_executablePath;
};

} // namespace quillet

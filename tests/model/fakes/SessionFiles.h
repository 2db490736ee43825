#pragma once

#include "model/SessionData.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

namespace quillet::test {

// A plain-text scratch tab as an earlier run stored it, its language locked.
inline TabData storedScratchTab(const QString &text, qint64 cursor)
{
    TabData tab;
    tab.id = QUuid::createUuid();
    tab.name = text;
    tab.content = text;
    tab.language = QStringLiteral("plain");
    tab.languageLocked = true;
    tab.cursorPosition = cursor;
    tab.lastModified = Timestamp(800000000.0);
    return tab;
}

// The session file that an earlier run left with one such tab, the cursor at its end.
inline QByteArray oneTabSession(const QString &text)
{
    const TabData tab = storedScratchTab(text, text.size());
    return SessionData{{tab}, tab.id, std::nullopt}.toJson();
}

} // namespace quillet::test

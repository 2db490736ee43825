// The context menu of a tab: commands on its file, language and pin, and its text statistics.

#include "workspace/EditorCoordinator.h"

#include "editor/highlight/SyntaxHighlightCoordinator.h"
#include "editor/view/EditorTextView.h"
#include "platform/core/MainThread.h"
#include "platform/core/Strings.h"
#include "platform/files/Workspace.h"
#include "workspace/EditorState.h"
#include "workspace/TextStats.h"

#include <QFileInfo>
#include <QLocale>
#include <QPointer>

namespace quillet {

namespace {

// The menu's check mark test and togglePlainText share this value, so the state shown on the row
// and the language it sets agree.
const QString kPlain = QStringLiteral("plain");

// Uses the default locale with its digit grouping: 12345 reads "12,345" in US English.
QString count(qint64 value)
{
    return QLocale().toString(value);
}

} // namespace

// The rows describe the tab as it was when the menu was built, while their actions run later. A
// tab that the maps or the store do not know gets an empty menu.
QList<KitTabMenuItem> EditorCoordinator::tabContextMenu(const KitTab &tab)
{
    const auto storeID = m_maps.reverseMap.constFind(tab.id);
    const TabData *record = storeID == m_maps.reverseMap.cend() ? nullptr : m_tabStore.tab(*storeID);
    if (!record)
        return {};
    // A copy, so the rows and statistics below do not depend on the store's own record staying in
    // place.
    const TabData data = *record;
    const bool hasFile = data.fileURL.has_value();
    const QUrl fileURL = data.fileURL.value_or(QUrl());
    Workspace &workspace = m_workspace;
    // Becomes null when the coordinator is destroyed, so a plain text or pin action that fires
    // afterwards does nothing. The copy and reveal actions need only the workspace.
    QPointer<EditorCoordinator> self(this);

    QList<KitTabMenuItem> items;
    items.append(KitTabMenuItem::action(Strings::text("context_menu.copy_path"), QStringLiteral("doc.on.doc"), hasFile,
                                        std::nullopt, [&workspace, fileURL] {
                                            // A tab without a file carries an empty URL, which
                                            // fails this test, so nothing is copied.
                                            if (fileURL.isLocalFile())
                                                workspace.copyText(fileURL.toLocalFile());
                                        }));
    items.append(KitTabMenuItem::action(Strings::text("context_menu.reveal_in_finder"), QStringLiteral("folder"), hasFile,
                                        std::nullopt, [&workspace, fileURL] {
                                            if (fileURL.isLocalFile())
                                                workspace.revealInFileManager(fileURL);
                                        }));
    // Both conditions count. A tab merely detected as plain has no lock: the row is not marked as
    // forced, and choosing it takes the branch of togglePlainText that sets the language.
    const bool isForcedPlain = data.language == kPlain && data.languageLocked;
    items.append(KitTabMenuItem::action(Strings::text("context_menu.plain_text"), QString(), true, isForcedPlain,
                                        [self, id = data.id, isForcedPlain] {
                                            requireMainThread("EditorCoordinator plain text");
                                            if (self)
                                                self->togglePlainText(id, isForcedPlain);
                                        }));
    // The state to reach, not the present one: for a pinned tab this is false, so the row offers
    // to unpin and calls setPinned with false.
    const bool pin = !tab.isPinned;
    items.append(KitTabMenuItem::action(pin ? Strings::text("context_menu.pin_tab") : Strings::text("context_menu.unpin_tab"),
                                        pin ? QStringLiteral("pin") : QStringLiteral("pin.slash"), true, std::nullopt,
                                        [self, kitID = tab.id, pin] {
                                            requireMainThread("EditorCoordinator pin");
                                            if (self)
                                                self->setPinned(kitID, pin);
                                        }));
    tabStatisticsItems(data, items);
    return items;
}

// The two directions differ. Forcing plain text updates the store and the open editor at once;
// releasing it changes only the store and leaves the editor to follow when detection reports
// through handleLanguageDetected.
void EditorCoordinator::togglePlainText(const QUuid &storeID, bool isForced)
{
    if (isForced) {
        // Detection runs again after its usual delay and reports a different language.
        m_tabStore.unlockLanguage(storeID);
        return;
    }
    m_tabStore.setLanguage(storeID, kPlain);
    // A tab without a kit tab has no editor to update, and the store already holds its language.
    if (const auto kitID = m_maps.tabIDMap.constFind(storeID); kitID != m_maps.tabIDMap.cend())
        followLanguage(*kitID, kPlain);
}

// The kit and the store each keep a pin flag. The kit's is set first, so a tab unknown to the
// store still changes in its bar, but nothing is saved for it.
void EditorCoordinator::setPinned(KitTabID kitID, bool pinned)
{
    KitTabChanges changes;
    changes.isPinned = pinned;
    m_controller->updateTab(kitID, changes);
    const auto storeID = m_maps.reverseMap.constFind(kitID);
    if (storeID == m_maps.reverseMap.cend())
        return;
    const qsizetype index = m_tabStore.indexOfTab(*storeID);
    if (index < 0)
        return;
    // This is a copy of the list, so the new flag reaches the store only through setTabs. The
    // index stays valid because nothing between the lookup and this line changes the store.
    QList<TabData> tabs = m_tabStore.tabs();
    tabs[index].isPinned = pinned;
    m_tabStore.setTabs(tabs);
    m_tabStore.scheduleSave();
}

// Appends to the rows already in the list, so it has to run after the commands. Prose gets words,
// sentences and reading time; other languages get lines and characters.
void EditorCoordinator::tabStatisticsItems(const TabData &tab, QList<KitTabMenuItem> &items) const
{
    // Counted from the tab's text, unsaved typing included. The size row further down comes from
    // the disk, so the two can disagree while a tab is dirty.
    const TextStats stats = computeTextStats(tab.content);
    items.append(KitTabMenuItem::separator());
    items.append(KitTabMenuItem::information(Strings::format("tab.stats.format", languageDisplayName(tab.language)),
                                             QStringLiteral("doc.text")));
    // EditorState::checksSpelling uses the same test, so the languages with word counts are those
    // that can be spell checked.
    if (isProseLanguage(tab.language)) {
        items.append(KitTabMenuItem::information(Strings::format("tab.stats.words", count(stats.words)), QStringLiteral("textformat")));
        items.append(KitTabMenuItem::information(Strings::format("tab.stats.characters_with_spaces", count(stats.characters)),
                                                 QStringLiteral("character")));
        items.append(KitTabMenuItem::information(
            Strings::format("tab.stats.characters_without_spaces", count(stats.nonWhitespaceCharacters)),
            QStringLiteral("character.textbox")));
        items.append(KitTabMenuItem::information(Strings::format("tab.stats.sentences", count(stats.sentences)),
                                                 QStringLiteral("text.quote")));
        items.append(KitTabMenuItem::information(Strings::format("tab.stats.paragraphs", count(stats.paragraphs)),
                                                 QStringLiteral("paragraphsign")));
        items.append(KitTabMenuItem::information(Strings::format("tab.stats.reading_time", formatReadingTime(stats)),
                                                 QStringLiteral("clock")));
    } else {
        items.append(KitTabMenuItem::information(Strings::format("tab.stats.lines", count(stats.lines)),
                                                 QStringLiteral("line.3.horizontal")));
        items.append(KitTabMenuItem::information(Strings::format("tab.stats.characters", count(stats.characters)),
                                                 QStringLiteral("character")));
    }
    if (tab.fileURL && tab.fileURL->isLocalFile()) {
        // Read afresh: a file deleted since loses the row.
        const QFileInfo file(tab.fileURL->toLocalFile());
        // A folder also exists, so the second test is needed to keep a size row off it.
        if (file.exists() && file.isFile()) {
            // SI units count in thousands, with one decimal: 1536 bytes read as 1.5 kB.
            items.append(KitTabMenuItem::information(
                Strings::format("tab.stats.file_size", QLocale().formattedDataSize(file.size(), 1, QLocale::DataSizeSIFormat)),
                QStringLiteral("internaldrive")));
        }
    }
}

} // namespace quillet

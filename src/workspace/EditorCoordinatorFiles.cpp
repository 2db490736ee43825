// Opening, saving and reloading the files of file tabs, and taking in changes made outside.

#include "workspace/EditorCoordinator.h"

#include "editor/highlight/SyntaxHighlightCoordinator.h"
#include "editor/view/EditorTextView.h"
#include "editor/view/LineNumberGutterView.h"
#include "platform/core/Log.h"
#include "platform/core/Strings.h"
#include "platform/desktop/Alerts.h"
#include "platform/files/RecentDocuments.h"
#include "platform/files/ScopedFileAccess.h"
#include "platform/files/TextFile.h"
#include "workspace/EditorState.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <utility>

namespace quillet {

void EditorCoordinator::openFile(const QUrl &url)
{
    openFiles({url});
}

void EditorCoordinator::openFiles(const QList<QUrl> &urls)
{
    if (urls.size() > kFilesOpenedAtOnce || !m_filesToOpen.isEmpty()) {
        m_filesToOpen.append(urls);
        if (!m_nextFilesToOpen)
            m_nextFilesToOpen = m_scheduler.after(Seconds(0), this, [this] { openNextFiles(); });
        return;
    }
    QList<QUrl> failed;
    QStringList reasons;
    QPointer<EditorCoordinator> self(this);
    // Each file's tab is selected in turn; only those still in front at the end are shown, so
    // only they get their editors.
    const bool wasAddingTabs = std::exchange(m_isAddingTabs, true);
    for (const QUrl &url : urls) {
        if (!self)
            return;
        if (const std::optional<QString> error = openOneFile(url)) {
            failed.append(url);
            reasons.append(*error);
        }
    }
    if (!self)
        return;
    m_isAddingTabs = wasAddingTabs;
    if (!wasAddingTabs) {
        buildShownEditors();
        Q_EMIT editorStatesChanged();
    }
    reportUnopenedFiles(failed, reasons);
}

void EditorCoordinator::openNextFiles()
{
    m_nextFilesToOpen.reset();
    // About a frame: long enough for a few files, short enough that the window stays live.
    constexpr qint64 kSliceMs = 12;
    QElapsedTimer slice;
    slice.start();
    QPointer<EditorCoordinator> self(this);
    while (!m_filesToOpen.isEmpty()) {
        const QUrl url = m_filesToOpen.takeFirst();
        // The files go behind the selected tab; the last one opened is selected at the end, as
        // it would be had each been selected in turn.
        if (const std::optional<QString> error = openOneFile(url, false)) {
            if (!self)
                return;
            m_unopenedFiles.append(url);
            m_unopenedReasons.append(*error);
        }
        if (!self)
            return;
        if (!m_filesToOpen.isEmpty() && slice.elapsed() >= kSliceMs) {
            m_nextFilesToOpen = m_scheduler.after(Seconds(0), this, [this] { openNextFiles(); });
            return;
        }
    }
    if (const std::optional<KitTabID> last = std::exchange(m_lastFileOpened, std::nullopt);
        last && m_maps.reverseMap.contains(*last)) {
        m_controller->selectTab(*last);
        postMarkdownStateChanged(*last);
    }
    reportUnopenedFiles(std::exchange(m_unopenedFiles, {}), std::exchange(m_unopenedReasons, {}));
}

void EditorCoordinator::reportUnopenedFiles(const QList<QUrl> &failed, const QStringList &reasons)
{
    if (failed.isEmpty())
        return;
    // One alert for the whole batch, however many files a drop or a launch handed over; each
    // reason names its file.
    Alerts::Alert alert;
    alert.style = Alerts::Style::Warning;
    if (failed.size() == 1) {
        const QUrl &url = failed.constFirst();
        alert.messageText = Strings::format("alert.file_open.title", url.isLocalFile() ? url.toLocalFile() : url.toDisplayString());
    } else {
        alert.messageText = Strings::format("alert.file_open.title_several", failed.size());
    }
    // A few reasons and how many more, so that the alert fits on the screen however many files
    // were handed over.
    constexpr qsizetype kListedReasons = 10;
    alert.informativeText = reasons.mid(0, kListedReasons).join(u'\n');
    if (reasons.size() > kListedReasons)
        alert.informativeText += u'\n' + Strings::format("alert.file_open.more", reasons.size() - kListedReasons);
    m_alerts.runModal(alert);
}

std::optional<QString> EditorCoordinator::openOneFile(const QUrl &url, bool select)
{
    const QList<TabData> &tabs = m_tabStore.tabs();
    if (const auto open = std::find_if(tabs.cbegin(), tabs.cend(), [&url](const TabData &tab) { return tab.fileURL == url; });
        open != tabs.cend()) {
        if (const auto kitID = m_maps.tabIDMap.constFind(open->id); kitID != m_maps.tabIDMap.cend()) {
            if (select)
                m_controller->selectTab(*kitID);
            m_lastFileOpened = *kitID;
        }
        m_recentDocuments.noteNewRecentDocumentURL(url);
        return std::nullopt;
    }

    const bool accessGranted = m_fileAccess.startAccessing(url);
    QString error;
    m_tabStore.openFile(url, &error);
    const TabData *opened = m_tabStore.tabs().isEmpty() ? nullptr : &m_tabStore.tabs().constLast();
    if (opened && opened->fileURL == url) {
        const TabData tab = *opened;
        if (accessGranted)
            m_tabStore.addScopedAccessTabID(tab.id);
        if (const std::optional<KitTabID> kitID = openEditorTab(tab, std::nullopt, select)) {
            if (select) {
                m_controller->selectTab(*kitID);
                postMarkdownStateChanged(*kitID);
            }
            m_lastFileOpened = *kitID;
        }
    } else if (accessGranted) {
        // No tab holds the file, so nothing would end the access.
        m_fileAccess.stopAccessing(url);
    }
    m_recentDocuments.noteNewRecentDocumentURL(url);
    return error.isEmpty() ? std::nullopt : std::optional(error);
}

void EditorCoordinator::openFile()
{
    saveCursorPosition();
    Alerts::OpenPanel panel;
    panel.allowsMultipleSelection = true;
    panel.canChooseDirectories = false;
    QList<QUrl> urls;
    for (const QString &path : m_alerts.runOpenPanel(panel))
        urls.append(QUrl::fromLocalFile(path));
    openFiles(urls);
}

void EditorCoordinator::saveFile()
{
    saveFocusedTab(&TabStore::saveFile);
}

void EditorCoordinator::saveFileAs()
{
    saveFocusedTab(&TabStore::saveFileAs);
}

void EditorCoordinator::saveFocusedTab(bool (TabStore::*save)(const QUuid &))
{
    const std::optional<QUuid> storeID = focusedStoreTabID();
    if (!storeID)
        return;
    (m_tabStore.*save)(*storeID);
    refreshAfterSave(*storeID);
}

void EditorCoordinator::refreshAfterSave(const QUuid &storeID)
{
    // A save panel may have run: everything is looked up again by id.
    const TabData *record = m_tabStore.tab(storeID);
    const auto kitID = m_maps.tabIDMap.constFind(storeID);
    if (!record || kitID == m_maps.tabIDMap.cend())
        return;
    const TabData tab = *record;
    updateKitTab(*kitID, tab);
    if (tab.fileURL)
        m_fileWatches.watch(storeID);
    // Saving under a new name may have given the tab the language of its new extension.
    const EditorState *state = editorState(*kitID);
    if (state && state->highlightCoordinator() && state->highlightCoordinator()->language() != tab.language)
        followLanguage(*kitID, tab.language);
}

void EditorCoordinator::updateKitTab(KitTabID kitID, const TabData &tab)
{
    KitTabChanges changes;
    changes.title = tab.name;
    changes.isDirty = tab.isDirty;
    m_controller->updateTab(kitID, changes);
    noteFocusedTabTitle();
}

bool EditorCoordinator::applyLanguage(KitTabID kitID, const QString &language)
{
    EditorState *state = editorState(kitID);
    SyntaxHighlightCoordinator *highlighter = state ? state->highlightCoordinator() : nullptr;
    if (!highlighter || !highlighter->setLanguage(language))
        return false;
    highlighter->rehighlightIfNeeded();
    return true;
}

// MARK: outside changes

void EditorCoordinator::runFileChangedAlert(const QUuid &storeID)
{
    const TabData *record = m_tabStore.tab(storeID);
    if (!record || !record->fileURL || !m_maps.tabIDMap.contains(storeID))
        return;
    const TabData tab = *record;
    const QString path = tab.fileURL->toLocalFile();
    QString unreadable;
    FileFingerprint fingerprint;
    const std::optional<QString> onDisk = TextFile::read(path, &unreadable, &fingerprint);
    if (!onDisk) {
        // A file deleted (or being replaced) is no text to take in; one that is there but no
        // longer text the tab can hold (binary data, another encoding, too large) leaves the tab
        // as it is, and the user is told once.
        if (QFileInfo::exists(path))
            tellFileIsNotText(storeID, tab.name, unreadable);
        return;
    }
    m_tabsToldFileIsNotText.remove(storeID);
    // Equal text is no change, and the file as our own save wrote it is none either.
    if (m_tabStore.holdsFileText(tab, *onDisk))
        return;

    if (tab.isDirty) {
        Alerts::Alert alert;
        alert.style = Alerts::Style::Informational;
        alert.messageText = Strings::format("alert.file_changed.title", tab.name);
        alert.informativeText = Strings::text("alert.file_changed.message");
        alert.buttonTitles = {Strings::text("alert.file_changed.reload"), Strings::text("alert.file_changed.keep")};
        // Reloading throws the edits away for good: Return (and Escape) keep them.
        alert.defaultButton = 1;
        if (m_alerts.runModal(alert) != Alerts::kFirstButton) {
            // Saving may now write over the file as the alert showed it, but over nothing else.
            m_tabStore.keepTextOverFile(storeID, fingerprint);
            return;
        }
    }

    // The alert ran an event loop in which the tab or its editor may have gone.
    const auto kitID = m_maps.tabIDMap.constFind(storeID);
    if (kitID == m_maps.tabIDMap.cend())
        return;
    const KitTabID kit = *kitID;
    m_tabStore.reloadFromDisk(storeID);
    const TabData *reloaded = m_tabStore.tab(storeID);
    if (!reloaded)
        return;
    const TabData current = *reloaded;
    // A tab not shown since launch has no editor yet: it is built from the store's text.
    if (EditorState *state = editorState(kit))
        replaceEditorText(*state, current.content);
    updateKitTab(kit, current);
    m_fileWatches.watch(storeID);
}

void EditorCoordinator::tellFileIsNotText(const QUuid &storeID, const QString &tabName, const QString &reason)
{
    // Until the file reads as text again: a program writing it may change it many times.
    if (m_tabsToldFileIsNotText.contains(storeID))
        return;
    m_tabsToldFileIsNotText.insert(storeID);
    qCWarning(lcDiagnostics, "Failed to reload file from disk: %s", qUtf8Printable(reason));
    Alerts::Alert alert;
    alert.style = Alerts::Style::Warning;
    alert.messageText = Strings::format("alert.file_changed_not_text.title", tabName);
    alert.informativeText = reason + u'\n' + Strings::text("alert.file_changed_not_text.message");
    m_alerts.runModal(alert);
}

void EditorCoordinator::replaceEditorText(EditorState &state, const TabText &text)
{
    EditorTextView *view = state.textView();
    if (!view)
        return;
    const qsizetype caret = view->selectedRange().location;
    view->setText(text);
    view->setSelectedRange({std::min(caret, view->textLength()), 0});
    if (SyntaxHighlightCoordinator *highlighter = state.highlightCoordinator())
        highlighter->rehighlightIfNeeded();
    if (LineNumberGutterView *gutter = state.gutterView())
        gutter->update();
}

} // namespace quillet

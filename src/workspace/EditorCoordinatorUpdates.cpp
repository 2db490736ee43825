// Keeping the open editors in step with typing, settings, detected languages, the Markdown
// preview, dropped files and cloud merges.

#include "workspace/EditorCoordinator.h"

#include "editor/highlight/SyntaxHighlightCoordinator.h"
#include "editor/view/EditorContentView.h"
#include "editor/view/EditorTextView.h"
#include "editor/view/LineNumberGutterView.h"
#include "model/SettingsStore.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/NotificationNames.h"
#include "platform/scheduling/Scheduler.h"
#include "workspace/EditorState.h"

#include <QPointer>

namespace quillet {

namespace {

const QString kMarkdown = QStringLiteral("markdown");

} // namespace

TabText EditorCoordinator::keepTextChange(const QUuid &storeID, TabText &&text, const TextChange &change)
{
    if (const TabData *tab = m_tabStore.tab(storeID); tab && !m_titlesBeforeChange.contains(storeID))
        m_titlesBeforeChange.insert(storeID, {tab->name, tab->isDirty});
    return m_tabStore.applyContentChange(storeID, std::move(text), change);
}

void EditorCoordinator::handleTextChange(const QUuid &storeID, const TabText &text)
{
    const qsizetype index = m_tabStore.indexOfTab(storeID);
    const std::optional<TabTitle> before = m_titlesBeforeChange.contains(storeID)
                                               ? std::optional(m_titlesBeforeChange.take(storeID))
                                               : std::nullopt;
    if (index < 0)
        return;
    const QString oldName = before ? before->name : m_tabStore.tabs().at(index).name;
    const bool wasDirty = before ? before->isDirty : m_tabStore.tabs().at(index).isDirty;
    // Nothing left to do when the change has reached the store already.
    m_tabStore.updateContent(storeID, text);

    const auto kitID = m_maps.tabIDMap.constFind(storeID);
    if (kitID == m_maps.tabIDMap.cend())
        return;
    const KitTabID kit = *kitID;
    const qsizetype now = m_tabStore.indexOfTab(storeID);
    if (now < 0)
        return;
    const TabData tab = m_tabStore.tabs().at(now);
    if (tab.name != oldName || tab.isDirty != wasDirty)
        updateKitTab(kit, tab);
    applyLanguage(kit, tab.language);

    if (!m_previewManager.isPreviewing(kit))
        return;
    QPointer<EditorCoordinator> self(this);
    const EditorTheme theme = m_cssTheme;
    m_previewManager.setDebounceWork(kit, m_scheduler.after(kPreviewRenderDelay, this, [self, kit, tab, theme] {
        if (!self)
            return;
        self->m_previewManager.render(kit, tab.content, tab.fileURL, theme, [self] {
            if (self)
                self->bumpPreviewRevision();
        });
    }));
}

void EditorCoordinator::applySettings()
{
    const QFont font = m_settings.editorFont();
    const bool showLineNumbers = m_settings.showLineNumbers();
    // Clipboard polling restarts only when the manager is switched, not on every setting.
    if (m_settings.clipboardEnabled() != m_appliedClipboardEnabled)
        syncClipboardTab(m_settings.clipboardEnabled());
    const QSizeF inset = EditorState::textInset(showLineNumbers);

    for (const std::shared_ptr<EditorState> &state : std::as_const(m_maps.editorStates)) {
        EditorTextView *view = state ? state->textView() : nullptr;
        SyntaxHighlightCoordinator *highlighter = state ? state->highlightCoordinator() : nullptr;
        if (!view || !highlighter)
            continue;
        // With the letter spacing, as the highlight coordinator styles it, so the text is laid
        // out once.
        QFont styled = font;
        if (const double spacing = m_settings.effectiveLetterSpacing(); spacing != 0)
            styled.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
        if (view->font() != styled)
            view->setFont(styled);
        view->applyWordWrap(m_settings.wordWrap());
        view->setTextContainerInset(inset);
        highlighter->setFont(font);
        highlighter->updateTheme();
        state->applySpellChecking(highlighter->language());
        state->applyTheme();
        highlighter->applyWrapIndent(*view, font);
        // The gutter's width follows the line count and the new number font.
        if (EditorContentView *content = state->contentView())
            content->setShowLineNumbers(showLineNumbers);
    }
    applyThemeToAllEditors();
    applyTabBarColors();

    QList<MarkdownPreviewManager::Source> sources;
    for (const KitTabID kit : m_controller->allTabIDs()) {
        const auto storeID = m_maps.reverseMap.constFind(kit);
        const TabData *tab = storeID == m_maps.reverseMap.cend() ? nullptr : m_tabStore.tab(*storeID);
        if (tab)
            sources.append({kit, tab->content, tab->fileURL});
    }
    QPointer<EditorCoordinator> self(this);
    m_previewManager.rerenderAll(sources, m_cssTheme, [self] {
        if (self)
            self->bumpPreviewRevision();
    });
}

void EditorCoordinator::handleLanguageDetected(const QUuid &storeID, const QString &language)
{
    const auto kitID = m_maps.tabIDMap.constFind(storeID);
    if (kitID == m_maps.tabIDMap.cend())
        return;
    followLanguage(*kitID, language);
}

void EditorCoordinator::followLanguage(KitTabID kit, const QString &language)
{
    if (EditorState *state = editorState(kit)) {
        applyLanguage(kit, language);
        state->applySpellChecking(language);
    }
    // A tab that is no longer Markdown loses its preview, and the editor area shows that.
    if (m_previewManager.languageDidChange(kit, language))
        bumpPreviewRevision();
    postMarkdownStateChanged(kit);
}

bool EditorCoordinator::isFocusedTabMarkdown() const
{
    const std::optional<KitTab> tab = focusedTab();
    if (!tab || tab->id == m_clipboardTabID)
        return false;
    const EditorState *state = editorState(tab->id);
    return state && state->highlightCoordinator() && state->highlightCoordinator()->language() == kMarkdown;
}

void EditorCoordinator::togglePreview()
{
    const std::optional<KitTab> tab = focusedTab();
    if (!tab || tab->id == m_clipboardTabID) {
        qCInfo(lcDiagnostics, "[Preview] togglePreview: no focused pane or clipboard tab");
        return;
    }
    const auto storeID = m_maps.reverseMap.constFind(tab->id);
    const TabData *record = storeID == m_maps.reverseMap.cend() ? nullptr : m_tabStore.tab(*storeID);
    if (!record) {
        qCInfo(lcDiagnostics, "[Preview] togglePreview: tab not found in store");
        return;
    }
    const TabData tabData = *record;
    std::optional<QString> language;
    if (const EditorState *state = editorState(tab->id); state && state->highlightCoordinator())
        language = state->highlightCoordinator()->language();
    // The tab's name is its first line of text.
    qCInfo(lcUserText, "[Preview] togglePreview: tab=%s, language=%s", qUtf8Printable(tabData.name),
           language ? qUtf8Printable(*language) : "nil");
    QPointer<EditorCoordinator> self(this);
    m_previewManager.togglePreview(tab->id, language, tabData.content, tabData.fileURL, m_cssTheme, [self] {
        if (self)
            self->bumpPreviewRevision();
    });
    bumpPreviewRevision();
    postMarkdownStateChanged(tab->id);
}

void EditorCoordinator::postMarkdownStateChanged(KitTabID tab)
{
    const bool isMarkdown = tab != m_clipboardTabID && languageOf(tab) == kMarkdown;
    m_notifications.post(notifications::markdownStateChanged, nullptr,
                         {{QStringLiteral("isMarkdown"), isMarkdown},
                          {QStringLiteral("isPreviewing"), m_previewManager.isPreviewing(tab)}});
}

void EditorCoordinator::handleFileDrop(const Notification &notification)
{
    const QVariant value = notification.userInfo.value(QStringLiteral("urls"));
    if (value.metaType() != QMetaType::fromType<QList<QUrl>>())
        return;
    openFiles(value.value<QList<QUrl>>());
}

void EditorCoordinator::handleCloudMerge(const Notification &notification)
{
    const QVariant value = notification.userInfo.value(QStringLiteral("result"));
    if (value.metaType() != QMetaType::fromType<TabStore::CloudMergeResult>())
        return;
    applyCloudMerge(value.value<TabStore::CloudMergeResult>());
}

void EditorCoordinator::applyCloudMerge(const TabStore::CloudMergeResult &result)
{
    for (const QUuid &id : result.newTabIDs) {
        const TabData *record = m_tabStore.tab(id);
        if (!record || m_maps.tabIDMap.contains(id))
            continue;
        // Added at the end of the focused pane's bar, behind the tab the user is in: a change
        // from another device takes neither the selection nor the keyboard focus.
        openEditorTab(TabData(*record), std::nullopt, false);
    }

    for (const QUuid &id : result.updatedTabIDs) {
        const TabData *record = m_tabStore.tab(id);
        const auto kitID = m_maps.tabIDMap.constFind(id);
        if (!record || kitID == m_maps.tabIDMap.cend())
            continue;
        const TabData tab = *record;
        // A tab not shown since launch has no editor yet: it is built from the store's text.
        if (EditorState *state = editorState(*kitID); state && state->textView()) {
            applyLanguage(*kitID, tab.language);
            // The remote change cannot be undone.
            replaceEditorText(*state, tab.content);
        }
        updateKitTab(*kitID, tab);
    }

    for (const QUuid &id : result.removedTabIDs) {
        const auto kitID = m_maps.tabIDMap.constFind(id);
        if (kitID == m_maps.tabIDMap.cend())
            continue;
        const KitTabID kit = *kitID;
        // The maps forget the tab first, so the close asks no question about unsaved changes.
        m_previewManager.forgetTab(kit);
        m_fileWatches.unwatch(id);
        dropEditorTab(kit);
        if (m_previousPanelryTabID == kit)
            m_previousPanelryTabID.reset();
        m_controller->closeTab(kit);
    }

    // Removing the last tab makes the store add a fresh one (it always holds a tab); show it,
    // or it would only turn up at the next launch.
    if (!result.removedTabIDs.isEmpty()) {
        for (const TabData &tab : m_tabStore.tabs()) {
            if (!m_maps.tabIDMap.contains(tab.id))
                openEditorTab(tab, std::nullopt, tab.id == m_tabStore.selectedTabID());
        }
    }
}

} // namespace quillet

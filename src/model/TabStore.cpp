/*
 * Keeps the list of open tabs and the selected one, and carries out edits, language detection and
 * file access on them. A change is generally made on a copy of the tab, put back by index and
 * announced by a signal; then a delayed save is scheduled. Scratch tabs are also queued for cloud
 * sync when created, edited or closed, while file tabs carry marks of their file's text and bytes.
 * Indexes and pointers into the list hold only until it changes, so code that waits for an alert,
 * a panel or a detection looks the tab up again by id.
 */
#include "model/TabStore.h"

#include "model/CloudSyncService.h"
#include "model/KVSMigration.h"
#include "model/LanguageDetection.h"
#include "model/SessionFile.h"
#include "model/SessionWriter.h"
#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Strings.h"
#include "platform/core/UnicodeText.h"
#include "platform/desktop/Alerts.h"
#include "platform/files/AppPaths.h"
#include "platform/files/FileBookmark.h"
#include "platform/files/ScopedFileAccess.h"
#include "platform/files/TextFile.h"
#include "platform/preferences/KeyValueCloudStore.h"
#include "platform/preferences/UserDefaults.h"
#include "platform/scheduling/Clock.h"
#include "platform/scheduling/SerialQueue.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>

namespace quillet {

namespace {

const QString kPlain = QStringLiteral("plain");

// Covers the tab, the line breaks from LF to CR, NEL, the line and paragraph separators, and every
// Unicode space, the no-break space included.
bool isNameTrimmed(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\t' || (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029
           || c.category() == QChar::Separator_Space;
}

// A scratch tab is named after its first line, trimmed and cut to 30 characters.
// The first line of a text, read a stretch at a time, without building the whole text.
QString firstLine(const TabText &text)
{
    constexpr qsizetype kPieceLength = 4096;
    QString line;
    for (qsizetype start = 0; start < text.size(); start += kPieceLength) {
        const QString piece = text.mid(start, kPieceLength);
        // Either CR or LF ends the line, so a CRLF pair stops at its CR even when the LF falls
        // into the next piece.
        const auto lineBreak = std::find_if(piece.begin(), piece.end(), [](QChar c) { return c == u'\n' || c == u'\r'; });
        line += QStringView(piece).first(lineBreak - piece.begin());
        if (lineBreak != piece.end())
            break;
    }
    return line;
}

// Whether replacing part of the text leaves it canonically equivalent, reading only the text
// around the change: the answer depends on it only as far as the nearest unit on either side
// that starts a decomposition afresh (any below U+0300). With one of each inside a window of the
// text, the window answers for the whole of it.
bool replacementKeepsEquivalence(const TabText &text, const TextChange &change)
{
    const qsizetype size = text.size();
    const qsizetype end = change.position + change.removed;
    const auto fresh = [](QChar c) { return c.unicode() < 0x300; };
    // With 64 units on each side, a change of 3 units at 500 in a text of 1000 reads 436 to 567.
    // Reach doubles until both sides have an anchor or touch the ends of the text, so the loop
    // always ends.
    for (qsizetype reach = 64;; reach *= 2) {
        const qsizetype begin = std::max<qsizetype>(0, change.position - reach);
        const qsizetype stop = std::min(size, end + reach);
        const QString window = text.mid(begin, stop - begin);
        const QStringView units(window);
        // The test for the text's start must come first: for a change at position 0 the searched
        // range would begin behind its own end.
        const bool before = begin == 0 || std::any_of(units.begin() + 1, units.begin() + (change.position - begin), fresh);
        const bool after = stop == size || std::any_of(units.begin() + (end - begin), units.end(), fresh);
        if (before && after)
            return UnicodeText::replacementKeepsEquivalence(window, change.position - begin, change.removed, change.inserted);
    }
}

// Uses the first line only: if that is blank, the tab is untitled even when later lines hold text.
// Trimming comes before the cut, so leading spaces do not use up the length.
QString scratchTabName(const TabText &text)
{
    const QString first = firstLine(text);
    QStringView line(first);
    // A byte-order mark marks the encoding; it is no part of the text.
    if (line.startsWith(QChar(0xFEFF)))
        line = line.sliced(1);
    while (!line.isEmpty() && isNameTrimmed(line.front()))
        line = line.sliced(1);
    while (!line.isEmpty() && isNameTrimmed(line.back()))
        line.chop(1);
    if (line.isEmpty())
        return Strings::text("tab.untitled");
    return UnicodeText::leftGraphemes(line, TabStore::kMaxScratchNameLength).toString();
}

} // namespace

// Members are initialised in the order of their declaration, and the cache and session paths are
// built from m_paths, so the class must declare m_paths before them. Without a cache directory the
// store of detected languages gets an empty path.
TabStore::TabStore(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_paths(dependencies.paths)
    , m_clock(dependencies.clock)
    , m_defaults(dependencies.defaults)
    , m_notifications(dependencies.notifications)
    , m_cloudSync(dependencies.cloudSync)
    , m_languageDetection(dependencies.languageDetection)
    , m_alerts(dependencies.alerts)
    , m_keyValueStore(dependencies.keyValueStore)
    , m_fileAccess(dependencies.fileAccess)
    , m_saveDebounce(dependencies.scheduler, kSaveDelay, kSaveMaxWait)
    , m_detectDebounce(dependencies.scheduler, kDetectionDelay)
    , m_detectedLanguages(m_paths.cacheDirectory().isEmpty()
                              ? QString()
                              : QDir(m_paths.cacheDirectory()).filePath(QStringLiteral("detected-languages.json")),
                          m_languageDetection.revision(), dependencies.scheduler, dependencies.saveQueue)
    , m_sessionPath(QDir(m_paths.applicationSupportDirectory()).filePath(QStringLiteral("session.json")))
    , m_sessionWriter(new SessionWriter(m_sessionPath, dependencies.saveQueue, this))
{
    connect(m_sessionWriter, &SessionWriter::finished, this, &TabStore::sessionWriteFinished);
    // Asked before the migration and the restore, so that nothing these do can change the answer.
    const bool sessionExisted = QFileInfo::exists(m_sessionPath);
    migrateLegacySession();
    restoreSession();

    // The migration may call back after the store is gone; the guarded pointer is then null and
    // the import reports false.
    QPointer<TabStore> store(this);
    m_kvsMigration = new KVSMigration(
        kTabsMigratedFlag.toString(), m_keyValueStore,
        [store](KeyValueCloudStore &keyValueStore) { return store && store->importFromKeyValueStore(keyValueStore); },
        m_defaults, m_notifications, this);

    // Comes last, so that tabs already restored or imported count. A known session without tabs
    // gets a blank one, a first run the welcome text.
    if (m_tabs.isEmpty()) {
        if (sessionExisted)
            addNewTab();
        else
            addWelcomeTab();
    }
}

// Defined here, where the included headers make the member types complete.
TabStore::~TabStore() = default;

TabStore &TabStore::shared()
{
    // Created on first use and never deleted, so no destructor runs at exit. The thread check is
    // part of the initialiser and therefore runs on the first call only.
    static TabStore *store = [] {
        requireMainThread("TabStore::shared");
        return new TabStore({AppPaths::standard(), Scheduler::main(), Clock::system(), UserDefaults::standard(),
                             NotificationCenter::defaultCenter(), CloudSyncService::shared(), LanguageDetection::shared(),
                             Alerts::shared(), KeyValueCloudStore::defaultStore(), ScopedFileAccess::shared(),
                             &saveQueue()});
    }();
    return *store;
}

Timestamp TabStore::now() const
{
    return m_clock.now();
}

// MARK: published state

void TabStore::setTabs(const QList<TabData> &tabs)
{
    // An equal list is dropped without a signal, so setting the same tabs again does not disturb
    // listeners.
    if (tabs == m_tabs)
        return;
    m_tabs = tabs;
    Q_EMIT tabsChanged();
}

// Points into the list, so it must not be kept across a change of the tabs. Null for an unknown
// id.
const TabData *TabStore::tab(const QUuid &id) const
{
    const qsizetype index = indexOfTab(id);
    return index < 0 ? nullptr : &m_tabs.at(index);
}

qsizetype TabStore::indexOfTab(const QUuid &id) const
{
    const auto it = std::find_if(m_tabs.cbegin(), m_tabs.cend(), [&id](const TabData &tab) { return tab.id == id; });
    return it == m_tabs.cend() ? -1 : it - m_tabs.cbegin();
}

void TabStore::setSelectedTabID(const std::optional<QUuid> &id)
{
    // Selecting the same tab again sends no signal. The id is not checked against the list.
    if (id == m_selectedTabID)
        return;
    m_selectedTabID = id;
    Q_EMIT selectedTabIDChanged();
}

void TabStore::setLastICloudSync(const std::optional<Timestamp> &date)
{
    if (date == m_lastICloudSync)
        return;
    m_lastICloudSync = date;
    Q_EMIT lastICloudSyncChanged();
}

qint64 TabStore::cursorPosition(const QUuid &id) const
{
    // A position in the map is preferred to the one in the tab record; an unknown tab gives 0.
    if (const auto it = m_cursorPositions.constFind(id); it != m_cursorPositions.cend())
        return *it;
    const TabData *record = tab(id);
    return record ? record->cursorPosition : 0;
}

void TabStore::setOnLanguageDetected(std::function<void(const QUuid &, const QString &)> callback)
{
    m_onLanguageDetected = std::move(callback);
}

void TabStore::appendAndSelect(const TabData &tab)
{
    // The tab joins the list before it is selected, so listeners to the selection can already find
    // it.
    m_tabs.append(tab);
    Q_EMIT tabsChanged();
    setSelectedTabID(tab.id);
}

// The index must be valid. The signal is sent even if the new tab equals the old one.
void TabStore::replaceTab(qsizetype index, const TabData &tab)
{
    m_tabs[index] = tab;
    Q_EMIT tabsChanged();
}

// MARK: tabs

void TabStore::addNewTab()
{
    TabData tab;
    tab.id = QUuid::createUuid();
    tab.name = Strings::text("tab.untitled");
    tab.language = kPlain;
    tab.lastModified = now();
    appendAndSelect(tab);
    m_cloudSync.queueRecordSave(tab.id);
    scheduleSave();
}

// Unlike addNewTab(), queues no record for sync; the first edit does that, as for any scratch tab.
void TabStore::addWelcomeTab()
{
    TabData tab;
    tab.id = QUuid::createUuid();
    tab.name = Strings::text("welcome.tab_name");
    tab.content = Strings::text("welcome.content");
    tab.language = QStringLiteral("markdown");
    tab.lastModified = now();
    appendAndSelect(tab);
    scheduleSave();
}

void TabStore::closeTab(const QUuid &id)
{
    const qsizetype index = indexOfTab(id);
    if (index < 0)
        return;
    // A copy, because the address and the kind of the tab are still needed while its entry is
    // being taken down.
    const TabData closed = m_tabs.at(index);
    // remove() tells whether access was held for this tab, so it is given up once and only if it
    // had been taken.
    if (m_scopedAccessTabIDs.remove(id) && closed.fileURL)
        m_fileAccess.stopAccessing(*closed.fileURL);
    if (closed.isScratchTab())
        m_cloudSync.queueRecordDeletion(id);
    m_detectedLanguages.forget(id);
    m_tabs.removeAt(index);
    m_lineEndings.remove(id);
    m_fileTextMarks.remove(id);
    m_filesOnDisk.remove(id);
    Q_EMIT tabsChanged();

    // The neighbour that moves into the gap is selected, or the new last tab. Closing index 2 of 3
    // leaves 2 tabs, so min(2, 1) selects index 1. Closing the last remaining tab opens a blank
    // one.
    if (m_selectedTabID == id) {
        if (m_tabs.isEmpty())
            addNewTab();
        else
            setSelectedTabID(m_tabs.at(std::min(index, m_tabs.size() - 1)).id);
    }
    scheduleSave();
}

// Canonically equal text is no edit: a U+00E9 that comes back as U+0065 U+0301 changes neither the
// date nor the dirty flag. The test for a shared buffer comes first because it spares comparing
// the whole text.
void TabStore::updateContent(const QUuid &id, const TabText &text)
{
    const qsizetype index = indexOfTab(id);
    if (index < 0 || m_tabs.at(index).content.isSharedWith(text)
        || UnicodeText::canonicallyEqual(m_tabs.at(index).content, text))
        return;
    takeEditedContent(index, text);
}

// Expects the editor's text as it was before the change, together with the change, and returns the
// changed text on every path. The editor should go on with the returned text, which after a real
// edit is the one the store holds too.
TabText TabStore::applyContentChange(const QUuid &id, TabText &&text, const TextChange &change)
{
    const qsizetype index = indexOfTab(id);
    // Also false for an unknown tab; the change is then still applied and returned, and
    // updateContent() ignores it.
    const bool sameBuffer = index >= 0 && m_tabs.at(index).content.isSharedWith(text);
    if (!sameBuffer) {
        // The editor's text went its own way (see below): compare the whole of it once more.
        text.apply(change);
        updateContent(id, text);
        return std::move(text);
    }
    if (replacementKeepsEquivalence(text, change)) {
        // Not an edit. The store keeps its text, so the editor's changed one is a copy.
        text.apply(change);
        return std::move(text);
    }
    // The editor's is now the only reference, so the change is made in place.
    m_tabs[index].content = TabText();
    text.apply(change);
    takeEditedContent(index, text);
    return std::move(text);
}

// The common end of both edit paths; the caller has already established that the text really
// changed.
void TabStore::takeEditedContent(qsizetype index, const TabText &text)
{
    TabData tab = m_tabs.at(index);
    tab.content = text;
    // A file tab is measured against its file's text, so undoing back to the saved text makes it
    // clean again. A scratch tab has no file and is dirty as soon as it holds text.
    tab.isDirty = tab.isFileTab() ? !isFileText(tab.id, text) : !text.isEmpty();
    tab.lastModified = now();
    if (tab.isScratchTab())
        tab.name = scratchTabName(text);
    replaceTab(index, tab);

    if (!tab.languageLocked)
        scheduleDetection(tab);
    // Only scratch tabs go to the sync; the text of a file tab is not queued.
    if (tab.isScratchTab())
        m_cloudSync.queueRecordSave(tab.id);
    scheduleSave();
}

void TabStore::setLanguage(const QUuid &id, const QString &language)
{
    const qsizetype index = indexOfTab(id);
    if (index < 0)
        return;
    TabData tab = m_tabs.at(index);
    tab.language = language;
    // The lock makes the choice last: requestDetection() and applyDetectedLanguage() both leave a
    // locked tab alone.
    tab.languageLocked = true;
    tab.lastModified = now();
    replaceTab(index, tab);
    if (tab.isScratchTab())
        m_cloudSync.queueRecordSave(id);
    scheduleSave();
}

// The present language stays until a detection answers.
void TabStore::unlockLanguage(const QUuid &id)
{
    const qsizetype index = indexOfTab(id);
    if (index < 0)
        return;
    TabData tab = m_tabs.at(index);
    tab.languageLocked = false;
    tab.lastModified = now();
    replaceTab(index, tab);
    scheduleDetection(tab);
    scheduleSave();
}

// MARK: language detection

void TabStore::scheduleDetection(const TabData &tab)
{
    // One pending detection for the whole store: an edit of another tab replaces it. It holds the
    // tab's id only: a copy of the text would make the next keystroke copy it all.
    m_detectDebounce.schedule([this, id = tab.id] {
        // The tab may have closed during the delay, so it is looked up again. The parameter hides
        // the method of the same name, hence the explicit this.
        if (const TabData *current = this->tab(id))
            requestDetection(*current);
    });
}

void TabStore::requestDetection(const TabData &tab)
{
    const qsizetype index = indexOfTab(tab.id);
    // Tested again here because a language may have been chosen while the detection was waiting.
    if (index < 0 || m_tabs.at(index).languageLocked)
        return;
    // The callback keeps a copy of the tab as it was when asked, against which
    // applyDetectedLanguage() compares the current one.
    m_languageDetection.detectAsync(tab.content, tab.name, tab.fileURL, this,
                                    [this, tab](const LanguageDetection::Result &detected) {
                                        applyDetectedLanguage(tab, detected);
                                    });
}

void TabStore::applyDetectedLanguage(const TabData &detectedTab, const LanguageDetection::Result &detected)
{
    const qsizetype index = indexOfTab(detectedTab.id);
    if (index < 0)
        return;
    TabData tab = m_tabs.at(index);
    // The answer is for the text as it was when asked. A tab edited, renamed or locked since
    // keeps its language; an edit has scheduled a detection of its own.
    if (tab.languageLocked || !sameTextAndFile(tab, detectedTab))
        return;
    // The answer itself is remembered, before the rule below decides whether the tab takes it.
    m_detectedLanguages.remember(tab, detected);
    const QString language = languageAfterDetection(tab.language, detected);
    // The name is the first line of the user's text.
    qCInfo(lcUserText, "[AutoDetect] RESULT: '%s' -> '%s' (confidence=%d, name=%s)", qUtf8Printable(tab.language),
           qUtf8Printable(language), detected.confidence, qUtf8Printable(tab.name));
    setDetectedLanguage(index, language);
}

// For a tab in "python", "swift" with confidence 3 gives "swift"; with confidence 0 the tab stays
// "python", but "plain" with confidence 0 makes it plain.
QString TabStore::languageAfterDetection(const QString &language, const LanguageDetection::Result &detected)
{
    if (detected.confidence > 0)
        return detected.language;
    // An unsure answer only ever makes a tab plain.
    if (language != kPlain && detected.language == kPlain)
        return kPlain;
    return language;
}

// An opened file is locked from the start, so requestDetection() would refuse it. This path takes
// the answer whatever its confidence and leaves the lock set.
void TabStore::detectOpenedFileLanguage(const TabData &opened)
{
    m_languageDetection.detectAsync(
        opened.content, opened.name, opened.fileURL, this, [this, opened](const LanguageDetection::Result &detected) {
            const qsizetype index = indexOfTab(opened.id);
            // Not once the file's text was edited or reloaded, or a language was chosen for it.
            if (index >= 0 && sameTextAndFile(m_tabs.at(index), opened) && m_tabs.at(index).language == opened.language)
                setDetectedLanguage(index, detected.language);
        });
}

// Does not compare language or lock; callers that care test those themselves.
bool TabStore::sameTextAndFile(const TabData &tab, const TabData &other)
{
    return tab.content == other.content && tab.name == other.name && tab.fileURL == other.fileURL;
}

// Leaves the lock and the modification date alone, and does nothing when the language stays the
// same.
void TabStore::setDetectedLanguage(qsizetype index, const QString &language)
{
    TabData tab = m_tabs.at(index);
    if (UnicodeText::canonicallyEqual(tab.language, language))
        return;
    tab.language = language;
    replaceTab(index, tab);
    // Calling an empty std::function throws, so it is tested first. The callback comes after the
    // replacement and finds the new language in the store.
    if (m_onLanguageDetected)
        m_onLanguageDetected(tab.id, tab.language);
}

// MARK: files

bool TabStore::writeText(const TabData &tab, const QString &path, FileFingerprint *written)
{
    QString error;
    // The fingerprint has to be taken from these exact bytes, after line endings and encoding,
    // since they are what the file will hold. It is set only when the write succeeds.
    const QByteArray bytes = LineEndings::apply(tab.content, lineEndingStyle(tab.id)).toUtf8();
    if (TextFile::writeBytes(path, bytes, &error)) {
        *written = FileFingerprint::of(bytes);
        return true;
    }
    qCWarning(lcDiagnostics, "Failed to save file: %s", qUtf8Printable(error));
    showFileSaveError(error, tab.name);
    return false;
}

bool TabStore::saveFile(const QUuid &id)
{
    const TabData *record = tab(id);
    if (!record)
        return false;
    if (!record->fileURL)
        return saveFileAs(id);
    // Receives a copy because the record points into the list, which can change while an alert is
    // open.
    switch (confirmWritingOver(TabData(*record))) {
    case WriteOver::Write:
        break;
    case WriteOver::SaveAs:
        return saveFileAs(id);
    case WriteOver::Cancel:
        return false;
    }
    // An alert may have run an event loop: the tab may have changed or closed meanwhile.
    const qsizetype index = indexOfTab(id);
    if (index < 0 || !m_tabs.at(index).fileURL)
        return false;
    // Taken after the question, so edits made while the alert was open are saved as well.
    TabData tab = m_tabs.at(index);
    FileFingerprint written;
    if (!writeText(tab, tab.fileURL->toLocalFile(), &written))
        return false;
    tab.isDirty = false;
    // Both marks are updated before the signal, so listeners already see the tab in step with its
    // file. A failed write returns earlier and leaves marks and dirty flag as they were.
    m_fileTextMarks.insert(id, FileTextMark::of(tab.content.toString()));
    m_filesOnDisk.insert(id, written);
    replaceTab(index, tab);
    scheduleSave();
    return true;
}

bool TabStore::saveFileAs(const QUuid &id)
{
    const TabData *record = tab(id);
    if (!record)
        return false;
    Alerts::SavePanel panel;
    // If the language's extension is "py", a tab "notes" is proposed as "notes.py", while a name
    // already recognised as that language stays unchanged.
    panel.nameFieldValue = record->name;
    // A scratch tab is named after its first line: the name proposed for its file ends in the
    // extension of its language, as files of that language do.
    if (const auto extension = LanguageDetection::extensionForLanguage(record->language);
        record->isScratchTab() && extension && LanguageDetection::languageForFileName(record->name) != record->language)
        panel.nameFieldValue += u'.' + *extension;
    panel.canCreateDirectories = true;
    const std::optional<QString> path = m_alerts.runSavePanel(panel);
    // The panel ran an event loop: the tab may have changed or closed meanwhile.
    const qsizetype index = indexOfTab(id);
    // Covers a cancelled panel, an empty path and a tab closed in the meantime.
    if (!path || path->isEmpty() || index < 0)
        return false;
    TabData tab = m_tabs.at(index);
    FileFingerprint written;
    if (!writeText(tab, *path, &written))
        return false;
    // From here on the tab is a file tab: it takes the file's name, and later edits neither rename
    // it nor queue it for sync.
    tab.fileURL = QUrl::fromLocalFile(*path);
    tab.name = tab.fileURL->fileName();
    tab.isDirty = false;
    m_fileTextMarks.insert(id, FileTextMark::of(tab.content.toString()));
    m_filesOnDisk.insert(id, written);
    tab.bookmark = FileBookmark::create(*path);
    // A recognised file name overrides the earlier language and locks it; otherwise both stay as
    // they were.
    if (const auto language = LanguageDetection::languageForFileName(tab.name)) {
        tab.language = *language;
        tab.languageLocked = true;
    }
    replaceTab(index, tab);
    scheduleSave();
    return true;
}

void TabStore::openFile(const QUrl &url, QString *error)
{
    // A file that is already open is selected, not read again, so its unsaved edits survive.
    if (const auto it = std::find_if(m_tabs.cbegin(), m_tabs.cend(), [&url](const TabData &tab) { return tab.fileURL == url; });
        it != m_tabs.cend()) {
        setSelectedTabID(it->id);
        return;
    }
    QString reason;
    std::optional<QString> text;
    FileFingerprint onDisk;
    if (url.isLocalFile())
        text = TextFile::read(url.toLocalFile(), &reason, &onDisk);
    else
        reason = Strings::format("file_error.not_local", url.toDisplayString());
    // Failure is the missing optional, not an empty string. The reason is logged and, if the
    // caller gave a string for it, handed back.
    if (!text) {
        qCWarning(lcDiagnostics, "Failed to open file: %s", qUtf8Printable(reason));
        if (error)
            *error = reason;
        return;
    }

    TabData tab;
    tab.id = QUuid::createUuid();
    tab.name = url.fileName();
    tab.content = *text;
    // A file without a known extension shows as plain text until its text has been detected.
    const auto known = LanguageDetection::languageForFileName(tab.name);
    tab.language = known.value_or(kPlain);
    tab.fileURL = url;
    tab.bookmark = FileBookmark::create(url.toLocalFile());
    // Locked even without a known extension, so later edits do not start a detection; the one for
    // an unknown extension is asked for below.
    tab.languageLocked = true;
    tab.lastModified = now();
    // These records must exist before the tab is announced, since saving and the dirty test look
    // them up by its id.
    m_lineEndings.insert(tab.id, LineEndings::detect(tab.content.toString()));
    m_fileTextMarks.insert(tab.id, FileTextMark::of(tab.content.toString()));
    m_filesOnDisk.insert(tab.id, onDisk);
    appendAndSelect(tab);
    // Follows the insertion because the answer is matched to the tab by its id in the list.
    if (!known)
        detectOpenedFileLanguage(tab);
    scheduleSave();
}

// Replaces the text without asking, so unsaved edits are lost; asking is up to the caller. A
// failed read changes nothing, and name and language are kept in either case.
bool TabStore::reloadFromDisk(const QUuid &id)
{
    const qsizetype index = indexOfTab(id);
    if (index < 0 || !m_tabs.at(index).fileURL)
        return false;
    TabData tab = m_tabs.at(index);
    QString error;
    FileFingerprint onDisk;
    const std::optional<QString> text = TextFile::read(tab.fileURL->toLocalFile(), &error, &onDisk);
    if (!text) {
        qCWarning(lcDiagnostics, "Failed to reload file from disk: %s", qUtf8Printable(error));
        return false;
    }
    tab.content = *text;
    tab.isDirty = false;
    // The file may have come back with other line endings, so the style for the next save is
    // detected anew.
    m_lineEndings.insert(id, LineEndings::detect(tab.content.toString()));
    m_fileTextMarks.insert(id, FileTextMark::of(tab.content.toString()));
    m_filesOnDisk.insert(id, onDisk);
    replaceTab(index, tab);
    scheduleSave();
    return true;
}

// Length and hash stand in for a second copy of the file's text. The seed has to be the same for
// each mark, or equal texts would hash differently.
TabStore::FileTextMark TabStore::FileTextMark::of(QStringView text)
{
    return {text.size(), qHash(text, size_t(0x51ed270b))};
}

// Without a mark the answer is no, so an edited file tab then counts as dirty.
bool TabStore::isFileText(const QUuid &id, const TabText &text) const
{
    const auto mark = m_fileTextMarks.constFind(id);
    // The length first: most edits change it, and then no hash of a long text is needed.
    return mark != m_fileTextMarks.cend() && mark->size == text.size() && *mark == FileTextMark::of(text.toString());
}

// The alert is modal and may run an event loop, so callers must not rely on earlier indexes or
// pointers afterwards; writeText() returns false right after it.
void TabStore::showFileSaveError(const QString &error, const QString &tabName)
{
    Alerts::Alert alert;
    alert.style = Alerts::Style::Critical;
    alert.messageText = Strings::format("alert.file_save.title", tabName);
    alert.informativeText = error;
    m_alerts.runModal(alert);
}

} // namespace quillet

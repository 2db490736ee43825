// The tab store's session file: saving (debounced, on its own queue, the quit's write last),
// restoring at launch, and keeping a session that could not be read.
#include "model/TabStore.h"

#include "model/LanguageDetection.h"
#include "model/SessionFile.h"
#include "model/SessionWriter.h"
#include "platform/core/Log.h"
#include "platform/core/Strings.h"
#include "platform/files/DataFile.h"
#include "platform/files/FileBookmark.h"
#include "platform/files/ScopedFileAccess.h"
#include "platform/files/TextFile.h"
#include "platform/scheduling/SerialQueue.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSet>

namespace quillet {

void TabStore::scheduleSave()
{
    QPointer<TabStore> store(this);
    m_saveDebounce.schedule([store] {
        if (store && store->keepUnrestoredSessionBeforeWriting())
            store->m_sessionWriter->writeLater(store->sessionSnapshot());
    });
}

void TabStore::saveSession()
{
    m_detectedLanguages.writeNow();
    // Everything a pending save would write is written now.
    m_saveDebounce.cancel();
    if (!keepUnrestoredSessionBeforeWriting())
        return;
    QString error;
    const bool ok = m_sessionWriter->writeNow(sessionSnapshot(), &error);
    sessionWriteFinished(ok, error);
}

void TabStore::waitForSessionWrites()
{
    m_sessionWriter->waitForIdle();
}

bool TabStore::keepUnrestoredSessionBeforeWriting()
{
    // Nothing is left to keep once the file is gone.
    if (m_keepUnrestoredSession && !DataFile::isMissing(m_sessionPath)) {
        QString error;
        if (!m_keepUnrestoredSession(&error)) {
            qCWarning(lcDiagnostics, "Failed to save session: no copy of the unrestored file: %s", qUtf8Printable(error));
            setSessionWriteError(Strings::format("session_error.not_kept", QDir::toNativeSeparators(m_sessionPath),
                                                 QDir::toNativeSeparators(SessionFile(m_sessionPath).backupPath()), error));
            return false;
        }
    }
    m_keepUnrestoredSession = nullptr;
    return true;
}

SessionData TabStore::sessionSnapshot()
{
    if (m_onWillSaveSession)
        m_onWillSaveSession();
    // Copies share the texts with the store, so the snapshot costs no copy of the text, and typing
    // on while it is written copies none either.
    SessionData session;
    session.tabs = m_tabs;
    for (TabData &tab : session.tabs) {
        if (const auto it = m_cursorPositions.constFind(tab.id); it != m_cursorPositions.cend())
            tab.cursorPosition = *it;
        const auto onDisk = m_filesOnDisk.constFind(tab.id);
        tab.fileFingerprint = tab.isFileTab() && onDisk != m_filesOnDisk.cend() ? std::optional(onDisk->toBytes()) : std::nullopt;
    }
    session.selectedTabID = m_selectedTabID;
    session.layout = m_currentLayout;
    return session;
}

void TabStore::sessionWriteFinished(bool ok, const QString &error)
{
    if (ok) {
        setSessionWriteError(QString());
        return;
    }
    qCWarning(lcDiagnostics, "Failed to save session: %s", qUtf8Printable(error));
    setSessionWriteError(Strings::format("session_error.write", QDir::toNativeSeparators(m_sessionPath), error));
}

void TabStore::setSessionWriteError(const QString &error)
{
    if (error == m_sessionWriteError)
        return;
    m_sessionWriteError = error;
    Q_EMIT sessionWriteErrorChanged();
}

SerialQueue &TabStore::saveQueue()
{
    static SerialQueue *queue = new SerialQueue(QStringLiteral("Quillet.SessionSave"));
    return *queue;
}

void TabStore::restoreSession()
{
    const SessionFile file(m_sessionPath);
    const SessionFile::Contents contents = file.read();
    // Missing is a first launch.
    if (contents.status == SessionFile::Status::Missing)
        return;
    if (contents.status == SessionFile::Status::Unreadable) {
        // What is there (a file of another user, a folder, a link to a device or to something
        // far larger than a session) would be replaced by the first save, so it is moved aside
        // as it is, where the user can get at it: nothing of it is read or copied.
        qCWarning(lcDiagnostics, "[TabStore] restoreSession: cannot read session.json: %s", qUtf8Printable(contents.error));
        keepUnrestoredSession([file](QString *error) { return file.setAside(error); }, contents.error);
        return;
    }
    if (contents.status == SessionFile::Status::Undecodable) {
        qCWarning(lcDiagnostics, "[TabStore] restoreSession: decode failed, backed up session.json");
        qCWarning(lcDiagnostics, "[TabStore] %s", qUtf8Printable(contents.error));
        keepUnrestoredSession([file, bytes = contents.bytes](QString *error) { return file.backUp(bytes, error); },
                              contents.error);
        return;
    }

    const SessionData &session = *contents.session;
    m_tabs = session.tabs;
    giveRepeatedIDsNewOnes();
    if (session.selectedTabID)
        setSelectedTabID(session.selectedTabID);
    else
        setSelectedTabID(m_tabs.isEmpty() ? std::nullopt : std::optional<QUuid>(m_tabs.constFirst().id));
    m_savedLayout = session.layout;
    rebindFiles();
    for (const TabData &tab : std::as_const(m_tabs)) {
        if (tab.isFileTab())
            m_lineEndings.insert(tab.id, restoredLineEndings(tab));
    }
    compareWithFilesOnDisk(QFileInfo(m_sessionPath).lastModified());
    // After the files' new texts are in, so that their languages are those of the new texts.
    redetectLanguages();
    Q_EMIT tabsChanged();
}

void TabStore::keepUnrestoredSession(std::function<bool(QString *)> keep, const QString &readError)
{
    const SessionFile file(m_sessionPath);
    const QString path = QDir::toNativeSeparators(file.path());
    const QString backupPath = QDir::toNativeSeparators(file.backupPath());
    QString keepError;
    if (keep(&keepError)) {
        m_restoreProblem = Strings::format("session_error.read", path, readError, backupPath);
        return;
    }
    qCWarning(lcDiagnostics, "[TabStore] cannot keep a copy of session.json: %s", qUtf8Printable(keepError));
    m_restoreProblem = Strings::format("session_error.read_not_kept", path, readError, backupPath, keepError);
    m_keepUnrestoredSession = std::move(keep);
}

void TabStore::giveRepeatedIDsNewOnes()
{
    // A hand-merged or imported session may hold two tabs with one id; the editor would then
    // give both one text. The first keeps the id, so the layout and the selection find it.
    QSet<QUuid> seen;
    for (TabData &tab : m_tabs) {
        if (seen.contains(tab.id)) {
            const QUuid repeated = tab.id;
            tab.id = QUuid::createUuid();
            qCWarning(lcDiagnostics, "[TabStore] restoreSession: tab id %s repeated, the later tab gets %s",
                      qUtf8Printable(repeated.toString(QUuid::WithoutBraces)),
                      qUtf8Printable(tab.id.toString(QUuid::WithoutBraces)));
        }
        seen.insert(tab.id);
    }
}

void TabStore::compareWithFilesOnDisk(const QDateTime &sessionWritten)
{
    bool reloaded = false;
    for (TabData &tab : m_tabs) {
        if (!tab.fileURL)
            continue;
        // What the file held as far as the tab knew when the session was written: a later save
        // writes over that without asking.
        const std::optional<FileFingerprint> known =
            tab.fileFingerprint ? FileFingerprint::fromBytes(*std::exchange(tab.fileFingerprint, std::nullopt)) : std::nullopt;
        if (known)
            m_filesOnDisk.insert(tab.id, *known);
        const QString path = tab.fileURL->toLocalFile();
        FileFingerprint fingerprint;
        const std::optional<QString> onDisk = TextFile::read(path, nullptr, &fingerprint);
        if (!onDisk) {
            // A file that is there but no longer text the tab can hold: the tab keeps its text,
            // and the editor tells the user.
            if (QFileInfo::exists(path))
                m_tabsChangedOnDisk.append(tab.id);
            continue;
        }
        if (holdsFileText(tab, *onDisk)) {
            // The same text, perhaps with line breaks that a save writes in the file's style.
            m_fileTextMarks.insert(tab.id, FileTextMark::of(tab.content.toString()));
            m_filesOnDisk.insert(tab.id, fingerprint);
            continue;
        }
        m_fileTextMarks.insert(tab.id, FileTextMark::of(*onDisk));
        if (!tab.isDirty) {
            // Nothing of the user's is lost: the tab held the file's old text unchanged.
            m_filesOnDisk.insert(tab.id, fingerprint);
            tab.content = *onDisk;
            m_lineEndings.insert(tab.id, LineEndings::detect(tab.content.toString()));
            reloaded = true;
        } else if (known ? *known != fingerprint : !sessionWritten.isValid() || QFileInfo(path).lastModified() > sessionWritten) {
            // A dirty tab always differs from its file; only a file that no longer holds what
            // the tab knew of it has changed behind the user's back. A session of an older
            // version knows nothing of the file: one written after the session last was has.
            m_tabsChangedOnDisk.append(tab.id);
        } else if (!known) {
            // That older version saw the file as it is.
            m_filesOnDisk.insert(tab.id, fingerprint);
        }
    }
    if (reloaded)
        scheduleSave();
}

bool TabStore::holdsFileText(const TabData &tab, const QString &onDisk) const
{
    return onDisk == tab.content || onDisk == LineEndings::apply(tab.content, lineEndingStyle(tab.id));
}

LineEndings::Style TabStore::restoredLineEndings(const TabData &tab)
{
    const LineEndings::Style style = LineEndings::detect(tab.content.toString());
    if (style != LineEndings::Style::Mixed)
        return style;
    // Unsaved edits may have put line feeds into a CR LF file: the file itself knows its style.
    if (const auto text = TextFile::read(tab.fileURL->toLocalFile()))
        return LineEndings::detect(*text);
    return style;
}

void TabStore::rebindFiles()
{
    for (TabData &tab : m_tabs) {
        if (!tab.bookmark)
            continue;
        const auto resolved = FileBookmark::resolve(*tab.bookmark);
        if (!resolved)
            continue;
        const QUrl url = QUrl::fromLocalFile(resolved->path);
        if (m_fileAccess.startAccessing(url))
            m_scopedAccessTabIDs.insert(tab.id);
        tab.fileURL = url;
        if (resolved->isStale)
            tab.bookmark = FileBookmark::create(resolved->path);
    }
}

void TabStore::redetectLanguages()
{
    // A tab whose text, name and file are as they were when the detector last answered for it
    // takes that answer again. The others are asked for at once, and their answers come in
    // while the window is already up.
    QSet<QUuid> unlocked;
    QList<TabData> asked;
    for (TabData &tab : m_tabs) {
        if (tab.languageLocked)
            continue;
        unlocked.insert(tab.id);
        if (const auto answer = m_detectedLanguages.answer(tab))
            tab.language = languageAfterDetection(tab.language, *answer);
        else
            asked.append(tab);
    }
    m_detectedLanguages.retainOnly(unlocked);
    for (const TabData &tab : std::as_const(asked))
        requestDetection(tab);
}

} // namespace quillet

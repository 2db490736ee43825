#include "clipboard/store/ClipboardStore.h"

#include "platform/core/Log.h"
#include "platform/core/Strings.h"
#include "platform/files/AtomicFile.h"
#include "platform/scheduling/SerialQueue.h"

#include <QDir>
#include <QPointer>

// Saving the history: a second after the last change, on the save queue, never over a history
// that could not be read; the outcome is told on the main thread.

namespace quillet {

void ClipboardStore::scheduleSave()
{
    QPointer<ClipboardStore> store(this);
    m_saveDebounce.schedule([store] {
        if (store)
            store->saveInBackground();
    });
}

namespace {

bool writeHistory(const QString &path, const QList<ClipboardEntry> &entries, QString *error)
{
    return AtomicFile::write(path, ClipboardEntry::encodeList(entries), AtomicFile::Mode::Private, error);
}

} // namespace

bool ClipboardStore::maySave() const
{
    // A history that could not be loaded is not replaced by an empty one, nor by anything
    // while it cannot be read to keep a copy of it.
    return !m_fileUnprotected && !(m_loadFailed && m_entries.isEmpty());
}

void ClipboardStore::saveInBackground()
{
    if (!m_saveQueue) {
        saveNow();
        return;
    }
    if (!maySave() || !keepUnloadedHistoryBeforeSaving())
        return;
    const quint64 generation = ++m_saveGeneration;
    // The entries are immutable values shared with the copy, so the queue can encode them. The
    // store waits for the queue before it goes, so the write may tell it the outcome.
    m_saveQueue->async([this, generation, path = m_storagePath, entries = m_entries] {
        QString error;
        const bool ok = writeHistory(path, entries, &error);
        QMetaObject::invokeMethod(
            this, [this, generation, ok, error] { saveFinished(generation, ok, error); }, Qt::QueuedConnection);
    });
}

void ClipboardStore::saveNow()
{
    if (!maySave() || !keepUnloadedHistoryBeforeSaving())
        return;
    const quint64 generation = ++m_saveGeneration;
    QString error;
    bool ok = false;
    if (m_saveQueue)
        m_saveQueue->sync([this, &ok, &error] { ok = writeHistory(m_storagePath, m_entries, &error); });
    else
        ok = writeHistory(m_storagePath, m_entries, &error);
    saveFinished(generation, ok, error);
}

void ClipboardStore::saveFinished(quint64 generation, bool ok, const QString &error)
{
    if (generation < m_toldSaveGeneration)
        return;
    m_toldSaveGeneration = generation;
    if (ok) {
        setSaveError(QString());
        return;
    }
    qCWarning(lcDiagnostics, "Failed to save clipboard history: %s", qUtf8Printable(error));
    setSaveError(Strings::format("clipboard_error.write", QDir::toNativeSeparators(m_storagePath), error));
}

void ClipboardStore::setSaveError(const QString &error)
{
    if (error == m_saveError)
        return;
    m_saveError = error;
    Q_EMIT saveErrorChanged();
}

} // namespace quillet

#include "clipboard/store/ClipboardStore.h"

#include "platform/core/Log.h"
#include "platform/core/Strings.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/DataFile.h"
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

bool writeHistory(const QString &path, const QList<ClipboardEntry> &entries, qint64 maximumSize, QString *error)
{
    const QByteArray bytes = ClipboardEntry::encodeList(entries);
    // The next launch would not read it, and would leave the file as it is from then on.
    if (bytes.size() > maximumSize) {
        *error = Strings::format("data_file.write_too_large", DataFile::sizeText(maximumSize, bytes.size()));
        return false;
    }
    return AtomicFile::write(path, bytes, AtomicFile::Mode::Private, error);
}

} // namespace

bool ClipboardStore::maySave()
{
    // What could not be read at launch is not saved over while it is there; once the user has
    // moved it away, nothing of it can be lost.
    if (m_historyLeftAsIs && !DataFile::isMissing(m_storagePath))
        return false;
    m_historyLeftAsIs = false;
    // A history that could not be loaded is not replaced by an empty one.
    return !(m_loadFailed && m_entries.isEmpty());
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
    m_saveQueue->async([this, generation, path = m_storagePath, entries = m_entries, maximum = m_maximumFileSize] {
        QString error;
        const bool ok = writeHistory(path, entries, maximum, &error);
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
        m_saveQueue->sync(
            [this, &ok, &error] { ok = writeHistory(m_storagePath, m_entries, m_maximumFileSize, &error); });
    else
        ok = writeHistory(m_storagePath, m_entries, m_maximumFileSize, &error);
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

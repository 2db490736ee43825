#pragma once

#include "model/LanguageDetection.h"
#include "model/TabText.h"
#include "platform/scheduling/Debouncer.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace quillet {

class SerialQueue;
struct TabData;

// The detector's last answer for each tab, kept across launches so that a tab whose text, name
// and file are as they were then takes that answer again without the detector running: at every
// launch the detector would otherwise read every unlocked tab once more and find what it found
// the time before.
//
// An answer is kept with a fingerprint of everything it depends on: the detector's revision, the
// tab's name, its file and the part of its text that detection examines. A tab whose fingerprint
// differs is detected again. The file ("detected-languages.json" in the cache folder) is the
// user's only (0600 in a 0700 folder), holds at most kMaxTabs answers and is written a second
// after the last new answer, and at once by writeNow(). A file that cannot be read as written
// here, or that was written for another revision of the detector, is ignored whole.
//
// Main thread only; the file is written on the queue when there is one.
class DetectedLanguageCache final
{
public:
    static constexpr qsizetype kMaxTabs = 4096;
    // A file larger than this was not written here.
    static constexpr qint64 kMaxFileSize = 2 * 1024 * 1024;
    static constexpr Seconds kWriteDelay{1.0};

    // `detectorRevision` names what the detector's answers depend on besides the tab: when empty,
    // nothing is remembered. An empty path keeps the answers for this run only.
    DetectedLanguageCache(QString path, QByteArray detectorRevision, Scheduler &scheduler, SerialQueue *queue);
    DetectedLanguageCache(const DetectedLanguageCache &) = delete;
    DetectedLanguageCache &operator=(const DetectedLanguageCache &) = delete;
    // Writes what is not written yet.
    ~DetectedLanguageCache();

    // The answer last remembered for the tab, when its text, name and file are the same now.
    std::optional<LanguageDetection::Result> answer(const TabData &tab) const;
    // The detector's answer for the tab as it is.
    void remember(const TabData &tab, const LanguageDetection::Result &answer);
    void forget(const QUuid &id);
    // Forgets every tab but these.
    void retainOnly(const QSet<QUuid> &ids);

    void writeNow();
    QString path() const { return m_path; }

    // The start of a text that detection examines: its first kExaminedCharacters user-perceived
    // characters. Reads no more of the text than it needs.
    static QString examinedText(const TabText &text);

private:
    struct Entry
    {
        QByteArray fingerprint;
        LanguageDetection::Result answer;
    };

    QByteArray fingerprint(const TabData &tab) const;
    void read();
    QByteArray encode() const;
    void scheduleWrite();

    QString m_path;
    QByteArray m_revision;
    SerialQueue *m_queue;
    Debouncer m_write;
    struct Writes;
    std::shared_ptr<Writes> m_writes;
    quint64 m_generation = 0;
    QHash<QUuid, Entry> m_entries;
};

} // namespace quillet

// The tab store's check before a save writes over a file: the file may have changed under the
// tab (another program's text, a binary file renamed over it, an archive copied onto it), and
// what it holds then is not the user's to lose unasked.
#include "model/TabStore.h"

#include "platform/core/Strings.h"
#include "platform/desktop/Alerts.h"
#include "platform/files/TextFile.h"

#include <QFileInfo>

namespace quillet {

TabStore::WriteOver TabStore::confirmWritingOver(const TabData &tab)
{
    const QString path = tab.fileURL->toLocalFile();
    // Nothing there, nothing is written over; a folder is never replaced, and the write says why.
    if (const QFileInfo info(path); !info.exists() || info.isDir())
        return WriteOver::Write;
    // A file larger than any that opens is refused unread.
    QString notText;
    FileFingerprint onDisk;
    const std::optional<QString> text = TextFile::read(path, &notText, &onDisk);
    if (text) {
        // As the tab last read it, wrote it or was kept over it; or holding the tab's own text,
        // so that nothing is lost.
        if (const auto known = m_filesOnDisk.constFind(tab.id); known != m_filesOnDisk.cend() && *known == onDisk)
            return WriteOver::Write;
        if (holdsFileText(tab, *text))
            return WriteOver::Write;
    }

    Alerts::Alert alert;
    alert.style = Alerts::Style::Warning;
    if (text) {
        alert.messageText = Strings::format("alert.save_over.title_changed", tab.name);
        alert.informativeText = Strings::text("alert.save_over.message");
    } else {
        alert.messageText = Strings::format("alert.save_over.title_not_text", tab.name);
        alert.informativeText = notText + u'\n' + Strings::text("alert.save_over.message");
    }
    alert.buttonTitles = {Strings::text("alert.save_over.save"), Strings::text("alert.save_over.save_as"),
                          Strings::text("alert.save_over.cancel")};
    // Saving over it loses what the file holds: Return, like Escape, leaves it alone.
    alert.defaultButton = 2;
    switch (m_alerts.runModal(alert)) {
    case Alerts::kFirstButton:
        return WriteOver::Write;
    case Alerts::kSecondButton:
        return WriteOver::SaveAs;
    default:
        return WriteOver::Cancel;
    }
}

void TabStore::keepTextOverFile(const QUuid &id, const FileFingerprint &onDisk)
{
    const TabData *record = tab(id);
    if (!record || !record->fileURL)
        return;
    m_filesOnDisk.insert(id, onDisk);
    // The answer holds in the next run too.
    scheduleSave();
}

} // namespace quillet

#pragma once

#include "platform/files/Workspace.h"

#include <QList>
#include <QStringList>
#include <QTimer>

#include <optional>

namespace quillet::test {

// Records the clipboard texts, the files shown in the file manager and those handed to their
// default applications; with openFailure set, the desktop reports each of those, on the next
// turn of the event loop, as not opened.
class FakeWorkspace final : public Workspace
{
public:
    void copyText(const QString &text) override { copiedTexts.append(text); }
    void revealInFileManager(const QUrl &fileURL) override { revealedFiles.append(fileURL); }
    void openInDefaultApplication(const QUrl &fileURL, OpenFailureHandler onFailure) override
    {
        openedFiles.append(fileURL);
        if (openFailure && onFailure)
            QTimer::singleShot(0, [onFailure, failure = *openFailure] { onFailure(failure); });
    }

    QStringList copiedTexts;
    QList<QUrl> revealedFiles;
    QList<QUrl> openedFiles;
    std::optional<OpenFailure> openFailure;
};

} // namespace quillet::test

#pragma once

#include "platform/files/Workspace.h"

#include <QList>
#include <QStringList>

namespace quillet::test {

// Records the clipboard texts, the files shown in the file manager and those handed to their
// default applications.
class FakeWorkspace final : public Workspace
{
public:
    void copyText(const QString &text) override { copiedTexts.append(text); }
    void revealInFileManager(const QUrl &fileURL) override { revealedFiles.append(fileURL); }
    void openInDefaultApplication(const QUrl &fileURL) override { openedFiles.append(fileURL); }

    QStringList copiedTexts;
    QList<QUrl> revealedFiles;
    QList<QUrl> openedFiles;
};

} // namespace quillet::test

#pragma once

#include "platform/Workspace.h"

#include <QList>
#include <QStringList>

namespace quillet::test {

// Records the clipboard texts and the files shown in the file manager.
class FakeWorkspace final : public Workspace
{
public:
    void copyText(const QString &text) override { copiedTexts.append(text); }
    void revealInFileManager(const QUrl &fileURL) override { revealedFiles.append(fileURL); }

    QStringList copiedTexts;
    QList<QUrl> revealedFiles;
};

} // namespace quillet::test

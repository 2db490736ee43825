#pragma once

#include "preview/MarkdownPreviewView.h"

class QLabel;

namespace quillet {

// Stands where a Markdown preview cannot be shown and says why.
class PreviewMessageView final : public MarkdownPreviewView
{
    Q_OBJECT

public:
    explicit PreviewMessageView(const QString &message, QWidget *parent = nullptr);

    QString message() const;
    void showPage(const QString &html, const std::optional<QUrl> &baseURL, const EditorTheme &theme) override;

private:
    QLabel *m_label = nullptr;
};

} // namespace quillet

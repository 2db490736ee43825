#pragma once

#include "editor/view/EditorTextView.h"
#include "editor/view/EditorTextViewDelegate.h"

namespace quillet::test {

// A delegate with a fixed language that counts what the view tells it.
class FakeTextViewDelegate final : public EditorTextViewDelegate
{
public:
    explicit FakeTextViewDelegate(QString language = QStringLiteral("plain"))
        : language(std::move(language))
    {
    }

    void textDidChange(EditorTextView &view) override
    {
        ++textChanges;
        lastText = view.text();
    }
    void textViewDidChangeSelection(EditorTextView &) override { ++selectionChanges; }
    std::optional<QString> languageID() const override { return language; }

    QString language;
    int textChanges = 0;
    int selectionChanges = 0;
    QString lastText;
};

} // namespace quillet::test

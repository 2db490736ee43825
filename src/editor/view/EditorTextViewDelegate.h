#pragma once

#include <QObject>
#include <QString>
#include <QStringView>

#include <optional>

namespace quillet {

class EditorTextView;

// Prose tabs get list behaviour and the editor's decorations; code tabs do not.
inline bool isProseLanguage(QStringView language)
{
    return language == u"plain" || language == u"markdown";
}

// The object an editor text view reports its changes to: in the running editor, the tab's
// syntax-highlight coordinator. The view holds it weakly.
class EditorTextViewDelegate : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // After every change of the text made by the user or by an editing command; not after
    // the program replaces the whole text with EditorTextView::setText().
    virtual void textDidChange(EditorTextView &view) = 0;
    virtual void textViewDidChangeSelection(EditorTextView &view) = 0;
    // The tab's language id, when the delegate knows it. List behaviour and checkbox clicks
    // apply only to prose ("plain" and "markdown") and wherever the language is unknown.
    virtual std::optional<QString> languageID() const { return std::nullopt; }
};

} // namespace quillet

/*
 * Hands the caller a new, parentless web preview through a C symbol.
 */
#include "preview/WebPreviewEntry.h"

#include "preview/web/MarkdownWebPreviewView.h"

extern "C" Q_DECL_EXPORT quillet::MarkdownPreviewView *quillet_make_markdown_web_preview()
{
    return new quillet::MarkdownWebPreviewView;
}

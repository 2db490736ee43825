#pragma once

namespace quillet {
class MarkdownPreviewView;
}

// The one function of the web preview module: a new preview view, made on the main thread.
// The module looks up the rest of Quillet in the executable that loads it.
extern "C" quillet::MarkdownPreviewView *quillet_make_markdown_web_preview();

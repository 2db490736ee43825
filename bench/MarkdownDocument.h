/*
 * Builds Markdown test text by repeating fixed samples until a wanted length is reached. Nothing
 * is random or kept between calls, so equal sizes give equal text and runs can be compared. One
 * function sets room aside for its code and spreads prose over the rest, the other appends
 * numbered links. Both add whole samples only, so the text can run past the size but never breaks
 * off inside a construct.
 */
#pragma once

#include <QString>
#include <QStringList>

namespace quillet::bench {

// About 100 KB of Markdown: headings, prose with inline markup, lists, tables, quotes, and 20
// fenced code blocks in five languages spread evenly through it.
inline QString markdownDocument(qsizetype size = 100'000)
{
    const QStringList code{
        QStringLiteral("```cpp\n#include <vector>\ntemplate <typename T>\nT sum(const std::vector<T> &values) {\n"
                       "    T total{};\n    for (const T &v : values) total += v; // add\n    return total;\n}\n```\n"),
        QStringLiteral("```python\nimport re\n\ndef words(text: str) -> list[str]:\n    \"\"\"Split into words.\"\"\"\n"
                       "    return [w.lower() for w in re.findall(r\"\\w+\", text) if len(w) > 2]\n```\n"),
        QStringLiteral("```javascript\nexport async function load(url) {\n  const response = await fetch(url);\n"
                       "  if (!response.ok) throw new Error(`HTTP ${response.status}`);\n  return response.json();\n}\n```\n"),
        QStringLiteral("```rust\nfn main() {\n    let v: Vec<u32> = (1..=10).filter(|x| x % 2 == 0).collect();\n"
                       "    println!(\"{:?}\", v);\n}\n```\n"),
        QStringLiteral("```bash\n#!/usr/bin/env bash\nset -euo pipefail\nfor f in \"$@\"; do\n"
                       "  grep -c 'TODO' \"$f\" || echo \"none in $f\"\ndone\n```\n"),
    };
    // Each entry ends in a blank line, which closes its paragraph, list, table or quote; otherwise
    // the next entry could be read as part of it.
    const QStringList prose{
        QStringLiteral("## Section heading\n\n"),
        QStringLiteral("Some *emphasis*, **strong text**, `inline code`, a [link](https://example.org/page) and "
                       "==marked words== in a paragraph that runs on for a while to look like real notes.\n\n"),
        QStringLiteral("- first item with `code`\n- second item\n  - nested item\n- [x] a finished task\n- [ ] an open one\n\n"),
        QStringLiteral("| Name | Value | Note |\n|------|------:|:-----|\n| alpha | 1 | first |\n| beta | 22 | second |\n\n"),
        QStringLiteral("> A quoted remark with **bold** text\n> over two lines.\n\n"),
        QStringLiteral("1. Step one\n2. Step two with a footnote-like remark (see above)\n3. Step three\n\n"),
    };
    // Prose up to the size, with a code block after every twentieth of it.
    const qsizetype codeTotal = [&] {
        qsizetype total = 0;
        // Counts the blocks just as the loop below adds them, each of the five samples four times,
        // plus the newline after each.
        for (int i = 0; i < 20; ++i)
            total += code[i % code.size()].size() + 1;
        return total;
    }();
    // When the code alone fills the size, this is zero or negative: no prose is added and the text
    // is longer than asked.
    const qsizetype proseShare = (size - codeTotal) / 20;
    QString text;
    qsizetype p = 0;
    for (int block = 0; block < 20; ++block) {
        const qsizetype until = text.size() + proseShare;
        // The index runs on across blocks, so prose resumes where the last share stopped. A share
        // ends with the entry that reaches its limit, and the excess is not taken off the next
        // share.
        while (text.size() < until)
            text += prose[p++ % prose.size()];
        text += code[block % code.size()] + QLatin1Char('\n');
    }
    return text;
}

// About 100 KB of plain links, [text](address), ten to a paragraph, one a line: some 2,100.
inline QString linksDocument(qsizetype size = 100'000)
{
    QString text;
    // The length is checked before each link: a size of 100 gives three lines of 43 characters,
    // 129 in all.
    for (int link = 0; text.size() < size; ++link) {
        text += QStringLiteral("[Page %1 of notes](https://example.org/p/%1)\n").arg(link);
        if (link % 10 == 9)
            text += QLatin1Char('\n');
    }
    return text;
}

} // namespace quillet::bench

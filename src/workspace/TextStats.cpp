/*
 * Counts the words, characters, sentences, paragraphs and lines of a text and turns the word count
 * into a reading time. computeTextStats makes a separate pass for each kind of count: Unicode
 * boundary segments give characters and sentences, while plain scans give words, paragraphs and
 * lines. A single whitespace test serves words, sentences and paragraphs, so a blank piece adds to
 * none of them. Turning language ids into display names is a lookup of its own that shares nothing
 * with the counting.
 */
#include "workspace/TextStats.h"

#include <QHash>
#include <QTextBoundaryFinder>

#include <cmath>

namespace quillet {

namespace {

constexpr double kWordsPerMinute = 200;

// The Unicode White_Space property, newlines included.
bool isWhitespace(char32_t c)
{
    switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
        return true;
    default:
        // U+200B, the zero width space, lies just past this range, so it counts as part of a word.
        return c >= 0x2000 && c <= 0x200A;
    }
}

bool isNewline(char16_t c)
{
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool hasNonWhitespace(QStringView text)
{
    // Decoding to UTF-32 joins surrogate pairs, so a character outside the BMP is tested as one
    // code point.
    for (const char32_t c : text.toUcs4()) {
        if (!isWhitespace(c))
            return true;
    }
    return false;
}

// Calls `piece` with each segment between boundaries of the finder's kind.
template<typename Piece>
void forEachSegment(const QString &text, QTextBoundaryFinder::BoundaryType type, Piece piece)
{
    QTextBoundaryFinder finder(type, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        if (end > start)
            piece(QStringView(text).sliced(start, end - start));
        start = end;
    }
}

qint64 countWords(QStringView text)
{
    qint64 words = 0;
    bool inWord = false;
    for (const char32_t c : text.toUcs4()) {
        const bool space = isWhitespace(c);
        // A word is counted where it starts, so a longer run of spaces adds nothing: "a  b" gives
        // 2.
        if (!space && !inWord)
            ++words;
        inWord = !space;
    }
    return words;
}

qint64 countParagraphs(QStringView text)
{
    qint64 paragraphs = 0;
    qsizetype start = 0;
    // The index runs one past the last character so that a final line without a newline is still
    // closed. "a\r\n\nb" splits into "a", "", "" and "b", and the empty pieces leave the count at
    // 2.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isNewline(text[i].unicode()))
            continue;
        if (hasNonWhitespace(text.sliced(start, i - start)))
            ++paragraphs;
        start = i + 1;
    }
    return paragraphs;
}

qint64 countLines(QStringView text)
{
    if (text.isEmpty())
        return 0;
    qint64 lines = 1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // "a\nb" gives 2 and so does "a\n", while "a\r\nb" stays at 1. The i == 0 test keeps the
        // look back from reading before the text.
        if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r'))
            ++lines;
    }
    return lines;
}

} // namespace

TextStats computeTextStats(const QString &text)
{
    TextStats stats;
    stats.words = countWords(text);
    forEachSegment(text, QTextBoundaryFinder::Grapheme, [&](QStringView character) {
        ++stats.characters;
        // The first code point speaks for the whole cluster, so a CR LF pair is whitespace.
        if (!isWhitespace(character.toUcs4().value(0)))
            ++stats.nonWhitespaceCharacters;
    });
    forEachSegment(text, QTextBoundaryFinder::Sentence, [&](QStringView sentence) {
        if (hasNonWhitespace(sentence))
            ++stats.sentences;
    });
    stats.paragraphs = countParagraphs(text);
    stats.lines = countLines(text);
    // 7 words take 2.1 seconds, stored as 2.
    stats.readingTimeSeconds = std::llround(double(stats.words) / kWordsPerMinute * 60.0);
    return stats;
}

QString formatReadingTime(const TextStats &stats)
{
    return QStringLiteral("%1m %2s").arg(stats.readingTimeSeconds / 60).arg(stats.readingTimeSeconds % 60);
}

QString languageDisplayName(const QString &languageID)
{
    // Built on the first call and shared by later ones.
    static const QHash<QString, QString> names{
        {QStringLiteral("plain"), QStringLiteral("Plain text")},
        {QStringLiteral("markdown"), QStringLiteral("Markdown")},
        {QStringLiteral("javascript"), QStringLiteral("JavaScript")},
        {QStringLiteral("typescript"), QStringLiteral("TypeScript")},
        {QStringLiteral("python"), QStringLiteral("Python")},
        {QStringLiteral("swift"), QStringLiteral("Swift")},
        {QStringLiteral("java"), QStringLiteral("Java")},
        {QStringLiteral("kotlin"), QStringLiteral("Kotlin")},
        {QStringLiteral("c"), QStringLiteral("C")},
        {QStringLiteral("cpp"), QStringLiteral("C++")},
        {QStringLiteral("csharp"), QStringLiteral("C#")},
        {QStringLiteral("objectivec"), QStringLiteral("Objective-C")},
        {QStringLiteral("go"), QStringLiteral("Go")},
        {QStringLiteral("rust"), QStringLiteral("Rust")},
        {QStringLiteral("ruby"), QStringLiteral("Ruby")},
        {QStringLiteral("php"), QStringLiteral("PHP")},
        {QStringLiteral("css"), QStringLiteral("CSS")},
        {QStringLiteral("scss"), QStringLiteral("SCSS")},
        {QStringLiteral("html"), QStringLiteral("HTML")},
        {QStringLiteral("xml"), QStringLiteral("XML")},
        {QStringLiteral("json"), QStringLiteral("JSON")},
        {QStringLiteral("yaml"), QStringLiteral("YAML")},
        {QStringLiteral("toml"), QStringLiteral("TOML")},
        {QStringLiteral("ini"), QStringLiteral("INI")},
        {QStringLiteral("sql"), QStringLiteral("SQL")},
        {QStringLiteral("bash"), QStringLiteral("Shell")},
        {QStringLiteral("shell"), QStringLiteral("Shell")},
    };
    if (const auto it = names.constFind(languageID); it != names.cend())
        return *it;
    QString name = languageID;
    bool wordStart = true;
    for (QChar &c : name) {
        const bool letter = c.isLetter();
        if (letter)
            c = wordStart ? c.toUpper() : c.toLower();
        // Anything but a letter starts a new word, digits too: "my_lang2x" becomes "My_Lang2X".
        wordStart = !letter;
    }
    return name;
}

} // namespace quillet

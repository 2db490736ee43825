/*
 * Turns a style sheet into a table of colours in two steps: one expression splits the text into
 * rules whose declarations are merged per selector, then each class selector with a usable colour
 * is reduced to a key that does not depend on the order of its classes. Input that does not fit is
 * skipped or read as grey, so no step reports an error.
 */
#include "text/ThemeCSS.h"

#include "text/TextTrimming.h"

#include <QRegularExpression>

#include <algorithm>

namespace quillet::ThemeCSS {

namespace {

// Gives -1 for any other character, which is what ends the loop in scanHex().
int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Reads hexadecimal digits as a scanner would: leading white space and a "0x" prefix are
// skipped, reading stops at the first other character, and no digit at all gives 0.
int scanHex(QStringView piece)
{
    qsizetype i = 0;
    while (i < piece.size() && piece[i].isSpace())
        ++i;
    if (i + 1 < piece.size() && piece[i] == u'0' && (piece[i + 1] == u'x' || piece[i + 1] == u'X'))
        i += 2;
    int value = 0;
    for (; i < piece.size() && hexDigit(piece[i]) >= 0; ++i)
        value = value * 16 + hexDigit(piece[i]);
    return value;
}

QColor grey()
{
    return QColor::fromRgbF(0.5f, 0.5f, 0.5f);
}

} // namespace

// A selector list is split so that each selector gets its own copy of the declarations. When a
// selector comes up again, later values replace earlier ones property by property:
// ".a{color:white}" followed by ".a{color:black}" leaves black, and properties named in just one
// of the rules stay.
CSSRules parse(const QString &css)
{
    static const QRegularExpression rulePattern(QStringLiteral("([^{}]+)\\{([^}]*)\\}"));
    CSSRules rules;
    for (const QRegularExpressionMatch &match : rulePattern.globalMatch(css)) {
        QMap<QString, QString> declarations;
        for (QStringView piece : match.capturedView(2).split(u';')) {
            const QList<QStringView> parts = piece.split(u':');
            if (parts.size() != 2)
                continue; // not a declaration, or a value holding a colon
            declarations.insert(trimSpacesAndTabs(parts[0]).toString(), trimSpacesAndTabs(parts[1]).toString());
        }
        if (declarations.isEmpty())
            continue;
        for (QStringView selector : match.capturedView(1).split(u',')) {
            selector = trimSpacesAndTabs(selector);
            if (selector.isEmpty())
                continue;
            QMap<QString, QString> &entry = rules[selector.toString()];
            for (auto it = declarations.cbegin(); it != declarations.cend(); ++it)
                entry.insert(it.key(), it.value());
        }
    }
    return rules;
}

QColor parseColor(const QString &text)
{
    const QStringView value = trimSpacesAndTabs(text);
    if (value.startsWith(u'#')) {
        const QStringView hex = value.sliced(1);
        if (hex.size() == 6)
            return QColor(scanHex(hex.sliced(0, 2)), scanHex(hex.sliced(2, 2)), scanHex(hex.sliced(4, 2)));
        // A single digit stands for itself doubled, and 17 times the digit gives that: "#f80"
        // becomes 255, 136, 0, the same as "#ff8800".
        if (hex.size() == 3)
            return QColor(scanHex(hex.sliced(0, 1)) * 17, scanHex(hex.sliced(1, 1)) * 17, scanHex(hex.sliced(2, 1)) * 17);
        // Any other number of digits, such as the eight of a colour with alpha, ends up here.
        return grey();
    }
    if (value == u"white")
        return QColor(Qt::white);
    if (value == u"black")
        return QColor(Qt::black);
    return grey();
}

// Sorting makes the key independent of how the selector was written: ".b.a" and ".a.b" both give
// "a.b", so a lookup has to sort its class names the same way. The class names keep their case.
std::optional<QString> selectorKey(const QString &selector)
{
    const QStringView trimmed = trimSpacesAndTabs(selector);
    if (!trimmed.startsWith(u'.'))
        return std::nullopt; // element selectors such as "code.hljs"
    const QStringView classes = trimmed.sliced(1);
    if (classes.contains(u' '))
        return std::nullopt; // descendant selectors
    QStringList names;
    for (QStringView name : classes.split(u'.'))
        names.append(name.toString());
    std::sort(names.begin(), names.end());
    return names.join(u'.');
}

ThemeDict buildThemeDict(const CSSRules &rules)
{
    ThemeDict dict;
    for (auto rule = rules.cbegin(); rule != rules.cend(); ++rule) {
        TextAttributes attributes;
        // A missing property leaves its attribute unset, whereas a value that cannot be read sets
        // it to grey.
        if (const auto color = rule.value().constFind(QStringLiteral("color")); color != rule.value().cend())
            attributes.foreground = parseColor(*color);
        if (const auto background = rule.value().constFind(QStringLiteral("background-color"));
            background != rule.value().cend())
            attributes.background = parseColor(*background);
        if (attributes.isEmpty())
            continue;
        const std::optional<QString> key = selectorKey(rule.key());
        if (!key)
            continue;
        // Different selectors can share a key, as ".a.b" and ".b.a" do, so the attributes are
        // merged into the entry instead of replacing it. Rules arrive in the sorted order of their
        // selector text, not in the order of the style sheet.
        dict[*key].mergeFrom(attributes);
    }
    return dict;
}

} // namespace quillet::ThemeCSS

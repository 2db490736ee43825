#pragma once

// A full clipboard history for the benchmarks: 1,000 entries of 1-10 KB texts, with images
// spread evenly among them.
#include "fakes/ClipboardHarness.h"

#include <QRandomGenerator>

#include <algorithm>

namespace quillet::bench {

// Words of mixed case so that the case-insensitive search has work to do.
inline QString someText(QRandomGenerator &random, int bytes)
{
    static const QStringList words = {QStringLiteral("Clipboard"), QStringLiteral("history"), QStringLiteral("quillet"),
                                      QStringLiteral("Scratch"),   QStringLiteral("pad"),     QStringLiteral("EDITOR"),
                                      QStringLiteral("tray"),      QStringLiteral("linux"),   QStringLiteral("Qt")};
    QString text;
    while (text.size() < bytes)
        text += words.at(random.bounded(words.size())) + (random.bounded(8) == 0 ? u'\n' : u' ');
    return text;
}

inline QList<quillet::ClipboardEntry> fullHistory(int images)
{
    QRandomGenerator random(7);
    QList<quillet::ClipboardEntry> entries;
    for (int i = 0; i < quillet::ClipboardStore::kMaxEntries; ++i) {
        const double timestamp = 800000000.0 - i;
        if (i % (quillet::ClipboardStore::kMaxEntries / std::max(images, 1)) == 0 && images > 0)
            entries.append(quillet::test::ClipboardHarness::image(timestamp));
        else
            entries.append(quillet::test::ClipboardHarness::text(someText(random, 1024 + int(random.bounded(9 * 1024))), timestamp));
    }
    return entries;
}

} // namespace quillet::bench

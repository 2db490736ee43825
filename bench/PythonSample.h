#pragma once

#include <QString>

namespace quillet::bench {

// A Python script of exactly `length` characters that the language detector recognises, as a
// long code tab of a scratchpad.
inline QString pythonSample(qsizetype length)
{
    const QString code = QStringLiteral(
        "def fibonacci(n):\n    a, b = 0, 1\n    for _ in range(n):\n        a, b = b, a + b\n    return a\n\n"
        "class Ledger:\n    def __init__(self):\n        self.entries = []\n\n"
        "    def add(self, amount, note=''):\n        self.entries.append((amount, note))\n\n"
        "print(fibonacci(30), Ledger())\n");
    return code.repeated(length / code.size() + 1).left(length);
}

} // namespace quillet::bench

#pragma once

#include "platform/preferences/UserDefaults.h"

namespace quillet {

// Preferences kept in a small JSON file, rewritten atomically (mode 0600) after each change.
// Booleans, integers, strings and string lists are plain JSON values; doubles and data carry
// a type tag so they read back as the type they were stored with:
//   {"tabWidth": 4, "wordWrap": true, "lineSpacing": {"double": 1.0}, "shortcutKeys": {"data": "eyJ..."}}
// What cannot be read at its path (no permission, a folder, a device, a file far larger than
// preferences take) starts with no values and is left as it is: nothing is written over it while
// it is there.
class JsonFileUserDefaults final : public MemoryUserDefaults
{
public:
    // Far more than the preferences take.
    static constexpr qint64 kMaximumFileSize = 16'000'000;

    explicit JsonFileUserDefaults(QString filePath);

    bool synchronize() override;
    QString readProblem() const override { return m_readProblem; }
    QString filePath() const { return m_filePath; }

    static QByteArray encode(const QVariantMap &values);
    // Answers false when the bytes are no JSON object; values of unknown shape are skipped.
    static bool decode(const QByteArray &bytes, QVariantMap *values);

protected:
    void changed() override;

private:
    void load();

    QString m_filePath;
    bool m_lastWriteFailed = false;
    // What is at the path could not be read at start, and is still there.
    bool m_leftAsIs = false;
    QString m_readProblem;
};

} // namespace quillet

#pragma once

#include "platform/preferences/UserDefaults.h"

namespace quillet {

// Preferences kept in a small JSON file, rewritten atomically (mode 0600) after each change.
// Booleans, integers, strings and string lists are plain JSON values; doubles and data carry
// a type tag so they read back as the type they were stored with:
//   {"tabWidth": 4, "wordWrap": true, "lineSpacing": {"double": 1.0}, "shortcutKeys": {"data": "eyJ..."}}
class JsonFileUserDefaults final : public MemoryUserDefaults
{
public:
    explicit JsonFileUserDefaults(QString filePath);

    bool synchronize() override;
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
};

} // namespace quillet

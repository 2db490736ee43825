#pragma once

#include "platform/core/Timestamp.h"

#include <QString>
#include <QUuid>

namespace quillet {

// A scratch tab as the cloud holds it, handed to the tab store for each changed record.
struct CloudTabRecord
{
    QUuid id;
    QString name;
    QString content;
    QString language;
    bool languageLocked = false;
    Timestamp lastModified;

    bool operator==(const CloudTabRecord &) const = default;
};

} // namespace quillet

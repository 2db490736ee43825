#pragma once

#include "platform/core/Timestamp.h"

#include <QString>
#include <QUuid>

namespace quillet {

// A text clipboard entry as the cloud holds it, handed to the clipboard store for each changed record.
struct CloudClipboardRecord
{
    QUuid id;
    QString text;
    Timestamp timestamp;

    bool operator==(const CloudClipboardRecord &) const = default;
};

} // namespace quillet

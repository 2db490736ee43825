#pragma once

#include "platform/Timestamp.h"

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

    // Of two versions with the same lastModified but different values, the one that every device
    // keeps: decided by the values alone, so two devices that each hold one version both end
    // with the same.
    bool prevailsAtSameDateOver(const CloudTabRecord &other) const
    {
        if (const int order = content.compare(other.content))
            return order > 0;
        if (const int order = name.compare(other.name))
            return order > 0;
        if (const int order = language.compare(other.language))
            return order > 0;
        return languageLocked && !other.languageLocked;
    }

    bool operator==(const CloudTabRecord &) const = default;
};

} // namespace quillet

#pragma once

#include "model/LayoutNode.h"
#include "model/TabData.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QUuid>

#include <functional>
#include <optional>

namespace quillet {

// The root of the session file: every tab in store order, the selected tab and the pane tree.
struct SessionData
{
    QList<TabData> tabs;
    std::optional<QUuid> selectedTabID;
    std::optional<LayoutNode> layout;

    // Compact UTF-8 JSON; "selectedTabID" and "layout" only when present.
    QByteArray toJson() const;
    // The same bytes handed to `sink` in pieces, each tab's text a few hundred kilobytes at a
    // time; false as soon as the sink refuses a piece.
    bool writeJson(const std::function<bool(QByteArrayView)> &sink) const;
    // Nothing, with a description in *error, when the bytes are not JSON or do not decode.
    static std::optional<SessionData> fromJson(QByteArrayView json, QString *error = nullptr);

    bool operator==(const SessionData &) const = default;
};

} // namespace quillet

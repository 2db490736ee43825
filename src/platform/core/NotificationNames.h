#pragma once

#include <QLatin1String>

// Names of the notifications that subsystems post to each other through the NotificationCenter.
namespace quillet::notifications {

// After a saving settings change, or an appearance change while the editor follows the system.
inline constexpr QLatin1String settingsChanged{"settingsChanged"};
// After any change of the clipboard history.
inline constexpr QLatin1String clipboardStoreDidChange{"clipboardStoreDidChange"};
// When the clipboard tab becomes the selected tab of its pane.
inline constexpr QLatin1String clipboardTabSelected{"clipboardTabSelected"};
// userInfo "isMarkdown" and "isPreviewing" (bool).
inline constexpr QLatin1String markdownStateChanged{"EditorCoordinatorMarkdownStateChanged"};
// userInfo "urls": the dropped file URLs.
inline constexpr QLatin1String editorTextViewFileDrop{"editorTextViewFileDrop"};
// The sender is the text view that was clicked.
inline constexpr QLatin1String editorTextViewDidReceiveClick{"editorTextViewDidReceiveClick"};
// userInfo "result": the ids that a remote change added, updated or removed.
inline constexpr QLatin1String cloudTabsMerged{"cloudTabsMerged"};
// Posted by a KeyValueCloudStore, as the sender, when its data changed from outside.
inline constexpr QLatin1String keyValueStoreDidChangeExternally{"keyValueStoreDidChangeExternally"};

} // namespace quillet::notifications

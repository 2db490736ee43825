#pragma once

namespace quillet {

class Alerts;
class FileTreeStore;
class NotificationCenter;
class SettingsStore;
class SystemAppearance;
class UserDefaults;
class Workspace;

// What the folder sidebar uses of the rest of the application; tests pass fakes.
struct FileBrowserServices
{
    FileTreeStore &store;
    SettingsStore &settings;
    NotificationCenter &notifications;
    SystemAppearance &systemAppearance;
    UserDefaults &defaults;
    Workspace &workspace;
    Alerts &alerts;
};

} // namespace quillet

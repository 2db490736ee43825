#pragma once

#include "settings/SettingsServices.h"

#include <QWidget>

namespace quillet {

class SettingsForm;
class ShortcutRecorderView;

// The Clipboard page: the clipboard manager on or off, its shortcut, what activating an entry
// does, how long entries are kept and how the cards look. Everything but the first switch
// shows only while the manager is on.
class ClipboardSettingsView final : public QWidget
{
    Q_OBJECT

public:
    explicit ClipboardSettingsView(const SettingsServices &services, QWidget *parent = nullptr);

    SettingsForm &form() const { return *m_form; }
    ShortcutRecorderView &recorder() const { return *m_recorder; }

private:
    SettingsServices m_services;
    SettingsForm *m_form;
    ShortcutRecorderView *m_recorder;
    // The auto-delete choice last seen, so that only a new choice prunes the history.
    QString m_autoDelete;
};

} // namespace quillet

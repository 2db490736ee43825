#pragma once

#include <QWidget>

namespace quillet {

class SettingsForm;
class SettingsStore;

// The Appearance page: light, dark or the desktop's appearance, the colours of the syntax
// highlighting, and the editor's font and size.
class AppearanceSettingsView final : public QWidget
{
    Q_OBJECT

public:
    explicit AppearanceSettingsView(SettingsStore &settings, QWidget *parent = nullptr);

    SettingsForm &form() const { return *m_form; }

private:
    SettingsForm *m_form;
};

} // namespace quillet

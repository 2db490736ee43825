#pragma once

#include <QWidget>

namespace quillet {

class SettingsForm;
class SettingsStore;

// The Editor page: wrapping, the gutter, the current line, links and spelling, indentation,
// line and letter spacing, and the three kinds of smart lists.
class EditorSettingsView final : public QWidget
{
    Q_OBJECT

public:
    explicit EditorSettingsView(SettingsStore &settings, QWidget *parent = nullptr);

    SettingsForm &form() const { return *m_form; }

private:
    SettingsForm *m_form;
};

} // namespace quillet

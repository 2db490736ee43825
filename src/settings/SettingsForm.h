#pragma once

#include "model/SettingDefinition.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QVBoxLayout;

namespace quillet {

class SettingsFormLayout;
class SettingsStore;

// One page of the settings window: sections of rows whose labels line up in one column (or stand
// above their controls in a narrow window), and controls bound both ways to settings. A control writes through the store's setter, so the
// change applies at once, and shows any change made elsewhere (a menu command) as it happens.
class SettingsForm final : public QWidget
{
    Q_OBJECT

public:
    struct Option
    {
        QVariant tag; // the stored value
        QString text;
    };

    explicit SettingsForm(SettingsStore &settings, QWidget *parent = nullptr);

    // Lays the form out at the top of its page, the page's free height below it.
    void placeAtTopOf(QWidget &page);

    SettingsStore &settings() const { return m_settings; }
    // The narrowest width at which the labels stand beside their controls; narrower, each label
    // stands above its control.
    int sideBySideWidth() const;

    // Starts a section with a header, which it answers; the first section of a page may have none.
    QLabel *addSection(const QString &header = {});
    QCheckBox *addToggle(Setting setting, const QString &text);
    // A toggle that shows the setting but changes it through its own operation.
    QCheckBox *addToggle(Setting setting, const QString &text, std::function<void(bool)> write);
    QComboBox *addPicker(Setting setting, const QString &label, const QList<Option> &options);
    // A number field with arrows that keep to the setting's offered range. decimals < 0 shows
    // the number without trailing zeros.
    QDoubleSpinBox *addNumber(Setting setting, const QString &label, int decimals, int width,
                              Qt::Alignment alignment = Qt::AlignLeft);
    void addRow(const QString &label, QWidget *field);
    // A smaller, dimmed explanation under the row before it.
    QLabel *addDescription(const QString &text);

    // Rows shown or enabled only while a condition holds, checked at every change of a setting.
    void showWhile(QWidget *widget, std::function<bool()> condition);
    // Shows the rows that a condition hides, until the next refresh: the page can be measured
    // at the size it may come to need.
    void showEveryRow();
    void enableWhile(QWidget *widget, std::function<bool()> condition);
    // Runs after every change of a setting, for what the page shows besides its controls.
    void onRefresh(std::function<void()> refresher);

    // Reads every control back from the store.
    void refresh();

private:
    struct Binding
    {
        QObject *control; // its signals are blocked while it is refreshed; may be null
        std::function<void()> refresh;
    };

    void bind(QObject *control, std::function<void()> refresher);
    static void refreshOne(const Binding &binding);

    SettingsStore &m_settings;
    SettingsFormLayout *m_form;
    // The row of a control that shares its row with its explanation.
    QHash<QWidget *, QWidget *> m_rows;
    // The rows that showWhile() hides.
    QList<QWidget *> m_conditionalRows;
    // Where an explanation added next goes: under the switch added last.
    QVBoxLayout *m_openStack = nullptr;
    std::vector<Binding> m_refreshers;
};

} // namespace quillet

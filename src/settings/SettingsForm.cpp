#include "settings/SettingsForm.h"

#include "model/SettingsStore.h"
#include "settings/DescriptionLabel.h"
#include "settings/SettingsFormLayout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

namespace quillet {

namespace {

constexpr int kSectionSpacing = 14;
constexpr int kRowSpacing = 8;
constexpr int kDescriptionSpacing = 3;

// A spin box that shows a number as a person writes it ("14", "14.5") when no fixed number of
// fraction digits is wanted, in the user's locale.
class NumberField final : public QDoubleSpinBox
{
public:
    NumberField(int decimals, QWidget *parent)
        : QDoubleSpinBox(parent)
        , m_plain(decimals < 0)
    {
        setDecimals(m_plain ? 2 : decimals);
    }

    QString textFromValue(double value) const override
    {
        if (!m_plain)
            return QDoubleSpinBox::textFromValue(value);
        QLocale plain = locale();
        plain.setNumberOptions(QLocale::OmitGroupSeparator);
        return plain.toString(value, 'g', 12);
    }

private:
    bool m_plain;
};

} // namespace

SettingsForm::SettingsForm(SettingsStore &settings, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_form(new SettingsFormLayout(this))
{
    // One form for all sections, so every label of the page sits in the same column.
    m_form->setHorizontalSpacing(12);
    m_form->setVerticalSpacing(kRowSpacing);
    m_form->setContentsMargins(20, 16, 20, 16);
    connect(&m_settings, &SettingsStore::changed, this, [this] { refresh(); });
}

int SettingsForm::sideBySideWidth() const
{
    return m_form->sideBySideWidth();
}

void SettingsForm::placeAtTopOf(QWidget &page)
{
    auto *layout = new QVBoxLayout(&page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(this);
    layout->addStretch(1);
}

QLabel *SettingsForm::addSection(const QString &header)
{
    m_openStack = nullptr;
    if (header.isEmpty()) {
        if (m_form->rowCount() > 0)
            m_form->addItem(new QSpacerItem(0, kSectionSpacing - kRowSpacing, QSizePolicy::Minimum, QSizePolicy::Fixed));
        return nullptr;
    }
    auto *title = new QLabel(header, this);
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    // The gap above a header belongs to it, so a hidden section leaves none.
    if (m_form->rowCount() > 0)
        title->setContentsMargins(0, kSectionSpacing - kRowSpacing, 0, 0);
    m_form->addSpanningRow(title);
    return title;
}

QCheckBox *SettingsForm::addToggle(Setting setting, const QString &text)
{
    return addToggle(setting, text, [this, setting](bool on) { m_settings.setValue(setting, on); });
}

QCheckBox *SettingsForm::addToggle(Setting setting, const QString &text, std::function<void(bool)> write)
{
    // A switch and its explanation are one row, so the explanation sits close under it.
    auto *row = new QWidget(this);
    auto *stack = new QVBoxLayout(row);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(kDescriptionSpacing);
    auto *box = new QCheckBox(text, row);
    box->setObjectName(SettingDefinition::of(setting).key);
    stack->addWidget(box);
    // Height the row is given beyond what it needs goes below the explanation, not between.
    stack->addStretch(1);
    connect(box, &QCheckBox::toggled, this, [write = std::move(write)](bool on) { write(on); });
    bind(box, [this, box, setting] { box->setChecked(m_settings.value(setting).toBool()); });
    m_form->addRow(nullptr, row);
    m_rows.insert(box, row);
    m_openStack = stack;
    return box;
}

QComboBox *SettingsForm::addPicker(Setting setting, const QString &label, const QList<Option> &options)
{
    auto *picker = new QComboBox(this);
    picker->setObjectName(SettingDefinition::of(setting).key);
    picker->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    for (const Option &option : options)
        picker->addItem(option.text, option.tag);
    connect(picker, &QComboBox::activated, this,
            [this, picker, setting](int index) { m_settings.setValue(setting, picker->itemData(index)); });
    // A stored value that no option has (a hand-edited file) selects nothing.
    bind(picker, [this, picker, setting] { picker->setCurrentIndex(picker->findData(m_settings.value(setting))); });
    addRow(label, picker);
    return picker;
}

QDoubleSpinBox *SettingsForm::addNumber(Setting setting, const QString &label, int decimals, int width,
                                        Qt::Alignment alignment)
{
    const SettingDefinition &definition = SettingDefinition::of(setting);
    auto *field = new NumberField(decimals, this);
    field->setObjectName(definition.key);
    if (definition.offered) {
        field->setRange(definition.offered->minimum, definition.offered->maximum);
        field->setSingleStep(definition.offered->step);
    }
    field->setFixedWidth(width);
    field->setAlignment(alignment | Qt::AlignVCenter);
    // Typing "14" must not store 1 on the way.
    field->setKeyboardTracking(false);
    connect(field, &QDoubleSpinBox::valueChanged, this, [this, setting](double value) {
        // The spin box's own rounding must not turn an unchanged stored value into another.
        if (value != m_settings.value(setting).toDouble())
            m_settings.setValue(setting, value);
    });
    bind(field, [this, field, setting] { field->setValue(m_settings.value(setting).toDouble()); });
    addRow(label, field);
    return field;
}

void SettingsForm::addRow(const QString &label, QWidget *field)
{
    m_openStack = nullptr;
    QLabel *title = nullptr;
    if (!label.isEmpty()) {
        title = new QLabel(label + u':', this);
        title->setBuddy(field);
    }
    m_form->addRow(title, field);
}

QLabel *SettingsForm::addDescription(const QString &text)
{
    auto *description = new DescriptionLabel(text, this);
    QFont font = description->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    description->setFont(font);
    description->setForegroundRole(QPalette::PlaceholderText);
    if (m_openStack)
        m_openStack->insertWidget(m_openStack->count() - 1, description);
    else
        m_form->addRow(nullptr, description);
    return description;
}

void SettingsForm::showWhile(QWidget *widget, std::function<bool()> condition)
{
    QWidget *row = m_rows.value(widget, widget);
    m_conditionalRows.append(row);
    bind(nullptr, [this, row, condition = std::move(condition)] { m_form->setRowVisible(row, condition()); });
}

void SettingsForm::showEveryRow()
{
    for (QWidget *row : std::as_const(m_conditionalRows))
        m_form->setRowVisible(row, true);
    // On a page that is not on the screen yet, the rows shown would otherwise leave the sizes
    // measured without them in place until the next turn of the event loop.
    m_form->invalidate();
    updateGeometry();
}

void SettingsForm::enableWhile(QWidget *widget, std::function<bool()> condition)
{
    bind(nullptr, [widget, condition = std::move(condition)] { widget->setEnabled(condition()); });
}

void SettingsForm::onRefresh(std::function<void()> refresher)
{
    bind(nullptr, std::move(refresher));
}

void SettingsForm::bind(QObject *control, std::function<void()> refresher)
{
    m_refreshers.push_back({control, std::move(refresher)});
    refreshOne(m_refreshers.back());
}

void SettingsForm::refreshOne(const Binding &binding)
{
    // Showing a value is not choosing it: no control writes back what it was given.
    const QSignalBlocker blocker(binding.control);
    binding.refresh();
}

void SettingsForm::refresh()
{
    for (const Binding &binding : m_refreshers)
        refreshOne(binding);
}

} // namespace quillet

#include "platform/desktop/DialogAlerts.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace quillet {

namespace {

QMessageBox::Icon iconFor(Alerts::Style style)
{
    switch (style) {
    case Alerts::Style::Informational:
        return QMessageBox::Information;
    case Alerts::Style::Critical:
        return QMessageBox::Critical;
    case Alerts::Style::Warning:
        break;
    }
    return QMessageBox::Warning;
}

// Qt sizes the box to its title's width when that is short, wrapping the reason below into a
// narrow column: the texts get a readable least width instead, within the screen. Not as the
// labels' least width: the box turns the title's word wrap off as it is shown and then lays it
// out no wider than that, cutting a longer title off. A strut in the texts' column sets it.
void keepTextsReadable(QMessageBox &box)
{
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    auto *title = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    const int index = grid && title ? grid->indexOf(title) : -1;
    if (index < 0)
        return;
    int row = 0;
    int column = 0;
    int rowSpan = 0;
    int columnSpan = 0;
    grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
    const QScreen *screen = box.screen();
    const int screenLimit = screen ? screen->availableGeometry().width() * 2 / 3 : QWIDGETSIZE_MAX;
    const int width = std::min(title->fontMetrics().averageCharWidth() * DialogAlerts::kMinimumTextWidth, screenLimit);
    // In the title's own cell: it adds no height.
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), row, column);
}

// Labels wrap only between words: a word wider than the box, such as a long file name without
// spaces, was cut off at its edge. A zero-width space between the characters of a word too long
// for a line of the narrowest box lets the label break it anywhere.
QString breakableAnywhere(const QString &text)
{
    constexpr qsizetype kLongWord = DialogAlerts::kMinimumTextWidth / 2;
    constexpr QChar kZeroWidthSpace(0x200B);
    QString result;
    result.reserve(text.size());
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && !text.at(end).isSpace())
            ++end;
        const QStringView word = QStringView(text).sliced(start, end - start);
        if (word.size() > kLongWord) {
            // Between characters as the reader sees them: never inside a surrogate pair or before
            // a combining mark.
            QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, word.constData(), word.size());
            qsizetype from = 0;
            for (qsizetype to = characters.toNextBoundary(); to > 0; to = characters.toNextBoundary()) {
                if (from > 0)
                    result += kZeroWidthSpace;
                result += word.sliced(from, to - from);
                from = to;
            }
        } else {
            result += word;
        }
        while (end < text.size() && text.at(end).isSpace())
            result += text.at(end++);
        start = end;
    }
    return result;
}

} // namespace

DialogAlerts::DialogAlerts(ParentWindow parentWindow) : m_parentWindow(std::move(parentWindow))
{
}

void DialogAlerts::setParentWindow(ParentWindow parentWindow)
{
    m_parentWindow = std::move(parentWindow);
}

DialogAlerts &DialogAlerts::shared()
{
    static DialogAlerts alerts;
    return alerts;
}

QWidget *DialogAlerts::shownParentWindow() const
{
    // Without a parent, Qt makes a dialog transient for its hidden client-leader window: window
    // managers then give it a taskbar entry of its own and may stack it behind the editor. A
    // hidden parent would do no better, as window managers ignore a withdrawn one.
    QWidget *parent = m_parentWindow ? m_parentWindow() : nullptr;
    return parent && parent->isVisible() ? parent->window() : nullptr;
}

int DialogAlerts::runModal(const Alert &alert)
{
    QMessageBox box(iconFor(alert.style), QApplication::applicationDisplayName(), breakableAnywhere(alert.messageText),
                    QMessageBox::NoButton, shownParentWindow());
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(breakableAnywhere(alert.informativeText));
    // Texts carry file names and error messages: never let them render as markup.
    if (auto *informative = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    keepTextsReadable(box);

    QList<QAbstractButton *> buttons;
    if (alert.buttonTitles.isEmpty()) {
        buttons.append(box.addButton(QMessageBox::Ok));
    } else {
        for (qsizetype i = 0; i < alert.buttonTitles.size(); ++i) {
            const bool escape = i > 0 && i == alert.buttonTitles.size() - 1;
            const auto role = i == 0 ? QMessageBox::AcceptRole : escape ? QMessageBox::RejectRole : QMessageBox::ActionRole;
            buttons.append(box.addButton(alert.buttonTitles.at(i), role));
        }
    }
    const qsizetype defaultIndex = alert.defaultButton >= 0 && alert.defaultButton < buttons.size() ? alert.defaultButton : 0;
    box.setDefaultButton(qobject_cast<QPushButton *>(buttons.at(defaultIndex)));
    if (buttons.size() > 1)
        box.setEscapeButton(buttons.last());
    box.exec();

    const qsizetype index = buttons.indexOf(box.clickedButton());
    return index < 0 ? kDismissed : kFirstButton + static_cast<int>(index);
}

std::optional<QString> DialogAlerts::runSavePanel(const SavePanel &panel)
{
    QFileDialog dialog(shownParentWindow(), QString(), panel.directory);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (!panel.canCreateDirectories)
        dialog.setOption(QFileDialog::ReadOnly);
    if (!panel.nameFieldValue.isEmpty())
        dialog.selectFile(panel.nameFieldValue);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

QStringList DialogAlerts::runOpenPanel(const OpenPanel &panel)
{
    QFileDialog dialog(shownParentWindow());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (panel.canChooseDirectories && !panel.canChooseFiles)
        dialog.setFileMode(QFileDialog::Directory);
    else
        dialog.setFileMode(panel.allowsMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (!panel.message.isEmpty())
        dialog.setWindowTitle(panel.message);
    if (!panel.prompt.isEmpty())
        dialog.setLabelText(QFileDialog::Accept, panel.prompt);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

} // namespace quillet

/*
 * Records a global shortcut from the keyboard, stores it and keeps the row's text in step with
 * what the desktop made of it. Key events arrive through the keyboard grab or the button's event
 * filter, meet in event() and go by way of handleKeyPress to the recorder; a finished shortcut
 * ends recording, is written to the two settings and is taken back if it turns out to be
 * unavailable. Starting and stopping go through setRecording, which pairs the grab with the
 * suspension of global shortcuts. Button and message are rebuilt from the settings and the binding
 * state in refresh, rather than patched piece by piece.
 */
#include "settings/ShortcutRecorderView.h"

#include "editor/theme/SymbolIcons.h"
#include "model/SettingsStore.h"
#include "model/ShortcutKeyNames.h"
#include "platform/core/Strings.h"
#include "platform/x11/X11KeyTable.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWindow>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace quillet {

namespace {

// Matched only without held modifiers: Escape alone stops recording, while Ctrl+Escape goes to the
// recorder like another combination.
constexpr std::uint16_t kEscapeKeyCode = 53;
constexpr int kRecordButtonWidth = 180;

// The stored key code of a key event: by the keysym the X server sent where there is one,
// which tells the left and right modifier keys apart; by Qt's key otherwise.
std::optional<std::uint16_t> keyCodeOf(const QKeyEvent &event)
{
    // A keysym the table does not know falls through to Qt's key as well, so a native code of 0 is
    // not the only way to the fallback.
    if (const quint32 keysym = event.nativeVirtualKey(); keysym != 0) {
        if (auto code = X11KeyTable::keyCodeForKeysym(keysym))
            return code;
    }
    return X11KeyTable::keyCodeForQtKey(event.key(), event.modifiers());
}

} // namespace

// The recorder is built from m_services.clock, so m_services has to stay declared before
// m_recorder. Services holds the settings store by reference, and the store must outlive this
// widget.
ShortcutRecorderView::ShortcutRecorderView(Services services, Binding binding, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_binding(binding)
    , m_recorder(m_services.clock)
    , m_recordButton(new QPushButton(this))
    , m_clearButton(new QToolButton(this))
{
    // The row is named by the key of its symbols setting, which tells the two shortcut rows apart.
    setObjectName(SettingDefinition::of(binding.symbols).key);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    m_recordButton->setMinimumWidth(kRecordButtonWidth);
    m_recordButton->setFocusPolicy(Qt::StrongFocus);
    m_clearButton->setIcon(SymbolIcons::icon(QStringLiteral("xmark.circle.fill")));
    m_clearButton->setAutoRaise(true);
    m_clearButton->setToolTip(Strings::text("shortcut.clear"));
    row->addWidget(m_recordButton);
    row->addWidget(m_clearButton);
    row->addStretch(1);

    connect(m_recordButton, &QPushButton::clicked, this, [this] { setRecording(!m_isRecording); });
    connect(m_clearButton, &QToolButton::clicked, this, [this] { clear(); });
    // This runs on a change of any setting, not just this row's two, so refresh must stay free of
    // writes to the store.
    connect(&m_services.settings, &SettingsStore::changed, this, [this] { refresh(); });
    // The user turned to another window: its keys are its own again, rather than held here
    // with no sign of it.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *focused) {
        // The focused window is null when another program takes over, which also differs from this
        // window and ends recording.
        if (m_isRecording && focused != window()->windowHandle())
            setRecording(false);
    });
    // Key events of the record button come here while recording; so does a loss of focus.
    m_recordButton->installEventFilter(this);
    refresh();
}

ShortcutRecorderView::~ShortcutRecorderView()
{
    // A view destroyed in mid-recording must turn the global shortcuts on again, or they would
    // stay off for the rest of the session. The callback is used directly, without the repainting
    // and the signal that setRecording brings.
    if (m_isRecording && m_services.suspendGlobalShortcuts)
        m_services.suspendGlobalShortcuts(false);
}

void ShortcutRecorderView::setRecording(bool recording)
{
    // A repeated call does nothing, so suspensions and resumptions come in pairs, and so do grab
    // and release.
    if (recording == m_isRecording)
        return;
    m_isRecording = recording;
    // Cleared at both ends: two taps left from an earlier recording must not combine with one tap
    // of the next.
    m_recorder.reset();
    if (recording) {
        showProblem({});
        // The whole keyboard, so that no key reaches another window or a menu command.
        m_recordButton->setFocus(Qt::OtherFocusReason);
        grabKeyboard();
    } else {
        releaseKeyboard();
    }
    if (m_services.suspendGlobalShortcuts)
        m_services.suspendGlobalShortcuts(recording);
    refresh();
    Q_EMIT recordingChanged(recording);
}

QString ShortcutRecorderView::storedText() const
{
    // The record comes first and the symbols serve as the fallback, for a missing record or one
    // that yields no name. The result is empty only if the symbols are empty too.
    const QVariant keys = m_services.settings.value(m_binding.keys);
    if (keys.isValid()) {
        const QString named = ShortcutKeyNames::displayText(keys.value<ShortcutKeys>());
        if (!named.isEmpty())
            return named;
    }
    return m_services.settings.value(m_binding.symbols).toString();
}

QString ShortcutRecorderView::shownText() const
{
    const QString stored = storedText();
    const HotkeyBinding binding = currentBinding();
    // The stored text is tested first, so a cleared shortcut shows as empty even if the binding
    // still reports keys from the desktop.
    if (!stored.isEmpty() && binding.state == HotkeyBinding::State::Active && !binding.desktopKeys.isEmpty())
        return binding.desktopKeys;
    return stored;
}

HotkeyBinding ShortcutRecorderView::currentBinding() const
{
    // Without a callback the shortcut counts as active, so the row shows the stored text and
    // reports no failed registration.
    return m_services.binding ? m_services.binding(m_binding.keys) : HotkeyBinding{HotkeyBinding::State::Active};
}

void ShortcutRecorderView::bindingChanged()
{
    refresh();
}

bool ShortcutRecorderView::event(QEvent *event)
{
    // The button's text colour is set by hand in refresh and would not follow a new theme by
    // itself.
    if (event->type() == QEvent::PaletteChange)
        refresh();
    if (m_isRecording) {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
            // Taken here, so no menu command or other shortcut sees the keys.
            event->accept();
            return true;
        case QEvent::KeyPress:
            handleKeyPress(static_cast<const QKeyEvent &>(*event));
            return true;
        case QEvent::KeyRelease:
            return true;
        case QEvent::Hide:
            // A hidden view is not destroyed, so the destructor cannot be relied on to release the
            // keyboard. The event still goes on to QWidget afterwards.
            setRecording(false);
            break;
        default:
            break;
        }
    }
    return QWidget::event(event);
}

bool ShortcutRecorderView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_recordButton && m_isRecording) {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            // Both routes share one handler. It returns true for these three types, so Space is
            // recorded or ignored instead of clicking the button and stopping the recording.
            return this->event(event);
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ShortcutRecorderView::handleKeyPress(const QKeyEvent &event)
{
    // A held modifier repeats; counted as presses, the repeats of one long hold could pass for a
    // triple tap.
    if (event.isAutoRepeat())
        return;
    const std::optional<std::uint16_t> keyCode = keyCodeOf(event);
    if (!keyCode)
        return;
    const std::uint64_t held = X11KeyTable::modifierBitsForQt(event.modifiers());
    std::optional<RecordedShortcut> recorded;
    if (const std::uint64_t ownBit = X11KeyTable::modifierBitForKeyCode(*keyCode)) {
        // The modifiers of the event may not yet include the key going down, so its own bit is
        // added: Shift pressed alone may arrive with held at 0.
        recorded = m_recorder.modifierPressed(*keyCode, held | ownBit);
    } else if (*keyCode == kEscapeKeyCode && held == 0) {
        setRecording(false);
        return;
    } else {
        recorded = m_recorder.keyPressed(*keyCode, held);
    }
    if (recorded)
        record(*recorded);
}

void ShortcutRecorderView::record(const RecordedShortcut &shortcut)
{
    SettingsStore &settings = m_services.settings;
    // Both old values are read before the first write, since they are what a failed attempt puts
    // back.
    const QVariant previousSymbols = settings.value(m_binding.symbols);
    const QVariant previousKeys = settings.value(m_binding.keys);
    // Recording ends before the settings change, so the global shortcuts are already on again when
    // the new keys are stored.
    setRecording(false);
    settings.setValue(m_binding.symbols, shortcut.symbols);
    settings.setValue(m_binding.keys, QVariant::fromValue(shortcut.keys));
    // Where the desktop decides later, or offers no global shortcuts, the row says what became of it.
    const HotkeyBinding::State state = currentBinding().state;
    // Only these two answers undo the recording, and they must be known by the time setValue
    // returns. A triple tap is kept whatever the state; problemOfStoredShortcut explains it if it
    // cannot fire.
    if (!shortcut.keys.isTripleTap && (state == HotkeyBinding::State::Taken || state == HotkeyBinding::State::NoSuchKey)) {
        const QString shown = ShortcutKeyNames::displayText(shortcut.keys);
        settings.setValue(m_binding.symbols, previousSymbols);
        settings.setValue(m_binding.keys, previousKeys);
        // Shown after the old values are back. The text stays in m_problem through later
        // refreshes, until the next recording or a clear.
        showProblem(Strings::format(state == HotkeyBinding::State::Taken ? "shortcut.taken" : "shortcut.no_key",
                                    shown.isEmpty() ? shortcut.symbols : shown));
        return;
    }
    showProblem({});
}

bool ShortcutRecorderView::canDetectModifierTaps() const
{
    // An unset callback means that taps work.
    return !m_services.canDetectModifierTaps || m_services.canDetectModifierTaps();
}

void ShortcutRecorderView::setMessageLabel(QLabel *label)
{
    m_message = label;
    // The label must still hold the page's own hint when it is handed over: the text is saved
    // here, before updateMessage replaces it.
    m_hint = label ? label->text() : QString();
    updateMessage();
}

QString ShortcutRecorderView::hintText() const
{
    // The broadest limit wins: no global shortcuts at all, then keys bound by the desktop, then
    // missing triple taps, and the page's hint only if none of these applies.
    const HotkeyBinding binding = currentBinding();
    if (binding.state == HotkeyBinding::State::NoShortcuts)
        return Strings::format("shortcut.hint_no_global_shortcuts", desktopCommand());
    if (binding.state == HotkeyBinding::State::Active && !binding.desktopKeys.isEmpty())
        return Strings::format("shortcut.desktop_bound", binding.desktopKeys);
    if (!canDetectModifierTaps())
        return Strings::format("shortcut.hint_no_taps", desktopCommand());
    return m_hint;
}

QString ShortcutRecorderView::problemOfStoredShortcut() const
{
    const QVariant value = m_services.settings.value(m_binding.keys);
    if (!value.isValid())
        return {};
    const HotkeyBinding::State state = currentBinding().state;
    const QString stored = storedText();
    if (state == HotkeyBinding::State::NoShortcuts)
        return Strings::format("shortcut.no_global_shortcuts", stored, desktopCommand());
    // Triple taps are judged by whether taps can be detected, not by the states below, which are
    // about key combinations.
    if (value.value<ShortcutKeys>().isTripleTap) {
        // Such as the first run's triple tap of Left Alt, which could never fire in a Wayland session.
        return canDetectModifierTaps() ? QString() : Strings::format("shortcut.tap_unavailable", stored, desktopCommand());
    }
    switch (state) {
    case HotkeyBinding::State::Taken:
        return Strings::format("shortcut.taken", stored);
    case HotkeyBinding::State::NoSuchKey:
        return Strings::format("shortcut.no_key", stored);
    case HotkeyBinding::State::NotBound:
        return Strings::format("shortcut.desktop_not_bound", stored, desktopCommand());
    case HotkeyBinding::State::Refused:
        return Strings::format("shortcut.desktop_refused", stored, desktopCommand());
    case HotkeyBinding::State::PortalGone:
        return Strings::format("shortcut.portal_gone", stored);
    default:
        return {};
    }
}

QString ShortcutRecorderView::desktopCommand() const
{
    return m_binding.keys == Setting::clipboardShortcutKeys ? QStringLiteral("quillet --clipboard")
                                                            : QStringLiteral("quillet --toggle");
}

void ShortcutRecorderView::showProblem(const QString &problem)
{
    m_problem = problem;
    updateMessage();
}

void ShortcutRecorderView::updateMessage()
{
    // A failed recording takes precedence over the state of the stored shortcut, which by then is
    // the old one and may work well.
    const QString problem = m_problem.isEmpty() ? problemOfStoredShortcut() : m_problem;
    // Set before the label is checked, so showsProblem() is right even without a label.
    m_showsProblem = !problem.isEmpty();
    if (!m_message)
        return;
    m_message->setText(m_showsProblem ? problem : hintText());
    m_message->setForegroundRole(m_showsProblem ? QPalette::WindowText : QPalette::PlaceholderText);
}

void ShortcutRecorderView::clear()
{
    // Cleared first, because the refreshes set off by the two writes would otherwise show the old
    // problem again.
    showProblem({});
    m_services.settings.setValue(m_binding.symbols, QString());
    m_services.settings.setValue(m_binding.keys, QVariant());
}

void ShortcutRecorderView::refresh()
{
    const QString shown = shownText();
    QPalette palette = m_recordButton->palette();
    // The button's palette still carries the colour of the last refresh, so the normal one is put
    // back before a branch below picks another.
    palette.setColor(QPalette::ButtonText, QWidget::palette().color(QPalette::ButtonText));
    const QColor placeholder = QWidget::palette().color(QPalette::PlaceholderText);
    if (m_isRecording) {
        m_recordButton->setText(Strings::text("shortcut.press_keys"));
        palette.setColor(QPalette::ButtonText, QColor(0xE6, 0x7E, 0x22));
    } else if (shown.isEmpty()) {
        m_recordButton->setText(Strings::text("shortcut.click_to_record"));
        palette.setColor(QPalette::ButtonText, placeholder);
    } else if (const HotkeyBinding::State state = currentBinding().state;
               state == HotkeyBinding::State::NotBound || state == HotkeyBinding::State::Refused
               || state == HotkeyBinding::State::PortalGone) {
        // No keys that do nothing: the line below names them and says where to bind them.
        m_recordButton->setText(Strings::text("shortcut.not_bound"));
        palette.setColor(QPalette::ButtonText, placeholder);
    } else {
        m_recordButton->setText(shown);
    }
    m_recordButton->setPalette(palette);
    // It follows the stored shortcut rather than the button's text: a shortcut the desktop did not
    // bind can still be cleared.
    m_clearButton->setVisible(!shown.isEmpty());
    updateMessage();
}

} // namespace quillet

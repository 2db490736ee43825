/*
 * Runs the clipboard tab: a search field and filter above a grid of cards, with notices for
 * loading and saving problems. Typing, the filter and the store's change notification all lead to
 * reloadEntries, which searches the store, fills the model and hands a fresh Look to the delegate.
 * Keys go through ClipboardKeyRules, whose outcome carryOut performs, while clicks are tested
 * against the delegate's rectangles. The keyboard selection is an index into the filtered list, so
 * each reload clears it. Copying goes through the store, and pasting is a copy followed by a call
 * to the paster.
 */
#include "clipboard/tab/ClipboardContentView.h"

#include "clipboard/store/ClipboardStore.h"
#include "clipboard/tab/ClipboardCardDelegate.h"
#include "clipboard/tab/ClipboardCardMetrics.h"
#include "clipboard/tab/ClipboardGridView.h"
#include "clipboard/tab/ClipboardListModel.h"
#include "clipboard/tab/ClipboardPreviewOverlay.h"
#include "clipboard/tab/ClipboardThumbnailCache.h"
#include "editor/theme/SymbolIcons.h"
#include "editor/view/NoticeBar.h"
#include "model/SettingsStore.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/NotificationNames.h"
#include "platform/core/Strings.h"
#include "platform/desktop/Alerts.h"
#include "platform/desktop/AltKeyTyping.h"
#include "platform/desktop/FrontApplicationPaster.h"
#include "platform/scheduling/Clock.h"
#include "platform/scheduling/Scheduler.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillet {

namespace {

constexpr int kTopMargin = 8;
constexpr int kSideMargin = 12;
constexpr int kControlGap = 8;
constexpr int kFieldHeight = 32;
constexpr int kFieldFontSize = 12;
constexpr int kButtonFontSize = 11;
constexpr int kGridTopGap = 4;
constexpr int kEmptyLabelFontSize = 12;
constexpr int kEmptyLabelTop = 24;
constexpr int kScrollStep = 24;

QFont pixelFont(int size)
{
    QFont font;
    font.setPixelSize(size);
    return font;
}

// With no focus widget at all the answer is no; the ancestor itself counts as inside.
bool isInside(const QWidget *widget, const QWidget *ancestor)
{
    return widget && (widget == ancestor || ancestor->isAncestorOf(widget));
}

} // namespace

// The store and the other services live outside the view and must outlive it. Until setTheme is
// called the background is the palette's window colour, because setupViews already applies a
// theme.
ClipboardContentView::ClipboardContentView(Dependencies dependencies, QWidget *parent)
    : QWidget(parent)
    , m_store(dependencies.store)
    , m_settings(dependencies.settings)
    , m_notifications(dependencies.notifications)
    , m_scheduler(dependencies.scheduler)
    , m_clock(dependencies.clock)
    , m_alerts(dependencies.alerts)
    , m_paster(dependencies.paster)
    , m_hideWindow(std::move(dependencies.hideWindow))
    , m_themeBackground(palette().color(QPalette::Window))
{
    setupViews();
}

// The observers' callbacks capture this view, so they must be gone before it is. Qt drops the
// signal connections and event filters by itself.
ClipboardContentView::~ClipboardContentView()
{
    m_notifications.removeObservers(this);
}

// The order matters: reloadEntries and updateCardSize use the model, delegate, grid and empty
// label, so nothing may trigger them until those exist. The observers and the first fill therefore
// come last.
void ClipboardContentView::setupViews()
{
    setObjectName(QStringLiteral("clipboardContentView"));
    setAutoFillBackground(true);

    m_searchField = new QLineEdit(this);
    m_searchField->setObjectName(QStringLiteral("clipboardSearchField"));
    m_searchField->setPlaceholderText(Strings::text("clipboard.search_placeholder"));
    m_searchField->setClearButtonEnabled(true);
    m_searchField->setFont(pixelFont(kFieldFontSize));
    m_searchField->setFixedHeight(kFieldHeight);
    m_searchField->addAction(SymbolIcons::icon(QStringLiteral("magnifyingglass")), QLineEdit::LeadingPosition);
    // Alt with a digit of a card that is not there, or with a letter, types nothing; the card
    // keys are seen first (the filter installed last runs first).
    AltKeyTyping::guard(*m_searchField);
    m_searchField->installEventFilter(this);
    // Each edit runs the search again at once and drops the keyboard selection.
    connect(m_searchField, &QLineEdit::textChanged, this, [this] { reloadEntries(); });

    m_imagesFilterButton = new QToolButton(this);
    m_imagesFilterButton->setObjectName(QStringLiteral("clipboardImagesFilter"));
    m_imagesFilterButton->setText(Strings::text("clipboard.filter_images"));
    m_imagesFilterButton->setIcon(SymbolIcons::icon(QStringLiteral("photo")));
    m_imagesFilterButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_imagesFilterButton->setCheckable(true);
    m_imagesFilterButton->setAutoRaise(true);
    m_imagesFilterButton->setFont(pixelFont(kButtonFontSize));
    // A click must not take the keyboard out of the search field; the same holds for the clear
    // button.
    m_imagesFilterButton->setFocusPolicy(Qt::NoFocus);
    // The flag is set before the reload because the search reads it.
    connect(m_imagesFilterButton, &QToolButton::toggled, this, [this](bool on) {
        m_isImagesFilterEnabled = on;
        reloadEntries();
    });

    m_clearAllButton = new QToolButton(this);
    m_clearAllButton->setObjectName(QStringLiteral("clipboardClearAll"));
    m_clearAllButton->setText(Strings::text("clipboard.clear_all"));
    m_clearAllButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_clearAllButton->setAutoRaise(true);
    m_clearAllButton->setFont(pixelFont(kButtonFontSize));
    m_clearAllButton->setFocusPolicy(Qt::NoFocus);
    connect(m_clearAllButton, &QToolButton::clicked, this, [this] { confirmClearAll(); });

    m_thumbnails = new ClipboardThumbnailCache(this);
    m_model = new ClipboardListModel(this);
    // The delegate keeps references to the model and the cache, so both are made first.
    m_delegate = new ClipboardCardDelegate(*m_model, *m_thumbnails, this);
    // The view owns the flashes and their timers; the delegate asks at each paint and stores
    // nothing about them.
    m_delegate->isFlashing = [this](const QUuid &id) { return isCopiedFlashShown(id); };

    m_gridView = new ClipboardGridView(this);
    m_gridView->setObjectName(QStringLiteral("clipboardGrid"));
    m_gridView->setModel(m_model);
    m_gridView->setItemDelegate(m_delegate);
    // The view's own selection is off: the selected card is m_selectedIndex, which the delegate
    // draws as a border.
    m_gridView->setSelectionMode(QAbstractItemView::NoSelection);
    m_gridView->setFrameShape(QFrame::NoFrame);
    m_gridView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_gridView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_gridView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_gridView->verticalScrollBar()->setSingleStep(kScrollStep);
    // Without a fill of its own the viewport lets this widget's themed background show between the
    // cards.
    m_gridView->viewport()->setAutoFillBackground(false);
    // Hover events let the view mark the card under the pointer, and the delegate needs that state
    // to show the buttons.
    m_gridView->viewport()->setAttribute(Qt::WA_Hover);
    m_gridView->setMouseTracking(true);
    // A click activates a card and leaves the keyboard in the search field; Down moves it here.
    m_gridView->setFocusPolicy(Qt::NoFocus);
    // In an item view the mouse events go to the viewport, so the filter is put there and not on
    // the view.
    m_gridView->viewport()->installEventFilter(this);
    m_gridView->keyHandler = [this](QKeyEvent *event) { return handleKey(event); };
    m_gridView->onWidthChanged = [this] { updateCardSize(); };
    // When a thumbnail is ready the visible cards are painted again, and paintImage asks the cache
    // once more. With the viewport as context the connection ends when the viewport goes.
    connect(m_thumbnails, &ClipboardThumbnailCache::imageReady, m_gridView->viewport(),
            [viewport = m_gridView->viewport()] { viewport->update(); });

    m_emptyLabel = new QLabel(this);
    m_emptyLabel->setObjectName(QStringLiteral("clipboardEmptyLabel"));
    m_emptyLabel->setTextFormat(Qt::PlainText);
    m_emptyLabel->setWordWrap(true);
    m_emptyLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_emptyLabel->setFont(pixelFont(kEmptyLabelFontSize));
    m_emptyLabel->setForegroundRole(QPalette::PlaceholderText);
    // The label lies over the grid, so clicks have to pass through it.
    m_emptyLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_emptyLabel->hide();

    auto *controls = new QHBoxLayout;
    controls->setContentsMargins(kSideMargin, kTopMargin, kSideMargin, 0);
    controls->setSpacing(kControlGap);
    controls->addWidget(m_searchField, 1);
    controls->addWidget(m_imagesFilterButton);
    controls->addWidget(m_clearAllButton);
    // Comes before the main layout because that layout takes the two notices. The empty label is
    // in no layout and is placed by hand.
    setupNotices();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kGridTopGap);
    layout->addWidget(m_saveNotice);
    layout->addWidget(m_loadNotice);
    layout->addLayout(controls);
    layout->addWidget(m_gridView, 1);
    // Giving the focus to this widget gives it to the search field.
    setFocusProxy(m_searchField);

    m_notifications.addObserver(notifications::clipboardStoreDidChange, this,
                                [this](const Notification &) { reloadEntries(); });
    m_notifications.addObserver(notifications::clipboardTabSelected, this,
                                [this](const Notification &) { focusSearchFieldAsync(); });
    m_notifications.addObserver(notifications::settingsChanged, this,
                                [this](const Notification &) { handleSettingsChanged(); });
    // The card shortcuts must be seen before the window's own shortcuts (Ctrl+1 picks a tab).
    qApp->installEventFilter(this);

    // The size comes first, and then applyTheme, which ends in reloadEntries and so fills the list
    // for the first time.
    updateCardSize();
    applyTheme();
}

void ClipboardContentView::setupNotices()
{
    // Copies that were not saved are lost when Quillet ends: told until a save works.
    m_saveNotice = new NoticeBar(NoticeBar::Dismissal::WhenResolved, this);
    m_saveNotice->setObjectName(QStringLiteral("clipboardSaveNotice"));
    // Called once right away as well, since a save may have failed before this view was made and
    // no signal would come for that.
    const auto follow = [this] { m_saveNotice->setMessage(m_store.saveError()); };
    connect(&m_store, &ClipboardStore::saveErrorChanged, m_saveNotice, follow);
    follow();

    m_loadNotice = new NoticeBar(NoticeBar::Dismissal::ByTheUser, this);
    m_loadNotice->setObjectName(QStringLiteral("clipboardLoadNotice"));
    // Read only here: unlike the save error, no signal updates it later.
    m_loadNotice->setMessage(m_store.takeLoadProblem());
}

// MARK: theme

void ClipboardContentView::setTheme(const QColor &background, bool isDark)
{
    m_themeBackground = background;
    m_isDark = isDark;
    applyTheme();
}

// Ends in a full reload, so a change of theme also clears the keyboard selection.
void ClipboardContentView::applyTheme()
{
    QPalette colours = palette();
    colours.setColor(QPalette::Window, m_themeBackground);
    setPalette(colours);
    reloadEntries();
}

// Starts from the delegate's current look so that the card size, which updateCardSize alone
// writes, is kept. The current time is taken here too, so the relative times on the cards are as
// old as the last call.
void ClipboardContentView::applyLook()
{
    ClipboardCardDelegate::Look look = m_delegate->look();
    look.themeBackground = m_themeBackground;
    look.isDark = m_isDark;
    look.accent = palette().color(QPalette::Highlight);
    look.previewFont = ClipboardCardMetrics::previewFont(m_settings.effectiveClipboardFontSize());
    look.previewLines = m_settings.effectiveClipboardPreviewLines();
    look.query = m_currentSearchQuery;
    look.selectedIndex = m_selectedIndex;
    look.now = m_clock.now();
    look.imagesDirectory = m_store.imagesDirectory();
    m_delegate->setLook(look);
    // Setting the look only stores it; the repaint has to be asked for.
    m_gridView->viewport()->update();
}

// MARK: the list

const QList<ClipboardEntry> &ClipboardContentView::filteredEntries() const
{
    // This is the model's own list, not a copy. Do not hold the reference, or an entry from it,
    // across a reload.
    return m_model->entries();
}

// The query is stored first because the search, the empty label and the look all read it. The
// selection is dropped because its index belongs to the old list.
void ClipboardContentView::reloadEntries()
{
    m_currentSearchQuery = m_searchField->text();
    m_selectedIndex.reset();
    m_model->setEntries(m_store.search(m_currentSearchQuery, m_isImagesFilterEnabled));
    updateEmptyLabel();
    applyLook();
}

// A search without matches has its own text, whichever filter is on. Otherwise the text depends on
// the filter, and a second paragraph is added when the store does not see every copy.
QString ClipboardContentView::emptyText() const
{
    if (!m_currentSearchQuery.isEmpty())
        return Strings::text("clipboard.no_matches");
    const QString empty = Strings::text(m_isImagesFilterEnabled ? "clipboard.empty_images" : "clipboard.empty");
    if (m_store.seesEveryCopy())
        return empty;
    return empty + QStringLiteral("\n\n") + Strings::text("clipboard.focused_copies_only");
}

void ClipboardContentView::updateEmptyLabel()
{
    m_emptyLabel->setVisible(filteredEntries().isEmpty());
    m_emptyLabel->setText(emptyText());
    // Placed after the text is set, because the wrapped height depends on it.
    placeEmptyLabel();
}

void ClipboardContentView::placeEmptyLabel()
{
    const QRect grid = m_gridView->geometry();
    // heightForWidth gives a negative number when the height does not depend on the width; the
    // size hint is used then.
    const int wrapped = m_emptyLabel->heightForWidth(grid.width());
    const int height = wrapped > 0 ? wrapped : m_emptyLabel->sizeHint().height();
    m_emptyLabel->setGeometry(grid.left(), grid.top() + kEmptyLabelTop, grid.width(), height);
    m_emptyLabel->raise();
}

int ClipboardContentView::gridWidth() const
{
    // The list starts a new row when a cell would reach its last pixel: one to spare.
    return m_gridView->layoutWidth() + 2 * ClipboardGridView::kMargin - 1;
}

// The keyboard rules move by this number, so it comes from the same width and mode as the card
// size. Each mode other than "panels" counts as the grid.
int ClipboardContentView::itemsPerRow() const
{
    return ClipboardCardMetrics::itemsPerRow(gridWidth(),
                                             m_settings.clipboardViewMode() == QLatin1String("panels"));
}

QSize ClipboardContentView::cardSize() const
{
    const QFont font = ClipboardCardMetrics::previewFont(m_settings.effectiveClipboardFontSize());
    return ClipboardCardMetrics::cardSize(gridWidth(),
                                          m_settings.clipboardViewMode() == QLatin1String("panels"),
                                          m_settings.effectiveClipboardPreviewLines(),
                                          ClipboardCardMetrics::lineHeight(font));
}

// Gives a changed size to both the delegate, which paints with it, and the grid, which lays out
// with it. When neither the width nor the size has changed, nothing is laid out again.
void ClipboardContentView::updateCardSize()
{
    const int width = gridWidth();
    const QSize size = cardSize();
    if (width == m_lastLayoutWidth && size == m_delegate->look().cardSize)
        return;
    // Width and look are stored before the grid is told, so if the new size leads back here
    // through onWidthChanged, the check above sees the current values.
    m_lastLayoutWidth = width;
    ClipboardCardDelegate::Look look = m_delegate->look();
    look.cardSize = size;
    m_delegate->setLook(look);
    m_gridView->setCardSize(size);
}

void ClipboardContentView::handleSettingsChanged()
{
    // The list and the selection stay; the cards take the new lines, font and mode.
    m_lastLayoutWidth = 0;
    // With the last width at 0 the check for changes does not hold this back, and the grid gets
    // its size again. applyLook then keeps that size and adds the font and line count.
    updateCardSize();
    applyLook();
    m_model->refreshAll();
}

void ClipboardContentView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The empty label and the preview overlays are outside the layout, so they have to follow the
    // new size here.
    placeEmptyLabel();
    for (ClipboardPreviewOverlay *overlay : findChildren<ClipboardPreviewOverlay *>(Qt::FindDirectChildrenOnly))
        overlay->setGeometry(rect());
}

// MARK: keyboard

ClipboardKeyRules::State ClipboardContentView::keyState() const
{
    // The rules see only this snapshot: the selection, the number of cards, the cards per row, the
    // mode and whether a preview is open.
    return {m_selectedIndex, static_cast<int>(filteredEntries().size()), itemsPerRow(),
            m_settings.clipboardViewMode() == QLatin1String("panels"), m_previewOverlay != nullptr};
}

// The result tells the grid whether the key was used.
bool ClipboardContentView::handleKey(QKeyEvent *event)
{
    const ClipboardKeyRules::Outcome outcome = ClipboardKeyRules::gridKey(event->key(), keyState());
    carryOut(outcome);
    return outcome.used;
}

// Only Select and Activate read the outcome's index. Both check it against the list before using
// it.
void ClipboardContentView::carryOut(const ClipboardKeyRules::Outcome &outcome)
{
    using Effect = ClipboardKeyRules::Effect;
    switch (outcome.effect) {
    case Effect::None:
        break;
    case Effect::Select:
        selectIndex(outcome.index);
        break;
    case Effect::ClearSelection:
        clearSelection();
        break;
    case Effect::Activate:
        activateEntry(outcome.index);
        break;
    case Effect::TogglePreview:
        togglePreviewOverlay();
        break;
    case Effect::DismissPreview:
        dismissPreviewOverlay();
        break;
    }
}

void ClipboardContentView::selectIndex(int index)
{
    // An index outside the list is ignored and the old selection stays, so the selection always
    // names an entry of the current list.
    if (index < 0 || index >= filteredEntries().size())
        return;
    m_selectedIndex = index;
    applyLook();
    m_gridView->scrollTo(m_model->index(index), QAbstractItemView::EnsureVisible);
}

// Dropping the selection also ends keyboard use of the grid, so typing goes back to the search.
void ClipboardContentView::clearSelection()
{
    m_selectedIndex.reset();
    applyLook();
    focusSearchFieldAsync();
}

void ClipboardContentView::focusSearchFieldAsync()
{
    // Whether the view is visible is asked when the work runs, not when it is scheduled, as
    // another tab may be showing by then.
    m_scheduler.after(Seconds(0), this, [this] {
        if (window() && isVisible())
            m_searchField->setFocus(Qt::OtherFocusReason);
    });
}

bool ClipboardContentView::hasFocusInside() const
{
    return isInside(QApplication::focusWidget(), this);
}

// Says whether the key belongs to a card, and acts only when perform is true. One key press
// arrives first as ShortcutOverride and then as KeyPress; acting on both would copy twice.
bool ClipboardContentView::handleCardShortcut(QKeyEvent *event, bool perform)
{
    if (!isVisible() || !window()->isActiveWindow() || !hasFocusInside())
        return false;
    // The scan code names the physical key, whatever character the keyboard layout puts on it.
    const std::optional<ClipboardKeyRules::CardShortcut> shortcut =
        ClipboardKeyRules::cardShortcut(event->nativeScanCode(), event->modifiers(), event->nativeModifiers());
    // A shortcut for a card that is not there is not claimed: with four entries, the fifth card's
    // key goes on to others.
    if (!shortcut || shortcut->index >= filteredEntries().size())
        return false;
    if (perform) {
        if (shortcut->paste)
            pasteEntry(shortcut->index);
        else
            copyEntry(shortcut->index);
    }
    return true;
}

bool ClipboardContentView::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
        // As a filter on the application this sees events for all objects, and the same key can
        // pass through several of them. Looking only at the focus widget handles it once.
        if (watched == QApplication::focusWidget()) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (handleCardShortcut(key, event->type() == QEvent::KeyPress)) {
                // Accepting a ShortcutOverride tells Qt to deliver the key as an ordinary press
                // instead of running a shortcut of the window.
                event->accept();
                return true;
            }
            if (watched == m_searchField && event->type() == QEvent::KeyPress && key->key() == Qt::Key_Down
                && key->modifiers() == Qt::NoModifier && !filteredEntries().isEmpty()) {
                // The first card is selected before the focus moves, so the grid's keys start from
                // a selection. The grid's NoFocus policy bars clicks and Tab, not this call.
                selectIndex(0);
                m_gridView->setFocus(Qt::OtherFocusReason);
                return true;
            }
        }
        break;
    case QEvent::WindowActivate:
        // The window comes back with the keyboard in the clipboard tab: typing goes to the search.
        if (watched == window() && isVisible() && hasFocusInside())
            m_searchField->setFocus(Qt::ActiveWindowFocusReason);
        break;
    case QEvent::MouseButtonPress:
        // Presses anywhere in the application come through here; only those on the cards' viewport
        // are handled.
        if (watched == m_gridView->viewport())
            return handleGridClick(static_cast<QMouseEvent *>(event));
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

bool ClipboardContentView::handleGridClick(QMouseEvent *event)
{
    // Other buttons are left to the grid view.
    if (event->button() != Qt::LeftButton)
        return false;
    const QPoint at = event->position().toPoint();
    const QModelIndex index = m_gridView->indexAt(at);
    const ClipboardEntry *entry = m_model->entry(index.row());
    if (!index.isValid() || !entry)
        return true;
    const QRect card = m_gridView->visualRect(index);
    // A copy, because deleting and reloading replace the list that the pointer leads into.
    const ClipboardEntry clicked = *entry;
    // While the copied badge shows, the buttons are not drawn, so a click in their place activates
    // the card like any other. Otherwise the buttons are tested first, as they lie inside the
    // card.
    if (!isCopiedFlashShown(clicked.id)) {
        if (ClipboardCardDelegate::deleteButtonRect(card).contains(at)) {
            m_store.deleteEntry(clicked.id);
            reloadEntries();
            return true;
        }
        if (ClipboardCardDelegate::zoomButtonRect(card).contains(at)) {
            showPreviewOverlay(clicked);
            return true;
        }
    }
    activateEntry(index.row());
    return true;
}

// MARK: activation

void ClipboardContentView::activateEntry(int index)
{
    // Each setting other than "paste" copies.
    if (m_settings.clipboardClickAction() == QLatin1String("paste"))
        pasteEntry(index);
    else
        copyEntry(index);
}

// Returns whether the entry reached the clipboard, which pasteEntry relies on. The user has been
// told of a failure by the time it returns false; an index outside the list fails silently.
bool ClipboardContentView::copyEntry(int index)
{
    if (index < 0 || index >= filteredEntries().size())
        return false;
    // Held by value, since copying can change the store and reload the list while the entry is
    // still in use.
    const ClipboardEntry entry = filteredEntries().at(index);
    if (!m_store.copyToPasteboard(entry)) {
        Alerts::Alert alert;
        alert.style = Alerts::Style::Warning;
        alert.messageText = Strings::text("clipboard.copy_failed.title");
        alert.informativeText = Strings::text("clipboard.copy_failed.message");
        m_alerts.runModal(alert);
        return false;
    }
    // The copy is the newest entry now, at the top of the grid.
    if (!m_store.entries().isEmpty())
        flashCopiedBadge(m_store.entries().first().id);
    return true;
}

void ClipboardContentView::pasteEntry(int index)
{
    // Pasting sends what is on the clipboard, so it must not go on after a failed copy, or older
    // content would be pasted.
    if (!copyEntry(index))
        return;
    // When pasting is not possible the copy still stands, and the alert explains what is needed.
    if (m_paster.canPaste()) {
        m_paster.paste(m_hideWindow);
        return;
    }
    Alerts::Alert alert;
    alert.style = Alerts::Style::Informational;
    alert.messageText = Strings::text("accessibility.alert.title");
    alert.informativeText = Strings::text("accessibility.alert.message");
    m_alerts.runModal(alert);
}

void ClipboardContentView::flashCopiedBadge(const QUuid &id)
{
    // A second copy of the same entry restarts its flash. Without the cancel, the first timer
    // would fire in the middle and end the new flash early. For an entry without a flash, take()
    // gives null.
    if (const WorkItemPtr previous = m_flashes.take(id))
        previous->cancel();
    m_flashes.insert(id, m_scheduler.after(Seconds(kCopiedFlashSeconds), this, [this, id] {
        m_flashes.remove(id);
        m_gridView->viewport()->update();
    }));
    // Shows the badge now; the repaint in the timer takes it away.
    m_gridView->viewport()->update();
}

void ClipboardContentView::confirmClearAll()
{
    // Counts the whole store, not the filtered list on the screen, so the number in the question
    // can be higher than the cards shown.
    const qsizetype count = m_store.entries().size();
    if (count == 0)
        return;
    Alerts::Alert alert;
    alert.style = Alerts::Style::Warning;
    alert.messageText = Strings::text("clipboard.clear_alert.title");
    alert.informativeText = Strings::format("clipboard.clear_alert.message", count);
    alert.buttonTitles = {Strings::text("clipboard.clear_alert.confirm"), Strings::text("clipboard.clear_alert.cancel")};
    // Nothing is cleared unless the first button is chosen. There is no reload here: the view
    // follows the store's change notification.
    if (m_alerts.runModal(alert) == Alerts::kFirstButton)
        m_store.clearAll();
}

} // namespace quillet

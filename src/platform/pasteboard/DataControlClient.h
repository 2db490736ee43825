#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

struct wl_display;
struct wl_interface;
struct wl_proxy;
struct wl_registry;
struct wl_seat;

namespace quillet {

// What one new owner of the clipboard offered, as far as it was read.
struct ClipboardOfferContent
{
    // The owner is this process, copying an entry back (its copies carry ownCopyType()).
    bool ownCopy = false;
    // The owner marked the content as a password; nothing else was read.
    bool secret = false;
    std::optional<QByteArray> png;
    // Read only where there is no image.
    std::optional<QString> text;
};

// A Wayland client of the compositor's clipboard-manager protocol (ext-data-control-v1, or
// zwlr-data-control-unstable-v1 where that is all there is), which tells it of every new owner of
// the CLIPBOARD selection whichever client has the keyboard focus, and lets it own the selection
// without the focus. It runs on a thread of its own with its own connection, so a slow or stuck
// owner or reader never holds up the event loop; the mouse's PRIMARY selection is never read.
class DataControlClient
{
public:
    using Delivery = std::function<void(ClipboardOfferContent)>;
    // Each mime type offered, with its data.
    using Offers = std::vector<std::pair<QString, QByteArray>>;

    // Connects to the compositor named by WAYLAND_DISPLAY; nothing when there is none or it offers
    // neither protocol. What the clipboard holds by then counts as seen and is not delivered.
    static std::unique_ptr<DataControlClient> connect();
    ~DataControlClient();
    DataControlClient(const DataControlClient &) = delete;
    DataControlClient &operator=(const DataControlClient &) = delete;

    // The protocol in use, as the compositor names its manager.
    QString protocolName() const { return m_protocolName; }
    // Starts the thread; deliver is called on it once for each new owner of the clipboard.
    void start(Delivery deliver);
    // Whether the content of new owners is read; while off, only their arrival is delivered.
    void setReading(bool reading) { m_reading = reading; }
    // Makes this client the owner of the clipboard with these offers (ownCopyType() is added);
    // callable from any thread, done on the client's own.
    void setSelection(Offers offers);

    // The type that this process adds to what it copies, so that its copies are not read back.
    static QString ownCopyType();

private:
    DataControlClient() = default;
    bool bind();
    void run();
    // One turn of dispatching; false once the connection or the device is gone.
    bool dispatchOnce();
    ClipboardOfferContent readSelection();
    std::optional<QByteArray> receive(const QString &type, qsizetype limit);
    bool flush();
    void destroyOffer(wl_proxy *offer);
    void ownPendingSelection();
    void destroySource();

    static void onGlobal(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t version);
    static void onGlobalRemove(void *data, wl_registry *registry, uint32_t name);
    static void onDataOffer(void *data, wl_proxy *device, wl_proxy *offer);
    static void onSelection(void *data, wl_proxy *device, wl_proxy *offer);
    static void onFinished(void *data, wl_proxy *device);
    static void onPrimarySelection(void *data, wl_proxy *device, wl_proxy *offer);
    static void onOfferType(void *data, wl_proxy *offer, const char *type);
    static void onSend(void *data, wl_proxy *source, const char *type, int32_t fd);
    static void onCancelled(void *data, wl_proxy *source);

    wl_display *m_display = nullptr;
    wl_registry *m_registry = nullptr;
    wl_seat *m_seat = nullptr;
    wl_proxy *m_manager = nullptr;
    wl_proxy *m_device = nullptr;
    const wl_interface *m_managerInterface = nullptr;
    uint32_t m_managerName = 0;
    uint32_t m_managerVersion = 0;
    QString m_protocolName;

    // The mime types of each offer the compositor made and we have not destroyed.
    std::map<wl_proxy *, QStringList> m_offers;
    wl_proxy *m_selection = nullptr;
    bool m_selectionPending = false;
    bool m_finished = false;

    // Our own selection while we own the clipboard, and what it offers.
    wl_proxy *m_source = nullptr;
    Offers m_sourceOffers;
    std::mutex m_pendingMutex;
    std::optional<Offers> m_pendingSelection;

    std::atomic<bool> m_reading{false};
    // Readable once the client is to stop; and each time a selection is waiting to be owned.
    int m_stopFd = -1;
    int m_ownFd = -1;
    Delivery m_deliver;
    std::thread m_thread;
};

} // namespace quillet

/*
 * Watches and sets the Wayland clipboard over its own display connection, through either of two
 * data-control protocols. connect() binds the globals on the caller's thread, and start() then
 * hands the connection to a worker thread that loops over dispatchOnce and delivers the content of
 * each new selection it finds pending. Listener callbacks record offers and raise flags, and the
 * reading is done outside them. Other threads reach the worker through two eventfds: one stops it,
 * the other announces a selection left under m_pendingMutex. The destructor joins the worker
 * before it takes the Wayland objects apart.
 */
#include "platform/pasteboard/DataControlClient.h"

#include "platform/core/Log.h"
#include "platform/pasteboard/ClipboardFormats.h"

#include "ext-data-control-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <QImageReader>

#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <csignal>
#include <sys/eventfd.h>
#include <unistd.h>

namespace quillet {

using namespace clipboardFormats;
using namespace std::chrono_literals;

namespace {

// The two protocols are the same but for their names: one set of opcodes and listeners serves both.
static_assert(EXT_DATA_CONTROL_MANAGER_V1_GET_DATA_DEVICE == ZWLR_DATA_CONTROL_MANAGER_V1_GET_DATA_DEVICE);
static_assert(EXT_DATA_CONTROL_MANAGER_V1_DESTROY == ZWLR_DATA_CONTROL_MANAGER_V1_DESTROY);
static_assert(EXT_DATA_CONTROL_DEVICE_V1_DESTROY == ZWLR_DATA_CONTROL_DEVICE_V1_DESTROY);
static_assert(EXT_DATA_CONTROL_OFFER_V1_RECEIVE == ZWLR_DATA_CONTROL_OFFER_V1_RECEIVE);
static_assert(EXT_DATA_CONTROL_OFFER_V1_DESTROY == ZWLR_DATA_CONTROL_OFFER_V1_DESTROY);
static_assert(EXT_DATA_CONTROL_MANAGER_V1_CREATE_DATA_SOURCE == ZWLR_DATA_CONTROL_MANAGER_V1_CREATE_DATA_SOURCE);
static_assert(EXT_DATA_CONTROL_DEVICE_V1_SET_SELECTION == ZWLR_DATA_CONTROL_DEVICE_V1_SET_SELECTION);
static_assert(EXT_DATA_CONTROL_SOURCE_V1_OFFER == ZWLR_DATA_CONTROL_SOURCE_V1_OFFER);
static_assert(EXT_DATA_CONTROL_SOURCE_V1_DESTROY == ZWLR_DATA_CONTROL_SOURCE_V1_DESTROY);
// The asserts above let the ext opcodes stand for both protocols, so the requests below need no
// branch on the protocol in use.
constexpr uint32_t kGetDataDevice = EXT_DATA_CONTROL_MANAGER_V1_GET_DATA_DEVICE;
constexpr uint32_t kManagerDestroy = EXT_DATA_CONTROL_MANAGER_V1_DESTROY;
constexpr uint32_t kDeviceDestroy = EXT_DATA_CONTROL_DEVICE_V1_DESTROY;
constexpr uint32_t kOfferReceive = EXT_DATA_CONTROL_OFFER_V1_RECEIVE;
constexpr uint32_t kOfferDestroy = EXT_DATA_CONTROL_OFFER_V1_DESTROY;
constexpr uint32_t kCreateDataSource = EXT_DATA_CONTROL_MANAGER_V1_CREATE_DATA_SOURCE;
constexpr uint32_t kSetSelection = EXT_DATA_CONTROL_DEVICE_V1_SET_SELECTION;
constexpr uint32_t kSourceOffer = EXT_DATA_CONTROL_SOURCE_V1_OFFER;
constexpr uint32_t kSourceDestroy = EXT_DATA_CONTROL_SOURCE_V1_DESTROY;

// An owner (or a reader) that has taken nothing for this long is given up on; big images go in pieces.
constexpr auto kIdleTimeout = 5s;

// One manager protocol this client can speak. onGlobal matches the compositor's announced globals
// against managerName and binds with the interface beside it.
struct Protocol
{
    const char *managerName;
    const wl_interface *manager;
    // The highest version whose events this client handles.
    uint32_t version;
};

// In order of preference.
const Protocol kProtocols[] = {
    {"ext_data_control_manager_v1", &ext_data_control_manager_v1_interface, 1},
    // Version 2 adds the primary selection's events, which are handled (by ignoring them).
    {"zwlr_data_control_manager_v1", &zwlr_data_control_manager_v1_interface, 2},
};

// The listeners of both protocols' devices and offers (each event's arguments, in order).
struct DeviceListener
{
    // libwayland treats a listener as an array of function pointers indexed by event opcode, so
    // the members must stay in the protocol's event order.
    void (*dataOffer)(void *, wl_proxy *, wl_proxy *);
    void (*selection)(void *, wl_proxy *, wl_proxy *);
    void (*finished)(void *, wl_proxy *);
    void (*primarySelection)(void *, wl_proxy *, wl_proxy *);
};
struct OfferListener
{
    void (*offer)(void *, wl_proxy *, const char *);
};
struct SourceListener
{
    void (*send)(void *, wl_proxy *, const char *, int32_t);
    void (*cancelled)(void *, wl_proxy *);
};

// libwayland keeps the pointer and does not copy the listener, so the listener has to outlive the
// proxy. The callers here pass static objects.
template<typename Listener>
void addListener(wl_proxy *proxy, const Listener &listener, void *data)
{
    wl_proxy_add_listener(proxy, reinterpret_cast<void (**)(void)>(const_cast<Listener *>(&listener)), data);
}

int timeoutMs()
{
    return int(std::chrono::milliseconds(kIdleTimeout).count());
}

constexpr qsizetype kHintLimit = 4096;
// 256 << 20 is 268435456 bytes, or 256 MiB, for a single image or text.
constexpr qsizetype kContentLimit = qsizetype(256) << 20;

// Text types in order of preference, with their encodings (X11's STRING is Latin-1).
const std::pair<QString, TextEncoding> kTextTypes[] = {
    {QStringLiteral("text/plain;charset=utf-8"), TextEncoding::Utf8},
    {QStringLiteral("UTF8_STRING"), TextEncoding::Utf8},
    {QStringLiteral("text/plain"), TextEncoding::Utf8},
    {QStringLiteral("TEXT"), TextEncoding::Utf8},
    {QStringLiteral("STRING"), TextEncoding::Latin1},
};

// The position in kProtocols, where lower is better: 0 for ext, 1 for wlr, and 2 for an interface
// that is not in the list.
std::ptrdiff_t preference(const wl_interface *manager)
{
    return std::find_if(std::begin(kProtocols), std::end(kProtocols),
                        [manager](const Protocol &protocol) { return protocol.manager == manager; })
           - std::begin(kProtocols);
}

// Setting the descriptor to -1 makes a second call harmless, so a number that the system has since
// reused is not closed by mistake.
void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

bool isReadableImageType(const QString &type)
{
    static const QList<QByteArray> readable = QImageReader::supportedMimeTypes();
    return type.startsWith(QLatin1String("image/")) && readable.contains(type.toLatin1());
}

} // namespace

// Marks a selection as set by this program: ownPendingSelection adds the type to what it offers,
// and readSelection looks for it.
QString DataControlClient::ownCopyType()
{
    return QStringLiteral("application/x-quillet-copy");
}

std::unique_ptr<DataControlClient> DataControlClient::connect()
{
    // Unset or empty means no Wayland compositor: libwayland would try "wayland-0" anyway.
    // A WAYLAND_SOCKET is a connection handed to one client only (Qt's, if anyone's).
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_SOCKET"))
        return nullptr;
    // An early return below destroys the client, and the destructor tests which Wayland objects
    // exist before it releases them.
    std::unique_ptr<DataControlClient> client(new DataControlClient);
    client->m_display = wl_display_connect(nullptr);
    if (!client->m_display || !client->bind())
        return nullptr;
    // Nothing reads m_stopFd back, so once written it stays readable and ends whichever poll comes
    // next, in dispatchOnce or in receive.
    client->m_stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    client->m_ownFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (client->m_stopFd < 0 || client->m_ownFd < 0)
        return nullptr;
    return client;
}

// Needs two round trips: the first collects the globals through onGlobal, the second lets the new
// device report its state. Fails when the compositor offers no seat or neither protocol.
bool DataControlClient::bind()
{
    static const wl_registry_listener registryListener = {&DataControlClient::onGlobal,
                                                          &DataControlClient::onGlobalRemove};
    m_registry = wl_display_get_registry(m_display);
    wl_registry_add_listener(m_registry, &registryListener, this);
    if (wl_display_roundtrip(m_display) < 0 || !m_managerInterface || !m_seat)
        return false;
    m_manager = static_cast<wl_proxy *>(wl_registry_bind(m_registry, m_managerName, m_managerInterface, m_managerVersion));
    // get_data_device's first argument is the new device, of the protocol's own device interface.
    const wl_interface *deviceInterface = m_managerInterface->methods[kGetDataDevice].types[0];
    // The null argument holds the place of the new object's id, which libwayland fills in.
    m_device = wl_proxy_marshal_flags(m_manager, kGetDataDevice, deviceInterface, wl_proxy_get_version(m_manager), 0,
                                      nullptr, m_seat);
    static const DeviceListener deviceListener = {&DataControlClient::onDataOffer, &DataControlClient::onSelection,
                                                  &DataControlClient::onFinished,
                                                  &DataControlClient::onPrimarySelection};
    addListener(m_device, deviceListener, this);
    // The device announces the current selection at once: that was copied before we looked.
    if (wl_display_roundtrip(m_display) < 0 || m_finished)
        return false;
    // Forgets the initial announcement, so run() delivers only selections made after this point.
    // The offer itself stays in m_selection.
    m_selectionPending = false;
    return true;
}

DataControlClient::~DataControlClient()
{
    // The thread is not joinable if start() was never called. Joining comes before the clean-up
    // because the worker uses the same proxies and descriptors.
    if (m_thread.joinable()) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_stopFd, &one, sizeof one);
        m_thread.join();
    }
    closeFd(m_stopFd);
    closeFd(m_ownFd);
    if (!m_display)
        return;
    destroySource();
    // destroyOffer erases the map entry, so begin() moves on and the loop ends.
    while (!m_offers.empty())
        destroyOffer(m_offers.begin()->first);
    if (m_device)
        wl_proxy_marshal_flags(m_device, kDeviceDestroy, nullptr, wl_proxy_get_version(m_device), WL_MARSHAL_FLAG_DESTROY);
    if (m_manager)
        wl_proxy_marshal_flags(m_manager, kManagerDestroy, nullptr, wl_proxy_get_version(m_manager),
                               WL_MARSHAL_FLAG_DESTROY);
    if (m_seat)
        wl_seat_destroy(m_seat);
    if (m_registry)
        wl_registry_destroy(m_registry);
    wl_display_disconnect(m_display);
}

// Call this once: assigning to a std::thread that is still joinable terminates the process. The
// delivery function is stored before the thread starts and runs on that thread.
void DataControlClient::start(Delivery deliver)
{
    m_deliver = std::move(deliver);
    m_thread = std::thread([this] { run(); });
}

// Leaves the offers for the worker and wakes it, without touching a Wayland object from the
// calling thread. When two calls come before the worker wakes, the later offers replace the
// earlier ones.
void DataControlClient::setSelection(Offers offers)
{
    {
        const std::lock_guard lock(m_pendingMutex);
        m_pendingSelection = std::move(offers);
    }
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_ownFd, &one, sizeof one);
}

void DataControlClient::run()
{
    // A reader that goes away before it has all the data must not end the process.
    sigset_t pipeSignal;
    // The mask covers this thread only. A write to a closed pipe then fails with EPIPE, and onSend
    // clears the signal left pending.
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    while (dispatchOnce()) {
        // The flag is cleared before the read, and several selection changes dispatched together
        // lead to one delivery of the latest.
        if (!std::exchange(m_selectionPending, false))
            continue;
        m_deliver(readSelection());
    }
}

// One round of the worker's loop: dispatches what is queued, then sleeps until the compositor, a
// stop or an own selection needs it. False ends the thread.
bool DataControlClient::dispatchOnce()
{
    if (wl_display_dispatch_pending(m_display) < 0)
        return false;
    if (m_finished)
        return false;
    // Goes back to run() before the poll, which could otherwise sleep with a selection still
    // undelivered.
    if (m_selectionPending)
        return true;
    // wl_display_prepare_read refuses while events are queued, so they are dispatched first. After
    // it succeeds, each path must either read the events or cancel the read.
    while (wl_display_prepare_read(m_display) != 0) {
        if (wl_display_dispatch_pending(m_display) < 0)
            return false;
    }
    // Requests are only buffered until now. Sleeping without sending them could mean waiting for
    // an answer to something the compositor has not seen.
    if (!flush()) {
        wl_display_cancel_read(m_display);
        return false;
    }
    pollfd fds[3] = {{wl_display_get_fd(m_display), POLLIN, 0}, {m_stopFd, POLLIN, 0}, {m_ownFd, POLLIN, 0}};
    int ready;
    do {
        ready = ::poll(fds, 3, -1);
    } while (ready < 0 && errno == EINTR);
    // A stop is looked at before the other two descriptors, so it wins when several are ready.
    if (ready < 0 || fds[1].revents != 0) {
        wl_display_cancel_read(m_display);
        return false;
    }
    // Events waiting on the display's socket are not lost: they stay there, and the next round's
    // poll returns for them at once.
    if (fds[2].revents != 0) {
        wl_display_cancel_read(m_display);
        ownPendingSelection();
        return true;
    }
    // Poll came back for the display with a hang-up or an error and no data to read.
    if (!(fds[0].revents & POLLIN)) {
        wl_display_cancel_read(m_display);
        qCWarning(lcDiagnostics, "[Clipboard] the compositor closed the clipboard connection");
        return false;
    }
    if (wl_display_read_events(m_display) < 0) {
        qCWarning(lcDiagnostics, "[Clipboard] the clipboard connection failed: %s", std::strerror(errno));
        return false;
    }
    return true;
}

// EAGAIN means that the socket's buffer is full. Each wait for room lasts at most 5 s, then the
// flush counts as failed.
bool DataControlClient::flush()
{
    while (wl_display_flush(m_display) < 0) {
        if (errno != EAGAIN)
            return false;
        pollfd fd = {wl_display_get_fd(m_display), POLLOUT, 0};
        if (::poll(&fd, 1, timeoutMs()) <= 0)
            return false;
    }
    return true;
}

// Runs outside the callbacks and dispatches no events while it reads, so m_selection and its list
// of types cannot change halfway. The order of the checks matters: own copy, secret, image, then
// text.
ClipboardOfferContent DataControlClient::readSelection()
{
    ClipboardOfferContent content;
    if (!m_selection)
        return content; // cleared
    const QStringList types = m_offers[m_selection];
    // Must come before any receive: the data would have to come from onSend on this same thread,
    // which would be waiting for it until the timeout.
    if (types.contains(ownCopyType())) {
        content.ownCopy = true;
        return content;
    }
    if (!m_reading)
        return content;
    // Asked before the content, so that a copy marked secret is never transferred.
    if (types.contains(kPasswordHintType)) {
        const std::optional<QByteArray> hint = receive(kPasswordHintType, kHintLimit);
        if (hint && isSecretHint(*hint)) {
            content.secret = true;
            return content;
        }
    }
    // When the PNG is missing or fails the check, png stays empty and the loop below tries the
    // other image types.
    if (types.contains(kPngType)) {
        if (const std::optional<QByteArray> png = receive(kPngType, kContentLimit))
            content.png = checkedPng(*png);
    }
    // An image in another format, as Qt would read it from the clipboard.
    for (const QString &type : types) {
        if (content.png)
            break;
        if (type == kPngType || !isReadableImageType(type))
            continue;
        if (const std::optional<QByteArray> data = receive(type, kContentLimit))
            content.png = pngFromImageData(*data);
    }
    if (content.png)
        return content;
    // The first text type offered decides: the others carry the same text.
    for (const auto &[type, encoding] : kTextTypes) {
        // The order of kTextTypes decides, not that of the offer: with STRING and text/plain both
        // offered, text/plain is read, as UTF-8. If that read fails, no other type is tried.
        if (!types.contains(type))
            continue;
        if (const std::optional<QByteArray> bytes = receive(type, kContentLimit))
            content.text = textFromBytes(*bytes, encoding);
        break;
    }
    return content;
}

// Asks the owner for one type through a pipe and collects the bytes until the end of the pipe. An
// owner that closes without writing gives an empty array, while a timeout, a stop, an error or too
// much data gives nullopt.
std::optional<QByteArray> DataControlClient::receive(const QString &type, qsizetype limit)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return std::nullopt;
    int readFd = fds[0];
    int writeFd = fds[1];
    // libwayland sends a duplicate of the descriptor; ours is closed so that the end of the
    // owner's writing shows as the end of the pipe.
    wl_proxy_marshal_flags(m_selection, kOfferReceive, nullptr, wl_proxy_get_version(m_selection), 0,
                           type.toUtf8().constData(), writeFd);
    closeFd(writeFd);
    if (!flush()) {
        closeFd(readFd);
        return std::nullopt;
    }
    QByteArray data;
    char chunk[64 * 1024];
    for (;;) {
        // The timeout starts again with each poll, so it limits the silence between pieces and not
        // the whole transfer. Watching m_stopFd as well spares the destructor that wait.
        pollfd waits[2] = {{readFd, POLLIN, 0}, {m_stopFd, POLLIN, 0}};
        const int ready = ::poll(waits, 2, timeoutMs());
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0)
            qCWarning(lcDiagnostics, "[Clipboard] the clipboard's owner sent no \"%s\" data for %lld s; skipped",
                      qUtf8Printable(type), qlonglong(kIdleTimeout.count()));
        if (ready <= 0 || waits[1].revents != 0)
            break;
        const ssize_t count = ::read(readFd, chunk, sizeof chunk);
        if (count < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (count < 0)
            break;
        // Only the end of the pipe makes the data complete. The other ways out of the loop drop
        // what has been collected.
        if (count == 0) {
            closeFd(readFd);
            return data;
        }
        // Tested before appending, so the buffer does not grow past the limit.
        if (data.size() + count > limit) {
            qCWarning(lcDiagnostics, "[Clipboard] the clipboard's \"%s\" data is larger than %lld MiB; skipped",
                      qUtf8Printable(type), qlonglong(limit >> 20));
            break;
        }
        data.append(chunk, count);
    }
    closeFd(readFd);
    return std::nullopt;
}

void DataControlClient::ownPendingSelection()
{
    // Reading resets the eventfd, which would otherwise keep waking the poll. It comes before the
    // offers are taken: in the other order, a setSelection between the two steps would have its
    // wake-up swallowed and its offers left lying.
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t taken = ::read(m_ownFd, &count, sizeof count);
    std::optional<Offers> offers;
    {
        const std::lock_guard lock(m_pendingMutex);
        offers.swap(m_pendingSelection);
    }
    // Two quick calls to setSelection can leave a wake-up whose offers an earlier round has
    // already taken.
    if (!offers)
        return;
    // Has to precede the assignments below, because it destroys the proxy in m_source and empties
    // m_sourceOffers.
    destroySource();
    offers->emplace_back(ownCopyType(), QByteArray("1"));
    // create_data_source's argument is the new source, of the protocol's own source interface.
    const wl_interface *sourceInterface = m_managerInterface->methods[kCreateDataSource].types[0];
    m_source = wl_proxy_marshal_flags(m_manager, kCreateDataSource, sourceInterface, wl_proxy_get_version(m_manager), 0,
                                      nullptr);
    static const SourceListener sourceListener = {&DataControlClient::onSend, &DataControlClient::onCancelled};
    addListener(m_source, sourceListener, this);
    // The protocol wants the types announced before the source becomes the selection. Only their
    // names go out here, and onSend supplies the bytes on request.
    for (const auto &[type, data] : *offers)
        wl_proxy_marshal_flags(m_source, kSourceOffer, nullptr, wl_proxy_get_version(m_source), 0,
                               type.toUtf8().constData());
    m_sourceOffers = std::move(*offers);
    // Only queued here; the flush in the next dispatchOnce sends it.
    wl_proxy_marshal_flags(m_device, kSetSelection, nullptr, wl_proxy_get_version(m_device), 0, m_source);
}

void DataControlClient::destroySource()
{
    if (!m_source)
        return;
    wl_proxy_marshal_flags(m_source, kSourceDestroy, nullptr, wl_proxy_get_version(m_source), WL_MARSHAL_FLAG_DESTROY);
    m_source = nullptr;
    m_sourceOffers.clear();
}

// Writes one offered type into a reader's pipe. The descriptor belongs to this callback and is
// closed at the end, so a request for an unknown type or an outdated source simply reads as empty.
void DataControlClient::onSend(void *data, wl_proxy *source, const char *type, int32_t fd)
{
    auto *self = static_cast<DataControlClient *>(data);
    const QString wanted = QString::fromUtf8(type);
    const auto offer = std::find_if(self->m_sourceOffers.begin(), self->m_sourceOffers.end(),
                                    [&wanted](const auto &offered) { return offered.first == wanted; });
    if (source == self->m_source && offer != self->m_sourceOffers.end()) {
        const QByteArray &bytes = offer->second;
        qsizetype written = 0;
        while (written < bytes.size()) {
            pollfd wait = {fd, POLLOUT, 0};
            const int ready = ::poll(&wait, 1, timeoutMs());
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                break;
            // A pipe may take only part of the data. If 65536 of 100000 bytes go through, the next
            // write starts at 65536 with 34464 left.
            const ssize_t count = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
            if (count < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (count < 0) {
                // The reader went away: take back the signal that its pipe raised.
                const timespec now = {0, 0};
                sigset_t pipeSignal;
                sigemptyset(&pipeSignal);
                sigaddset(&pipeSignal, SIGPIPE);
                sigtimedwait(&pipeSignal, nullptr, &now);
                break;
            }
            written += count;
        }
    }
    ::close(fd);
}

void DataControlClient::onCancelled(void *data, wl_proxy *source)
{
    auto *self = static_cast<DataControlClient *>(data);
    // Another selection has replaced this source. One that is no longer current is destroyed
    // alone, so that the current source keeps its offers.
    if (source == self->m_source)
        self->destroySource();
    else
        wl_proxy_marshal_flags(source, kSourceDestroy, nullptr, wl_proxy_get_version(source), WL_MARSHAL_FLAG_DESTROY);
}

void DataControlClient::destroyOffer(wl_proxy *offer)
{
    // The proxy is gone after this method, so m_selection must not keep pointing at it.
    if (offer == m_selection)
        m_selection = nullptr;
    m_offers.erase(offer);
    wl_proxy_marshal_flags(offer, kOfferDestroy, nullptr, wl_proxy_get_version(offer), WL_MARSHAL_FLAG_DESTROY);
}

void DataControlClient::onGlobal(void *data, wl_registry *registry, uint32_t name, const char *interface,
                                 uint32_t version)
{
    auto *self = static_cast<DataControlClient *>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0) {
        // The first seat: desktops have one.
        if (!self->m_seat)
            self->m_seat = static_cast<wl_seat *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        return;
    }
    for (const Protocol &protocol : kProtocols) {
        if (std::strcmp(interface, protocol.managerName) != 0)
            continue;
        // A protocol earlier in the list wins.
        if (self->m_managerInterface && preference(self->m_managerInterface) <= preference(protocol.manager))
            return;
        self->m_managerInterface = protocol.manager;
        self->m_managerName = name;
        // Binds no higher than both sides know: for wlr, a compositor at version 1 gives 1 and one
        // at version 3 gives 2.
        self->m_managerVersion = std::min(version, protocol.version);
        self->m_protocolName = QString::fromLatin1(protocol.managerName);
        return;
    }
}

void DataControlClient::onGlobalRemove(void *, wl_registry *, uint32_t)
{
    // A manager or seat that goes away finishes the device, which ends the thread.
}

void DataControlClient::onDataOffer(void *data, wl_proxy *, wl_proxy *offer)
{
    static const OfferListener offerListener = {&DataControlClient::onOfferType};
    auto *self = static_cast<DataControlClient *>(data);
    // Creates an empty list of types for the offer. The listener is added within this callback
    // because the events naming the types follow directly.
    self->m_offers[offer];
    addListener(offer, offerListener, self);
}

// A null offer means that the clipboard was cleared. It is still marked as pending, so run()
// delivers an empty content for it.
void DataControlClient::onSelection(void *data, wl_proxy *, wl_proxy *offer)
{
    auto *self = static_cast<DataControlClient *>(data);
    // The previous offer is of no more use once another is selected, and destroying it also drops
    // its list of types.
    if (self->m_selection && self->m_selection != offer)
        self->destroyOffer(self->m_selection);
    self->m_selection = offer;
    self->m_selectionPending = true;
}

void DataControlClient::onFinished(void *data, wl_proxy *)
{
    // Makes bind() fail if it happens during the set-up, and ends the worker through dispatchOnce
    // later.
    static_cast<DataControlClient *>(data)->m_finished = true;
}

void DataControlClient::onPrimarySelection(void *data, wl_proxy *, wl_proxy *offer)
{
    // The mouse's selection: never read, and its offer is let go at once.
    if (offer)
        static_cast<DataControlClient *>(data)->destroyOffer(offer);
}

void DataControlClient::onOfferType(void *data, wl_proxy *offer, const char *type)
{
    // The types arrive one by one ahead of the selection event, so the list is complete by the
    // time readSelection looks at it.
    static_cast<DataControlClient *>(data)->m_offers[offer].append(QString::fromUtf8(type));
}

} // namespace quillet

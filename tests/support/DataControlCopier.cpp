// Another Wayland client that owns the clipboard through the clipboard-manager protocol, as a
// password manager's copy does, with several types at once:
//   data_control_copier TYPE VALUE [TYPE VALUE...]
// "owning" is printed once the compositor has the selection, and "sent TYPE" each time a reader
// asked for a type; the value "@stall" is never sent (the reader's pipe is kept open), as by an
// owner that hangs, and a value "@hex:" followed by hexadecimal digits is sent as those bytes
// (binary data, or text in another encoding). It serves readers until another client takes the clipboard (one that stalled
// a reader runs on until it is ended).
#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

struct State
{
    wl_seat *seat = nullptr;
    zwlr_data_control_manager_v1 *manager = nullptr;
    std::vector<std::pair<std::string, std::string>> offers;
    bool cancelled = false;
    std::vector<int> stalled;
};

void onGlobal(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t)
{
    auto *state = static_cast<State *>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !state->seat)
        state->seat = static_cast<wl_seat *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0)
        state->manager = static_cast<zwlr_data_control_manager_v1 *>(
            wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1));
}

void onGlobalRemove(void *, wl_registry *, uint32_t) {}

// The bytes a value on the command line stands for.
std::string bytesOf(const std::string &value)
{
    const std::string hex = "@hex:";
    if (value.compare(0, hex.size(), hex) != 0)
        return value;
    std::string bytes;
    for (std::size_t i = hex.size(); i + 1 < value.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(value.substr(i, 2), nullptr, 16)));
    return bytes;
}

void onSend(void *data, zwlr_data_control_source_v1 *, const char *type, int32_t fd)
{
    auto *state = static_cast<State *>(data);
    std::printf("sent %s\n", type);
    std::fflush(stdout);
    for (const auto &[offered, value] : state->offers) {
        if (offered != type)
            continue;
        if (value == "@stall") {
            state->stalled.push_back(fd);
            return;
        }
        [[maybe_unused]] const ssize_t written = ::write(fd, value.data(), value.size());
        break;
    }
    ::close(fd);
}

void onCancelled(void *data, zwlr_data_control_source_v1 *)
{
    static_cast<State *>(data)->cancelled = true;
}

} // namespace

int main(int argc, char *argv[])
{
    std::signal(SIGPIPE, SIG_IGN);
    State state;
    for (int i = 1; i + 1 < argc; i += 2)
        state.offers.emplace_back(argv[i], bytesOf(argv[i + 1]));
    wl_display *display = wl_display_connect(nullptr);
    if (!display || state.offers.empty()) {
        std::fprintf(stderr, "usage: %s TYPE VALUE... (with WAYLAND_DISPLAY set)\n", argv[0]);
        return 2;
    }
    static const wl_registry_listener registryListener = {onGlobal, onGlobalRemove};
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &state);
    wl_display_roundtrip(display);
    if (!state.seat || !state.manager) {
        std::fprintf(stderr, "the compositor offers no zwlr_data_control_manager_v1\n");
        return 3;
    }
    zwlr_data_control_device_v1 *device = zwlr_data_control_manager_v1_get_data_device(state.manager, state.seat);
    zwlr_data_control_source_v1 *source = zwlr_data_control_manager_v1_create_data_source(state.manager);
    static const zwlr_data_control_source_v1_listener sourceListener = {onSend, onCancelled};
    zwlr_data_control_source_v1_add_listener(source, &sourceListener, &state);
    for (const auto &[type, value] : state.offers)
        zwlr_data_control_source_v1_offer(source, type.c_str());
    zwlr_data_control_device_v1_set_selection(device, source);
    wl_display_roundtrip(display);
    std::puts("owning");
    std::fflush(stdout);
    // An owner that stalls a reader hangs on after it lost the clipboard, as a hung application does.
    while ((!state.cancelled || !state.stalled.empty()) && wl_display_dispatch(display) >= 0) {
    }
    wl_display_disconnect(display);
    return 0;
}

/*
 * Opens a Wayland connection of its own, finds the activation global, asks it for one token and
 * closes everything again. The listeners write into a Request on the caller's stack, and they run
 * while a roundtrip dispatches events: the first roundtrip yields the global, the second the
 * token. When either yields nothing, the token stays empty and is returned so.
 */
#include "platform/desktop/WaylandActivationToken.h"

#include "xdg-activation-v1-client-protocol.h"

#include <wayland-client.h>

#include <cstring>

namespace quillet {

namespace {

struct Request
{
    xdg_activation_v1 *activation = nullptr;
    QByteArray token;
};

void onGlobal(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t)
{
    auto *request = static_cast<Request *>(data);
    // The first match is kept: binding again would overwrite the pointer, and the earlier proxy
    // could no longer be destroyed.
    if (std::strcmp(interface, xdg_activation_v1_interface.name) == 0 && !request->activation) {
        request->activation =
            static_cast<xdg_activation_v1 *>(wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
    }
}

void onGlobalRemove(void *, wl_registry *, uint32_t) {}

void onTokenDone(void *data, xdg_activation_token_v1 *, const char *token)
{
    auto *request = static_cast<Request *>(data);
    // The string lives only as long as the event, so its bytes are copied here.
    request->token = QByteArray(token);
}

} // namespace

QByteArray WaylandActivationToken::request(const QByteArray &appId)
{
    // Unset or empty means no Wayland compositor: libwayland would try "wayland-0" anyway. A
    // WAYLAND_SOCKET is a connection handed to one client only (Qt's).
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_SOCKET"))
        return {};
    wl_display *display = wl_display_connect(nullptr);
    if (!display)
        return {};
    static const wl_registry_listener registryListener = {&onGlobal, &onGlobalRemove};
    static const xdg_activation_token_v1_listener tokenListener = {&onTokenDone};
    Request request;
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &request);
    if (wl_display_roundtrip(display) >= 0 && request.activation) {
        xdg_activation_token_v1 *token = xdg_activation_v1_get_activation_token(request.activation);
        xdg_activation_token_v1_add_listener(token, &tokenListener, &request);
        // Has to come before the commit, which closes the token's setup.
        if (!appId.isEmpty())
            xdg_activation_token_v1_set_app_id(token, appId.constData());
        xdg_activation_token_v1_commit(token);
        // The compositor answers the commit at once.
        wl_display_roundtrip(display);
        xdg_activation_token_v1_destroy(token);
        xdg_activation_v1_destroy(request.activation);
    }
    // Proxies go before the connection they belong to.
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return request.token;
}

} // namespace quillet

/* A launcher as a Wayland desktop has one: a window of its own that, once the compositor
 * shows it as the active window, asks for an activation token and runs the command given
 * with XDG_ACTIVATION_TOKEN set (unless the first argument is --no-token). It prints
 * "launcher: active" when its window becomes the active one, "launcher: inactive" when
 * another window takes that over, and "launcher: ran" once the command ended; it stays until
 * it is ended. Exits 77 where the compositor lacks what it needs. */
#define _GNU_SOURCE
#include "xdg-activation-v1.h"
#include "xdg-shell.h"

#include <wayland-client.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

enum { kWidth = 200, kHeight = 100 };

static struct wl_compositor *compositor;
static struct wl_shm *shm;
static struct xdg_wm_base *shell;
static struct xdg_activation_v1 *activation;
/* The listeners are registered with NULL as their data, so these statics are the only way the
   callbacks hand results to main. Each of its waits loops on one of them: configured, then active,
   then token. */
static int configured;
static int active;
static char *token;

static void announce(void *data, struct wl_registry *registry, uint32_t name, const char *interface, uint32_t version)
{
    (void)data;
    (void)version;
    /* Globals are picked by interface name and any other is ignored. A pointer that is still NULL
       after the first round trip means the compositor does not offer that interface. */
    if (strcmp(interface, wl_compositor_interface.name) == 0)
        compositor = wl_registry_bind(registry, name, &wl_compositor_interface, 4);
    else if (strcmp(interface, wl_shm_interface.name) == 0)
        shm = wl_registry_bind(registry, name, &wl_shm_interface, 1);
    else if (strcmp(interface, xdg_wm_base_interface.name) == 0)
        shell = wl_registry_bind(registry, name, &xdg_wm_base_interface, 1);
    else if (strcmp(interface, xdg_activation_v1_interface.name) == 0)
        activation = wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1);
}

static void withdraw(void *data, struct wl_registry *registry, uint32_t name)
{
    (void)data;
    (void)registry;
    (void)name;
}

static void ping(void *data, struct xdg_wm_base *base, uint32_t serial)
{
    (void)data;
    xdg_wm_base_pong(base, serial);
}

static void configureSurface(void *data, struct xdg_surface *surface, uint32_t serial)
{
    (void)data;
    /* xdg-shell wants the configure acknowledged before the commit that answers it, so main
       attaches its buffer only once this has run. */
    xdg_surface_ack_configure(surface, serial);
    configured = 1;
}

static void configureToplevel(void *data, struct xdg_toplevel *toplevel, int32_t width, int32_t height,
                              struct wl_array *states)
{
    (void)data;
    (void)toplevel;
    (void)width;
    (void)height;
    /* Every configure carries the full set of states, so a missing ACTIVATED means the window is
       not active. Going from {activated} to {} prints "inactive"; a resize that keeps {activated}
       prints nothing. */
    int nowActive = 0;
    const uint32_t *state;
    wl_array_for_each(state, states) {
        if (*state == XDG_TOPLEVEL_STATE_ACTIVATED)
            nowActive = 1;
    }
    if (nowActive != active) {
        printf(nowActive ? "launcher: active\n" : "launcher: inactive\n");
        /* Into a pipe, stdout is fully buffered: without the flush a waiting reader would not see
           the line. */
        fflush(stdout);
    }
    active = nowActive;
}

static void closeToplevel(void *data, struct xdg_toplevel *toplevel)
{
    (void)data;
    (void)toplevel;
}

static void tokenDone(void *data, struct xdg_activation_token_v1 *request, const char *value)
{
    (void)data;
    (void)request;
    /* The string belongs to the event and is gone after the callback returns, hence the copy. */
    token = strdup(value);
}

static const struct wl_registry_listener registryListener = {announce, withdraw};
static const struct xdg_wm_base_listener shellListener = {ping};
static const struct xdg_surface_listener surfaceListener = {configureSurface};
static const struct xdg_toplevel_listener toplevelListener = {configureToplevel, closeToplevel};
static const struct xdg_activation_token_v1_listener tokenListener = {tokenDone};

int main(int argc, char **argv)
{
    /* With "--no-token foo bar" the command starts at argv[2], otherwise at argv[1]. Without
       arguments it points at the closing NULL of argv, and nothing is run. */
    const int withToken = !(argc > 1 && strcmp(argv[1], "--no-token") == 0);
    char **command = argv + (withToken ? 1 : 2);
    struct wl_display *display = wl_display_connect(NULL);
    if (!display)
        return 77;
    struct wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, NULL);
    /* The server announces its globals before it answers the round trip, so the check below sees
       the complete list. */
    wl_display_roundtrip(display);
    if (!compositor || !shm || !shell || !activation) {
        fprintf(stderr, "launcher: the compositor lacks xdg-shell or xdg-activation-v1\n");
        return 77;
    }
    xdg_wm_base_add_listener(shell, &shellListener, NULL);
    struct wl_surface *surface = wl_compositor_create_surface(compositor);
    struct xdg_surface *shellSurface = xdg_wm_base_get_xdg_surface(shell, surface);
    xdg_surface_add_listener(shellSurface, &surfaceListener, NULL);
    struct xdg_toplevel *toplevel = xdg_surface_get_toplevel(shellSurface);
    xdg_toplevel_add_listener(toplevel, &toplevelListener, NULL);
    xdg_toplevel_set_title(toplevel, "launcher");
    /* The first commit has to come without a buffer: it asks for the configure that must arrive
       before one may be attached. */
    wl_surface_commit(surface);
    while (!configured && wl_display_dispatch(display) != -1) {
    }

    const int stride = kWidth * 4;
    const int size = stride * kHeight;
    /* ftruncate fills the 80000 bytes (200 * 4 * 100) with zeros, which XRGB8888 shows as black,
       so nothing has to be mapped or drawn. */
    const int fd = memfd_create("launcher", 0);
    if (fd < 0 || ftruncate(fd, size) != 0)
        return 1;
    struct wl_shm_pool *pool = wl_shm_create_pool(shm, fd, size);
    struct wl_buffer *buffer = wl_shm_pool_create_buffer(pool, 0, kWidth, kHeight, stride, WL_SHM_FORMAT_XRGB8888);
    wl_surface_attach(surface, buffer, 0, 0);
    wl_surface_commit(surface);
    while (!active && wl_display_dispatch(display) != -1) {
    }

    /* A compositor grants a token to the active window's client. */
    struct xdg_activation_token_v1 *request = xdg_activation_v1_get_activation_token(activation);
    xdg_activation_token_v1_add_listener(request, &tokenListener, NULL);
    /* The surface tells the compositor which window is asking. It has to be set before the commit,
       which ends the request's setup. */
    xdg_activation_token_v1_set_surface(request, surface);
    xdg_activation_token_v1_commit(request);
    while (!token && wl_display_dispatch(display) != -1) {
    }
    if (*command) {
        const pid_t child = fork();
        if (child == 0) {
            /* An inherited token is removed too, or the command could use one that came from the
               launcher's own environment. */
            if (withToken)
                setenv("XDG_ACTIVATION_TOKEN", token, 1);
            else
                unsetenv("XDG_ACTIVATION_TOKEN");
            execvp(command[0], command);
            /* _exit leaves the stdio buffers copied from the parent alone. */
            _exit(127);
        }
        /* No Wayland event is dispatched while the command runs, so an "inactive" caused by its
           window is printed after "launcher: ran". */
        waitpid(child, NULL, 0);
        printf("launcher: ran\n");
        fflush(stdout);
    }
    /* Keeps the window open and goes on reporting activation until the connection fails. */
    while (wl_display_dispatch(display) != -1) {
    }
    return 0;
}

#!/bin/bash
# Quillet under KDE Plasma 5.27's Wayland pieces, as a user meets them: kwin_wayland (virtual
# output, its own global-shortcut service inside) with xdg-desktop-portal and its KDE backend,
# all on a private session bus that starts none of the machine's services.
#   kde-wayland-check.sh QUILLET TOKEN_LAUNCHER [SHORTCUT_PROBE]
# Checks that a shortcut added while the session runs (SHORTCUT_PROBE: the clipboard's, after
# the show/hide shortcut alone) reaches the desktop; that both global shortcuts land once in one
# shortcut component "quillet", across a
# restart, without BindShortcuts (which opens System Settings there); that the keys the desktop
# reports for a shortcut are the ones it took first, also once other keys are set in Quillet
# (what the settings show); and that
# `quillet --toggle` brings the shown but inactive window to the front: with a launcher's
# activation token on request, without one (and from the portal's shortcut) shown anew; that
# the portal's shortcut works again after the portal, KDE's backend of it, or both were killed
# and started again while Quillet ran; and that a portal started after Quillet takes both
# shortcuts. Exits 77 (a skip for CTest) where these pieces are not installed or the compositor
# cannot start.
set -u
quillet=$1
launcher=${2:-}
probe=${3:-}
# Every wait is bounded, generously for a loaded or instrumented machine.
limit=120

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; for log in "$work"/*.log; do echo "== $log"; tail -n 30 "$log"; done; exit 1; }

find_program() {
    for candidate in "$@"; do
        [ -x "$candidate" ] && { echo "$candidate"; return 0; }
    done
    return 1
}
kwin=$(command -v kwin_wayland) || skip "kwin_wayland is not installed (Debian: kwin-wayland)"
portal=$(find_program /usr/libexec/xdg-desktop-portal /usr/lib/xdg-desktop-portal) ||
    skip "xdg-desktop-portal is not installed"
kde_portal=$(find_program /usr/lib/*/libexec/xdg-desktop-portal-kde /usr/libexec/xdg-desktop-portal-kde) ||
    skip "xdg-desktop-portal-kde is not installed"
# The KDE portal is a Qt 5 program: without Qt 5's Wayland platform it cannot start.
compgen -G "/usr/lib/*/qt5/plugins/platforms/libqwayland-generic.so" >/dev/null ||
    skip "Qt 5's Wayland platform is not installed (Debian: qtwayland5), which xdg-desktop-portal-kde needs"
[ -x "$launcher" ] || skip "the test launcher was not built (needs libwayland-dev and wayland-protocols)"
command -v gdbus >/dev/null || skip "gdbus is not installed"

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

wait_for() { # description, then the command that tells it holds
    local what=$1
    shift
    local deadline=$((SECONDS + limit))
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || fail "no $what within ${limit}s"
        sleep 0.1
    done
}
count() { grep -c "$1" "$2" 2>/dev/null; }

export XDG_RUNTIME_DIR=$work/runtime HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
export XDG_DATA_HOME=$work/home/.local/share XDG_CACHE_HOME=$work/home/.cache
mkdir -p -m 0700 "$XDG_RUNTIME_DIR" "$HOME" "$XDG_CONFIG_HOME/Quillet"
export XDG_CURRENT_DESKTOP=KDE XDG_SESSION_TYPE=wayland QT_QPA_PLATFORM=wayland
export QTWEBENGINE_DISABLE_SANDBOX=1 QT_LOGGING_RULES="xdp-kde-GlobalShortcuts.debug=true"
unset DISPLAY DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY DESKTOP_STARTUP_ID XDG_ACTIVATION_TOKEN

cat >"$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$work</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
dbus-daemon --config-file="$work/bus.conf" --nofork --print-address=3 3>"$work/address" 2>"$work/bus.log" &
pids+=($!)
wait_for "session bus" test -s "$work/address"
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/address")
export DBUS_SESSION_BUS_ADDRESS

# kwin_wayland carries a file capability that a container may forbid; a copy carries none.
cp "$kwin" "$work/kwin_wayland"
"$work/kwin_wayland" --virtual --socket quillet-test --width 1024 --height 768 >"$work/kwin.log" 2>&1 &
kwin_pid=$!
pids+=($kwin_pid)
socket_ready() { [ -S "$XDG_RUNTIME_DIR/quillet-test" ] || ! kill -0 "$kwin_pid" 2>/dev/null; }
wait_for "compositor socket" socket_ready
kill -0 "$kwin_pid" 2>/dev/null || skip "kwin_wayland cannot start here: $(tail -n 3 "$work/kwin.log")"
export WAYLAND_DISPLAY=quillet-test

has_owner() { gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
    -m org.freedesktop.DBus.NameHasOwner "$1" 2>/dev/null | grep -q true; }
no_owner() { ! has_owner "$1"; }
start_kde_portal() {
    "$kde_portal" >>"$work/portal-kde.log" 2>&1 &
    kde_portal_pid=$!
    pids+=($kde_portal_pid)
    wait_for "KDE portal" has_owner org.freedesktop.impl.portal.desktop.kde
}
start_portal() {
    "$portal" >>"$work/portal.log" 2>&1 &
    portal_pid=$!
    pids+=($portal_pid)
    wait_for "portal" has_owner org.freedesktop.portal.Desktop
}
# Ends the portal (portal), KDE's backend of it (kde) or both as a crash would, and waits
# until they have left the bus.
kill_portal() {
    local killed
    case $1 in
    portal) killed=("$portal_pid") ;;
    kde) killed=("$kde_portal_pid") ;;
    both) killed=("$portal_pid" "$kde_portal_pid") ;;
    esac
    { kill -9 "${killed[@]}" && wait "${killed[@]}"; } 2>/dev/null
    [ "$1" = kde ] || wait_for "departure of the portal" no_owner org.freedesktop.portal.Desktop
    [ "$1" = portal ] || wait_for "departure of KDE's portal" no_owner org.freedesktop.impl.portal.desktop.kde
}
start_kde_portal
start_portal
wait_for "global shortcut service" has_owner org.kde.kglobalaccel

# Ctrl+Alt+K (or another key) shows and hides the window, Ctrl+Alt+V shows the clipboard.
record() { printf '{"modifiers":786432,"keyCode":%s,"isTripleTap":false}' "$1" | base64 -w 0; }
write_settings() { # the show/hide shortcut's key code and letter
    cat >"$XDG_CONFIG_HOME/Quillet/defaults.json" <<JSON
{"shortcut":"⌃⌥$2","shortcutKeys":{"data":"$(record "$1")"},
 "clipboardShortcut":"⌃⌥V","clipboardShortcutKeys":{"data":"$(record 9)"}}
JSON
}
write_settings 40 K

components() {
    gdbus call --session -d org.kde.kglobalaccel -o /kglobalaccel -m org.kde.KGlobalAccel.allMainComponents |
        grep -o "\['quillet'" | wc -l
}

# Both shortcuts in the component that KDE names after the portal session's token.
component_has_both() {
    local shortcuts
    shortcuts=$(gdbus call --session -d org.kde.kglobalaccel -o /component/quillet \
        -m org.kde.kglobalaccel.Component.shortcutNames 2>/dev/null)
    [[ $shortcuts == *"'toggle-window'"* && $shortcuts == *"'clipboard'"* ]]
}

run_quillet() { # the log's name; waits until the desktop has both shortcuts and Quillet said so
    "$quillet" >"$work/$1.log" 2>&1 &
    quillet_pid=$!
    pids+=($quillet_pid)
    wait_for "component \"quillet\" with both shortcuts" component_has_both
    bound() { [ "$(count 'The desktop bound the global shortcut' "$work/$1.log")" -ge 2 ]; }
    wait_for "report of both shortcuts in $1.log" bound "$1"
}

# The clipboard shortcut recorded while the session runs, after the show/hide shortcut alone:
# the desktop takes it as well, into the same component, still without BindShortcuts.
created_before=0
if [ -x "$probe" ]; then
    timeout "$limit" "$probe" >"$work/probe.log" 2>&1 ||
        fail "a shortcut added while the session ran did not reach the desktop: $(cat "$work/probe.log")"
    component_has_both || fail "the component \"quillet\" lacks the shortcut added while the session ran"
    grep -q '^clipboard Active Ctrl+Alt+V' "$work/probe.log" || fail "the desktop reported $(cat "$work/probe.log")"
    [ "$(count 'BindShortcuts called' "$work/portal-kde.log")" = 0 ] || fail "BindShortcuts was called for it"
    created_before=$(count 'CreateSession called' "$work/portal-kde.log")
fi

run_quillet first
[ "$(components)" = 1 ] || fail "the desktop has $(components) components named quillet"
[ "$(count 'BindShortcuts called' "$work/portal-kde.log")" = 0 ] || fail "BindShortcuts was called"
grep -q 'bound the global shortcut "Show or hide the Quillet window" to Ctrl+Alt+K' "$work/first.log" ||
    fail "the show/hide shortcut is not on Ctrl+Alt+K"

# The window shown but another window active (each launcher becomes the active window first),
# called forward. With the launcher's token, `quillet --toggle` raises the window on request;
# without one (a key binding's command) the compositor refuses Quillet's own request, and
# Quillet shows the window anew, which KWin puts in front; so does the portal's press (KDE's
# shortcut portal hands out no token). Quillet says when it shows the window anew, before it
# does: by the time the launcher has lost the keyboard, the line is there or never comes.
inactive() { grep -q 'launcher: inactive' "$1"; }
shown_anew() { count 'showing it anew' "$work/first.log"; }
"$launcher" "$quillet" --toggle >"$work/launcher-with.log" 2>&1 &
pids+=($!)
wait_for "the window raised by --toggle with the launcher's token" inactive "$work/launcher-with.log"
[ "$(shown_anew)" = 0 ] || fail "the launcher's token did not raise the window: it was shown anew"
"$launcher" --no-token "$quillet" --toggle >"$work/launcher-without.log" 2>&1 &
pids+=($!)
wait_for "the window raised by --toggle without a token" inactive "$work/launcher-without.log"
[ "$(shown_anew)" = 1 ] || fail "raised without a token and without being shown anew: the check proves nothing"
"$launcher" --no-token true >"$work/launcher-portal.log" 2>&1 &
pids+=($!)
ran() { grep -q 'launcher: ran' "$1"; }
wait_for "another window in front" ran "$work/launcher-portal.log"
gdbus call --session -d org.kde.kglobalaccel -o /component/quillet \
    -m org.kde.kglobalaccel.Component.invokeShortcut toggle-window default >/dev/null ||
    fail "the desktop did not press the show/hide shortcut"
wait_for "the window raised by the portal's shortcut" inactive "$work/launcher-portal.log"

# The next run finds the shortcuts where it left them.
kill "$quillet_pid"
wait "$quillet_pid"
run_quillet second
[ "$(components)" = 1 ] || fail "after a restart the desktop has $(components) components named quillet"
[ "$(count 'BindShortcuts called' "$work/portal-kde.log")" = 0 ] || fail "BindShortcuts was called after a restart"
[ "$(count 'CreateSession called' "$work/portal-kde.log")" = $((created_before + 2)) ] || fail "not one session per run"

# Other keys set in Quillet (Ctrl+Alt+J): the desktop keeps, and reports, the keys it took first.
kill "$quillet_pid"
wait "$quillet_pid"
write_settings 38 J
run_quillet third
grep -q 'bound the global shortcut "Show or hide the Quillet window" to Ctrl+Alt+K' "$work/third.log" ||
    fail "the desktop did not report the keys it kept"
[ "$(count 'BindShortcuts called' "$work/portal-kde.log")" = 0 ] || fail "BindShortcuts was called for other keys"

# Another window in front, the desktop presses the show/hide shortcut: Quillet's window comes
# forward (the launcher's window is no longer the active one).
press_calls_window() { # a name for the launcher's log
    "$launcher" --no-token true >"$work/launcher-$1.log" 2>&1 &
    pids+=($!)
    wait_for "another window in front ($1)" ran "$work/launcher-$1.log"
    gdbus call --session -d org.kde.kglobalaccel -o /component/quillet \
        -m org.kde.kglobalaccel.Component.invokeShortcut toggle-window default >/dev/null ||
        fail "the desktop did not press the show/hide shortcut ($1)"
    wait_for "the window raised by the portal's shortcut ($1)" inactive "$work/launcher-$1.log"
}

# The portal, KDE's backend of it, or both end while Quillet runs and start again: Quillet
# opens its session again with both shortcuts, into the same component, and the shortcut
# works again. (A portal that starts again finds KDE's backend still holding the session of
# the one before under the same name, and refuses the first one.)
for parts in portal kde both; do
    before=$(count 'The desktop bound the global shortcut' "$work/third.log")
    kill_portal "$parts"
    [ "$parts" = portal ] || start_kde_portal
    [ "$parts" = kde ] || start_portal
    bound_again() { [ "$(count 'The desktop bound the global shortcut' "$work/third.log")" -ge $((before + 2)) ]; }
    wait_for "report of both shortcuts bound again after restarting $parts" bound_again
    press_calls_window "restart-$parts"
done
[ "$(components)" = 1 ] || fail "after the portal's restarts the desktop has $(components) components named quillet"
[ "$(count 'BindShortcuts called' "$work/portal-kde.log")" = 0 ] || fail "BindShortcuts was called after a restart"

# A portal that starts after Quillet, on a bus that does not start it on demand: once it is
# there, Quillet binds both shortcuts.
kill "$quillet_pid"
wait "$quillet_pid"
kill_portal both
"$quillet" >"$work/fourth.log" 2>&1 &
quillet_pid=$!
pids+=($quillet_pid)
no_portal_said() { grep -q 'Global shortcuts need an X11 session or a desktop with the GlobalShortcuts portal' "$work/fourth.log"; }
wait_for "Quillet's word that there is no portal" no_portal_said
start_kde_portal
start_portal
bound_late() { [ "$(count 'The desktop bound the global shortcut' "$work/fourth.log")" -ge 2 ]; }
wait_for "report of both shortcuts bound by the portal that came later" bound_late
press_calls_window late
echo "PASS"

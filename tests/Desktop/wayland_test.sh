#!/usr/bin/env bash
# The program on a Wayland session without X: weston's headless compositor with a
# socket and runtime folder of the test's own, a private session bus with a notification
# server (dunst) and a StatusNotifierItem host that draws exported menus
# (tests/Desktop/sni_host.py). The notifier gets no DISPLAY at all.
#
#   wayland_test.sh <norvane4> <quillhaven-sim> <scripts/lib>
#
# With NORVANE_SHOT_DIR set, the compositor's screen with the About box and the event
# log viewer is saved there as wayland.png (weston's screenshooter).
# Exit 0 when every check passed, 1 on a failure, 77 when a tool is missing.
set -uo pipefail
NORVANE4="$1"
SIM="$2"
LIB="$3"
HERE="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=../../scripts/lib/desktop-session.sh
source "$LIB/desktop-session.sh"
# shellcheck source=../../scripts/lib/session-bus.sh
source "$LIB/session-bus.sh"
export LC_ALL=C.UTF-8
unset SESSION_MANAGER QT_QPA_PLATFORM

missing="$(desktop_tools_present)" || { echo "SKIP: $missing"; exit 77; }
missing="$(bus_tools_present)" || { echo "SKIP: $missing"; exit 77; }
for tool in weston weston-screenshooter /usr/bin/python3; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: missing $tool"; exit 77; }
done
/usr/bin/python3 -c 'import dbus, gi' 2>/dev/null || { echo "SKIP: python3-dbus, python3-gi"; exit 77; }
ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so >/dev/null 2>&1 || { echo "SKIP: qt6-wayland"; exit 77; }

ROOT="$(mktemp -d "${TMPDIR:-/tmp}/norvane4-wayland.XXXXXX")"
mkdir -p "$ROOT/data" "$ROOT/runtime" "$ROOT/tmp" "$ROOT/host" "$ROOT/shots" && chmod 700 "$ROOT/runtime"
export XDG_DATA_HOME="$ROOT/data" XDG_RUNTIME_DIR="$ROOT/runtime" TMPDIR="$ROOT/tmp"
DATA_DIR="$XDG_DATA_HOME/Travenor/Norvane4"
MONITOR="$ROOT/monitor.log"
SOCKET="norvane4-test-$$"
SIM_PID="" NOTIFIER_PID="" WESTON_PID="" HOST_PID="" failures=0

cleanup() {
  local pid
  for pid in $NOTIFIER_PID $HOST_PID $SIM_PID $WESTON_PID; do kill "$pid" 2>/dev/null; done
  for pid in $NOTIFIER_PID $HOST_PID $SIM_PID $WESTON_PID; do wait "$pid" 2>/dev/null; done
  bus_stop
  desktop_stop
  if [ -n "${NORVANE_KEEP_TEST_FOLDER:-}" ] && [ "$failures" -ne 0 ]; then echo "kept $ROOT"; else rm -rf "$ROOT"; fi
}
trap cleanup EXIT

# shellcheck source=test-lib.sh
source "$(dirname "$0")/test-lib.sh"

notify_count() { grep -c 'member=Notify$' "$MONITOR"; }
notify_count_is() { [ "$(notify_count)" -ge "$1" ]; }
logged() { grep -q -- "$1" "$ROOT/norvane4.log"; }
# A toplevel window of the notifier, by the start of its title, as the protocol carries it
# to the compositor, and configured (shown) by it.
toplevel_shown() {
  grep -q "xdg_toplevel@[0-9]*\.set_title(\"$1" "$ROOT/norvane4.log" &&
    grep -q 'xdg_toplevel@[0-9]*\.configure' "$ROOT/norvane4.log"
}

# --- the Wayland session: compositor, bus, notification server, tray host -----------
weston --backend=headless-backend.so --socket="$SOCKET" --width=1280 --height=800 --use-pixman --debug \
  --idle-time=0 --no-config >"$ROOT/weston.log" 2>&1 &
WESTON_PID=$!
until_true 100 test -S "$XDG_RUNTIME_DIR/$SOCKET" || { echo "FAIL: weston did not start"; exit 1; }
# dunst draws on an X display of its own (it has no drawing for this compositor); the
# notifier never sees that display.
desktop_start "$ROOT/desktop" 1024x600 nopanel || { echo "FAIL: no X display for dunst"; exit 1; }
DUNST_DISPLAY="$DISPLAY"
bus_start "$ROOT/bus" || { echo "FAIL: no bus"; exit 1; }
bus_monitor "$MONITOR"
dunst_start "$ROOT/dunst" || { echo "FAIL: no dunst"; exit 1; }
/usr/bin/python3 "$HERE/sni_host.py" "$ROOT/host" >"$ROOT/host.log" 2>&1 &
HOST_PID=$!
until_true 100 test -e "$ROOT/host/host-ready" || { echo "FAIL: tray host"; exit 1; }

machine_with_entry "Wayland MFP" || { echo "FAIL: machine"; exit 1; }

# --- the notifier, as a Wayland session without X starts it -------------------------
env -u DISPLAY WAYLAND_DISPLAY="$SOCKET" XDG_SESSION_TYPE=wayland WAYLAND_DEBUG=client \
  "$NORVANE4" >"$ROOT/norvane4.log" 2>&1 &
NOTIFIER_PID=$!
check "it starts on Qt's Wayland platform" until_true 150 logged 'wl_display@1.get_registry'
check "  and keeps running (no 'cannot connect to a screen')" bash -c "sleep 2; kill -0 $NOTIFIER_PID"
check "  without a word on the terminal about the platform" test "$(grep -c '^Norvane4:' "$ROOT/norvane4.log")" -eq 0

# The tray: a StatusNotifierItem, with its menu exported for the host to draw.
check "the tray icon registers as a StatusNotifierItem with a menu" until_true 150 test -s "$ROOT/host/menu.txt"
check "  the menu is exported (not /NO_DBUSMENU)" bash -c "! grep -q NO_DBUSMENU '$ROOT/host/menu-path.txt'"
for label in "設定" "イベント履歴" "ログイン" "バージョン情報" "終了" "  Wayland MFP"; do
  check "  the host's menu shows $label" grep -q "^ *$label" "$ROOT/host/menu.txt"
done

# An event: the desktop's notification (the default on Wayland).
sleep 2
machine scan alice pdf "Wayland report"
check "a scan is told through the desktop's notifications" until_true 300 bash -c "grep -q 'string \"スキャン - Wayland MFP\"' '$MONITOR'"
check "  dunst shows it" until_true 50 bash -c "[ \"\$(DISPLAY=$DUNST_DISPLAY dunstctl count displayed)\" -ge 1 ]"

# Windows: the About box from the host's menu, the event log viewer from the desktop entry.
echo "バージョン情報" >"$ROOT/host/click"
check "About opens from the host's menu, as a Wayland window" until_true 150 toplevel_shown "バージョン情報"
env -u DISPLAY WAYLAND_DISPLAY="$SOCKET" XDG_SESSION_TYPE=wayland "$NORVANE4" --event-log
check "the event log viewer opens from the desktop entry's action" until_true 150 toplevel_shown "イベント履歴"
sleep 1
(cd "$ROOT/shots" && WAYLAND_DISPLAY="$SOCKET" timeout 20 weston-screenshooter)
SHOT="$(ls "$ROOT"/shots/*.png 2>/dev/null | head -n 1)"
check "weston's screenshot of the session" test -s "$SHOT"
if [ -n "${NORVANE_SHOT_DIR:-}" ] && [ -n "$SHOT" ]; then cp "$SHOT" "$NORVANE_SHOT_DIR/wayland.png"; fi

# The end, as the desktop entry's Exit does it.
env -u DISPLAY WAYLAND_DISPLAY="$SOCKET" XDG_SESSION_TYPE=wayland "$NORVANE4" --exit
wait "$NOTIFIER_PID"; code=$?; NOTIFIER_PID=""
check "the notifier ends with 0 (got $code)" test "$code" -eq 0

echo "$failures failed"
[ "$failures" -eq 0 ]

#!/usr/bin/env bash
# What a screen reader reads: the real norvane4 and quillhaven-sim on a real desktop
# (Xvfb, openbox, trayer) with the accessibility bus (AT-SPI) on a session bus of the
# test's own. Every window of the program is opened as a person would open it and its
# tree is walked (walk_windows.py); an interactive control without a name fails the test.
#
#   accessibility_test.sh <norvane4> <quillhaven-sim> <scripts/lib/desktop-session.sh>
#
# Exit 0 when every control has a name, 1 otherwise, 77 when a tool is missing.
set -uo pipefail
NORVANE4="$1"
SIM="$2"
# shellcheck source=../../scripts/lib/desktop-session.sh
source "$3"
# shellcheck source=../../scripts/lib/session-bus.sh
source "$(dirname "$3")/session-bus.sh"
HERE="$(cd "$(dirname "$0")" && pwd)"
export LC_ALL=C.UTF-8
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS

missing="$(desktop_tools_present)" || { echo "SKIP: $missing"; exit 77; }
PYTHON=/usr/bin/python3  # the system's, which has the AT-SPI bindings
BUS_LAUNCHER=/usr/libexec/at-spi-bus-launcher
REGISTRY=/usr/libexec/at-spi2-registryd
for tool in dbus-daemon "$BUS_LAUNCHER" "$REGISTRY" "$PYTHON"; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: missing $tool"; exit 77; }
done
"$PYTHON" -c 'import pyatspi' 2>/dev/null || { echo "SKIP: missing pyatspi for $PYTHON"; exit 77; }

ROOT="$(mktemp -d "${TMPDIR:-/tmp}/norvane4-a11y.XXXXXX")"
mkdir -p "$ROOT/data" "$ROOT/runtime" "$ROOT/tmp" && chmod 700 "$ROOT/runtime"
export XDG_DATA_HOME="$ROOT/data" XDG_RUNTIME_DIR="$ROOT/runtime" TMPDIR="$ROOT/tmp"
# Nothing of the person's own desktop settings is read.
export XDG_CONFIG_HOME="$ROOT/config" HOME="$ROOT"
PIDS=()

cleanup() {
  local i
  for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do kill "${PIDS[$i]}" 2>/dev/null; done
  for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do wait "${PIDS[$i]}" 2>/dev/null; done
  bus_stop
  desktop_stop
  rm -rf "$ROOT"
}
trap cleanup EXIT

desktop_start "$ROOT/desktop" 1280x800 || { echo "FAIL: no desktop"; exit 1; }

# A session bus of the test's own: nothing is asked of, or shown to, the machine's
# own session.
bus_start "$ROOT/bus" || { echo "FAIL: the session bus did not start"; cat "$ROOT/bus/bus.log"; exit 1; }

# The accessibility bus beside it, and the registry that lists the applications on it.
"$BUS_LAUNCHER" --launch-immediately --a11y=1 >"$ROOT/bus-launcher.log" 2>&1 &
PIDS+=($!)
for _ in $(seq 100); do xprop -root AT_SPI_BUS 2>/dev/null | grep -q '"' && break; sleep 0.1; done
"$REGISTRY" >"$ROOT/registry.log" 2>&1 &
PIDS+=($!)

# Qt's bridge to the bus stays on whatever the desktop's settings say.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 NO_AT_BRIDGE=0
"$PYTHON" "$HERE/walk_windows.py" "$NORVANE4" "$SIM" "$ROOT"

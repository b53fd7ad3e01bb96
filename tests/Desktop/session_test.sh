#!/usr/bin/env bash
# The program under an X session manager: tests/Desktop/session_manager.cpp speaks XSMP
# to it as xfce4-session or ksmserver would, on an X desktop with a tray host.
#
#   session_test.sh <norvane4> <session manager> <scripts/lib>
#
# A checkpoint (a save without the end of the session) saves and leaves the program
# running; the program asks not to be restarted; a restored start (Qt's "-session"
# words) and the autostart entry's start at the same log-in leave one instance and no
# box; the end of the session ends it with 0, saved.
# Exit 0 when every check passed, 1 on a failure, 77 when a tool is missing.
set -uo pipefail
NORVANE4="$1"
MANAGER="$2"
LIB="$3"
# shellcheck source=../../scripts/lib/desktop-session.sh
source "$LIB/desktop-session.sh"
export LC_ALL=C.UTF-8
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS SESSION_MANAGER

missing="$(desktop_tools_present)" || { echo "SKIP: $missing"; exit 77; }

ROOT="$(mktemp -d "${TMPDIR:-/tmp}/norvane4-session.XXXXXX")"
mkdir -p "$ROOT/data" "$ROOT/runtime" "$ROOT/tmp" "$ROOT/home" && chmod 700 "$ROOT/runtime"
# ICE reads the person's ~/.ICEauthority: a home of the test's own.
export XDG_DATA_HOME="$ROOT/data" XDG_RUNTIME_DIR="$ROOT/runtime" TMPDIR="$ROOT/tmp" HOME="$ROOT/home"
DATA_DIR="$XDG_DATA_HOME/Travenor/Norvane4"
EVENTS="$ROOT/manager.log"
MANAGER_PID="" NOTIFIER_PID="" failures=0

cleanup() {
  exec 7>&- 2>/dev/null
  local pid
  for pid in $NOTIFIER_PID $MANAGER_PID; do kill "$pid" 2>/dev/null; done
  for pid in $NOTIFIER_PID $MANAGER_PID; do wait "$pid" 2>/dev/null; done
  desktop_stop
  if [ -n "${NORVANE_KEEP_TEST_FOLDER:-}" ] && [ "$failures" -ne 0 ]; then echo "kept $ROOT"; else rm -rf "$ROOT"; fi
}
trap cleanup EXIT

# shellcheck source=test-lib.sh
source "$(dirname "$0")/test-lib.sh"

said() { grep -q -- "$1" "$EVENTS"; }
said_times() { [ "$(grep -c -- "$1" "$EVENTS")" -ge "$2" ]; }
tell() { printf '%s\n' "$1" >&7; }
running() { kill -0 "$NOTIFIER_PID" 2>/dev/null; }
stamp() { stat -c '%i %.9Y' "$DATA_DIR/data.dat" 2>/dev/null; }
# No box and no window of the program came up (an error box is captioned Norvane4).
nothing_shown() { no_window "Norvane4" && no_window "イベント履歴" && no_window "アプリケーション"; }

desktop_start "$ROOT/desktop" 1280x800 || { echo "FAIL: no desktop"; exit 1; }
mkfifo "$ROOT/manager.in"
"$MANAGER" <"$ROOT/manager.in" >"$EVENTS" 2>"$ROOT/manager.err" &
MANAGER_PID=$!
exec 7>"$ROOT/manager.in"
until_true 100 said '^address ' || { echo "FAIL: the session manager did not start"; cat "$ROOT/manager.err"; exit 1; }
export SESSION_MANAGER="$(sed -n 's/^address //p' "$EVENTS" | head -n 1)"

# --- the session's program ----------------------------------------------------------
QT_QPA_PLATFORM=xcb "$NORVANE4" >>"$ROOT/norvane4.log" 2>&1 &
NOTIFIER_PID=$!
check "the program joins the session" until_true 150 said '^registered .* previous -$'
until_true 100 test -e "$DATA_DIR/config.dat"
sleep 1

# --- a checkpoint: saved, and the program runs on -----------------------------------
before="$(stamp)"
sleep 0.01
tell save
check "a checkpoint is answered" until_true 100 said '^save-done 1$'
check "  the data file was saved" test "$(stamp)" != "$before"
sleep 1
check "  the program runs on" running
check "  it asks not to be restarted (RestartNever)" said '^property RestartStyleHint 3$'
check "  its restart command is Qt's: the program and -session" said '^property RestartCommand .*norvane4 -session [^ ]*$'
RESTART_ID="$(sed -n 's/^property RestartCommand .* -session \([^ ]*\)$/\1/p' "$EVENTS" | tail -n 1)"

# --- a start with the session's words while it runs: nothing happens ----------------
timeout 60 "$NORVANE4" -session "$RESTART_ID" >>"$ROOT/norvane4.log" 2>&1
code=$?
check "a restored start beside the running one ends with 11 (got $code)" test "$code" -eq 11
timeout 60 "$NORVANE4" --autostart >>"$ROOT/norvane4.log" 2>&1
code=$?
check "the autostart entry's start beside it ends with 11 (got $code)" test "$code" -eq 11
sleep 1
check "  no box and no window came up" nothing_shown
check "  the first one still runs" running

# --- the end of the session ---------------------------------------------------------
before="$(stamp)"
sleep 0.01
tell shutdown
check "the end of the session: the save is answered" until_true 100 said_times '^save-done 1$' 2
tell die
wait "$NOTIFIER_PID"; code=$?; NOTIFIER_PID=""
check "  the program ends with 0 (got $code)" test "$code" -eq 0
check "  with the data file saved" test "$(stamp)" != "$before"

# --- the next log-in: a restoring manager and the autostart entry both start it -----
"$NORVANE4" -session "$RESTART_ID" >>"$ROOT/norvane4.log" 2>&1 &
NOTIFIER_PID=$!
# (The start beside the running one registered under the old id too: a second time now.)
check "a restored start runs and rejoins under its old id" \
  until_true 150 said_times "^registered ${RESTART_ID%%_*} previous ${RESTART_ID%%_*}\$" 2
# It holds the instance when its channel is there.
check "  and is the running instance" until_true 150 test -S "$XDG_RUNTIME_DIR/OsmarkNorvane4MainFrame"
timeout 60 "$NORVANE4" --autostart >>"$ROOT/norvane4.log" 2>&1
code=$?
check "the autostart entry's start then ends with 11 (got $code)" test "$code" -eq 11
sleep 1
check "  one instance, no box, no window" nothing_shown
check "  the restored one runs" running
check "no start failed (message 175)" bash -c "! grep -q 'アプリケーションの初期化に失敗しました' '$ROOT/norvane4.log'"
tell die
wait "$NOTIFIER_PID"; code=$?; NOTIFIER_PID=""
check "the restored program ends with 0 at the end of the session (got $code)" test "$code" -eq 0
tell quit
wait "$MANAGER_PID" 2>/dev/null
exec 7>&-

# --- a session manager that goes away: the program runs on, quietly, and ends well ---
EVENTS="$ROOT/manager2.log"
mkfifo "$ROOT/manager2.in"
"$MANAGER" <"$ROOT/manager2.in" >"$EVENTS" 2>>"$ROOT/manager.err" &
MANAGER_PID=$!
exec 7>"$ROOT/manager2.in"
until_true 100 said '^address ' || { echo "FAIL: the second session manager did not start"; exit 1; }
SESSION_MANAGER="$(sed -n 's/^address //p' "$EVENTS" | head -n 1)" QT_QPA_PLATFORM=xcb \
  "$NORVANE4" >>"$ROOT/norvane4.log" 2>&1 &
NOTIFIER_PID=$!
check "the program joins the second session" until_true 150 said '^registered '
kill -9 "$MANAGER_PID"; wait "$MANAGER_PID" 2>/dev/null; MANAGER_PID=""
exec 7>&-
cpu() { awk '{print $14 + $15}' "/proc/$NOTIFIER_PID/stat"; }
sleep 1
before_cpu="$(cpu)"
sleep 2
check "the session manager killed: the program runs on" running
spent=$(( $(cpu) - before_cpu ))
check "  without spinning on the dead connection ($spent ticks of CPU in 2 s)" test "$spent" -lt 50
before="$(stamp)"
sleep 0.01
"$NORVANE4" --exit >>"$ROOT/norvane4.log" 2>&1
wait "$NOTIFIER_PID"; code=$?; NOTIFIER_PID=""
check "  its Exit ends it with 0 (got $code)" test "$code" -eq 0
check "  with the data file saved" test "$(stamp)" != "$before"

echo "$failures failed"
[ "$failures" -eq 0 ]

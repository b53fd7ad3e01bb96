#!/usr/bin/env bash
# The desktop's notifications, against a real notification server: dunst on a private
# session bus (a dbus-daemon of the test's own), on an X desktop without any tray host
# (Xvfb and openbox, no panel), driven with dunstctl as a person would use dunst.
#
#   notifications_test.sh <norvane4> <quillhaven-sim> <scripts/lib> [screenshot tool]
#
# With NORVANE_SHOT_DIR set (and the screenshot tool given) the desktop with the first
# event's notification is saved there as desktop-notification.png, and with its actions
# in dunst's menu (drawn by dmenu, where it is installed) as
# desktop-notification-actions.png.
# Exit 0 when every check passed, 1 on a failure, 77 when a tool is missing.
set -uo pipefail
NORVANE4="$1"
SIM="$2"
LIB="$3"
SHOOTER="${4:-}"
# shellcheck source=../../scripts/lib/desktop-session.sh
source "$LIB/desktop-session.sh"
# shellcheck source=../../scripts/lib/session-bus.sh
source "$LIB/session-bus.sh"
export LC_ALL=C.UTF-8
unset WAYLAND_DISPLAY SESSION_MANAGER

missing="$(desktop_tools_present)" || { echo "SKIP: $missing"; exit 77; }
missing="$(bus_tools_present)" || { echo "SKIP: $missing"; exit 77; }

ROOT="$(mktemp -d "${TMPDIR:-/tmp}/norvane4-notify.XXXXXX")"
mkdir -p "$ROOT/data" "$ROOT/runtime" "$ROOT/tmp" && chmod 700 "$ROOT/runtime"
export XDG_DATA_HOME="$ROOT/data" XDG_RUNTIME_DIR="$ROOT/runtime" TMPDIR="$ROOT/tmp"
DATA_DIR="$XDG_DATA_HOME/Travenor/Norvane4"
MONITOR="$ROOT/monitor.log"
SIM_PID="" NOTIFIER_PID="" failures=0

cleanup() {
  [ -n "$NOTIFIER_PID" ] && kill "$NOTIFIER_PID" 2>/dev/null
  [ -n "$SIM_PID" ] && kill "$SIM_PID" 2>/dev/null
  local pid
  for pid in $NOTIFIER_PID $SIM_PID; do wait "$pid" 2>/dev/null; done
  bus_stop
  desktop_stop
  if [ -n "${NORVANE_KEEP_TEST_FOLDER:-}" ] && [ "$failures" -ne 0 ]; then echo "kept $ROOT"; else rm -rf "$ROOT"; fi
}
trap cleanup EXIT

# shellcheck source=test-lib.sh
source "$(dirname "$0")/test-lib.sh"

# dunst's notifications as it lists them: displayed ones are not listed by dunstctl, so
# the count is read, and what was shown is read from its history once closed.
displayed() { dunstctl count displayed; }
displayed_is() { [ "$(displayed)" -eq "$1" ]; }
history_has() { dunstctl history | grep -q -- "$1"; }
# The n-th Notify call of norvane4 that the bus carried, whole (arguments and hints).
notify_call() {
  awk -v want="$1" '/^(method|signal|error)/ {inside = 0} /member=Notify$/ {n++; inside = (n == want)} inside' "$MONITOR"
}
call_says() { grep -q -- "$2" <<<"$(notify_call "$1")"; }  # call_says <n> <pattern>
notify_count() { grep -c 'member=Notify$' "$MONITOR"; }
told() { grep -q -- "関連情報：$1" "$MONITOR"; }  # an event with this related information was told
notify_count_is() { [ "$(notify_count)" -ge "$1" ]; }
# The id dunst gave the n-th notification (its answer, in order).
notify_id() {
  awk -v want="$1" '/^method call.*member=Notify$/ {n++; if (n == want) {serial = $0; sub(/.*serial=/, "", serial); sub(/ .*/, "", serial)}}
    serial != "" && /^method return/ && $0 ~ ("reply_serial=" serial "$") {getline; print $2; exit}' "$MONITOR"
}
event_notifications() {  # Notify calls with the category of an event
  awk '/^(method|signal|error)/ {inside = 0} /member=Notify$/ {inside = 1}
    inside && /string "x-travenor.document"/ {n++} END {print n + 0}' "$MONITOR"
}
closed_by_program() { [ -n "$1" ] && grep -A1 'member=CloseNotification$' "$MONITOR" | grep -q "uint32 $1\$"; }

# The action a person picks in dunst's context menu (dunstctl context runs this as its
# dmenu): the line of the wanted action of the newest notification.
# For the screenshot the menu is dmenu's, drawn for a person to see.
cat >"$ROOT/pick-action" <<'PICK'
#!/bin/sh
here="$(dirname "$0")"
if [ -e "$here/show-menu" ]; then
  exec dmenu -l 8 -fn "Noto Sans CJK JP-11" -nb "#f4f6f8" -nf "#1b1f23" -sb "#3a6ea5" -sf "#ffffff" -p "Norvane4"
fi
want="$(cat "$here/wanted-action")"
grep -- ",$want\]\$" | tail -n 1
PICK
chmod +x "$ROOT/pick-action"
invoke_action() {  # invoke_action <key>: as a person choosing it in dunst's menu
  printf '%s' "$1" >"$ROOT/wanted-action"
  dunstctl context
}

# --- a desktop without any tray host, with a notification server -------------------
desktop_start "$ROOT/desktop" 1280x800 nopanel || { echo "FAIL: no desktop"; exit 1; }
bus_start "$ROOT/bus" || { echo "FAIL: no bus"; exit 1; }
bus_monitor "$MONITOR"
dunst_start "$ROOT/dunst" "$ROOT/pick-action" || { echo "FAIL: no dunst"; exit 1; }

machine_with_entry "Desktop MFP" || { echo "FAIL: machine"; exit 1; }
check "the settings file has the notification style, by the desktop" grep -q '^UI_NOTIFICATION_STYLE = 0$' "$DATA_DIR/config.dat"
# Overdue notices are shown as they come (the entry's notice display 2).
sed -i 's|<NotifyDisplay>1</NotifyDisplay>|<NotifyDisplay>2</NotifyDisplay>|' "$DATA_DIR/data.dat"

QT_QPA_PLATFORM=xcb "$NORVANE4" >>"$ROOT/norvane4.log" 2>&1 &
NOTIFIER_PID=$!

# --- without a tray host the first start says how to reach the program -------------
check "no tray host: a notification says how to reach the program" until_true 200 notify_count_is 1
check "  it says that the program runs" call_says 1 'string "Norvane4 は動作しています"'
check "  and dunst shows it" until_true 50 displayed_is 1

# --- an event: the desktop's notification, not the popup ---------------------------
sleep 2  # the subscription
machine scan alice pdf "Quarterly report"
check "a scan is told through the desktop's notifications" until_true 300 notify_count_is 2
check "  summary: the event and the machine" call_says 2 'string "スキャン - Desktop MFP"'
check "  text: the user and the document" call_says 2 'ユーザー名：Alice Tanaka'
check "  category hint of a document event" call_says 2 'string "x-travenor.document"'
image_data() { grep -A2 'string "image-data"' <<<"$(notify_call 2)" | grep -q 'struct {'; }
check "  the thumbnail as image data (iiibiiay)" image_data
for key in default preview save eventlog; do
  check "  action $key" call_says 2 "string \"$key\""
done
check "  dunst shows it" until_true 50 displayed_is 2
check "  no popup of the program's own" no_window "イベント閲覧"
if [ -n "${NORVANE_SHOT_DIR:-}" ] && [ -n "$SHOOTER" ]; then
  # The notification, and its actions as dunst offers them (its context menu).
  sleep 1
  QT_QPA_PLATFORM=xcb "$SHOOTER" --grab "$NORVANE_SHOT_DIR/desktop-notification.png"
  if command -v dmenu >/dev/null; then
    touch "$ROOT/show-menu"
    dunstctl context &
    sleep 1.5
    QT_QPA_PLATFORM=xcb "$SHOOTER" --grab "$NORVANE_SHOT_DIR/desktop-notification-actions.png"
    xdotool key Escape
    wait $!
    rm -f "$ROOT/show-menu"
  fi
fi
ID1="$(notify_id 2)"

# --- read elsewhere: the notification is withdrawn ----------------------------------
"$NORVANE4" --event-log
check "the event log viewer opens from the desktop entry's action" until_true 100 has_window "イベント履歴"
VIEWER="$(window_titled "イベント履歴")"
xdotool windowactivate --sync "$VIEWER"
read -r VX VY VW VH < <(xwininfo -id "$VIEWER" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
  /^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {print x, y, w, h}')
xdotool mousemove $((VX + VW * 300 / 580)) $((VY + VH * 69 / 272 + 34)) click --repeat 2 --delay 80 1
check "the event's details open from the viewer" until_true 100 has_window "イベント閲覧"
check "read in the viewer: its notification is withdrawn (CloseNotification $ID1)" until_true 100 closed_by_program "$ID1"
check "  dunst no longer shows it" until_true 50 displayed_is 1
check "  and keeps it in its history" history_has "Quarterly report"
xdotool windowactivate --sync "$(window_titled "イベント閲覧")" key Escape
until_true 50 no_window "イベント閲覧"
xdotool windowactivate --sync "$VIEWER" key Escape

# --- an action of the notification does what the popup's button does ---------------
machine scan alice pdf "Floor plan"
check "a second scan is told" until_true 300 notify_count_is 3
until_true 50 displayed_is 2
invoke_action default
check "its details action opens the event's details window" until_true 100 has_window "イベント閲覧"
ID2="$(notify_id 3)"
check "  the event is read: the notification goes" until_true 100 displayed_is 1
xdotool windowactivate --sync "$(window_titled "イベント閲覧")" key Escape

machine scan alice pdf "Minutes"
check "a third scan is told" until_true 300 notify_count_is 4
until_true 50 displayed_is 2
invoke_action eventlog
check "its event-log action opens the event log viewer" until_true 100 has_window "イベント履歴"
xdotool windowactivate --sync "$(window_titled "イベント履歴")" key Escape
until_true 50 no_window "イベント履歴"

# --- the due-date reminder -----------------------------------------------------------
machine notice alice 2 "トナーの交換期限を過ぎています"
check "an overdue notice is told as a reminder" until_true 300 bash -c "grep -q 'string \"x-travenor.notice\"' '$MONITOR'"
REMINDER="$(notify_count)"
check "  with its counts" call_says "$REMINDER" '期限超過：1件'
check "  and its action" call_says "$REMINDER" 'string "notices"'
check "  the viewer does not come up by itself" no_window "本日の期限お知らせ一覧"
invoke_action notices
check "its action shows the notices in the viewer" until_true 100 has_window "本日の期限お知らせ一覧"
xdotool windowactivate --sync "$(window_titled "本日の期限お知らせ一覧")" key Escape

# Dismissed by the person: seen, as the popup's Close button says.
machine scan alice pdf "Dismissed one"
check "a scan to dismiss is told" until_true 300 told "Dismissed one"
dunstctl close-all  # (its read flag is checked in the saved log below)
until_true 50 displayed_is 0

# Preview: the details window opens and the preview runs there, where it can be followed.
machine scan alice pdf "Agenda"
check "a scan for the preview is told" until_true 300 told "Agenda"
until_true 50 displayed_is 1
invoke_action preview
check "its preview action opens the event's details window" until_true 100 has_window "イベント閲覧"
preview_fetched() { find "$XDG_RUNTIME_DIR" -name 'prev.pdf' -size +0 | grep -q .; }
check "  and the preview is fetched there" until_true 200 preview_fetched
# Nothing here opens a PDF: the box that says so is answered, then the window closed.
close_titled() {  # close_titled <title>: Escape to each such window until none is left
  local i id
  for i in 1 2 3 4 5; do
    id="$(window_titled "$1")" || return 0
    xdotool windowactivate --sync "$id" key Escape 2>/dev/null
    sleep 0.3
  done
}
sleep 2
close_titled "Norvane4"
close_titled "イベント閲覧"

# --- the end: what the program still shows is withdrawn ------------------------------
machine scan alice pdf "Left unread"
check "a last scan is told" until_true 300 told "Left unread"
until_true 50 displayed_is 1

# --- the person chose the program's popups ------------------------------------------
"$NORVANE4" --exit
wait "$NOTIFIER_PID"; code=$?; NOTIFIER_PID=""
check "the notifier ends with 0 (got $code)" test "$code" -eq 0
check "  its notifications are withdrawn (their actions would reach nobody)" until_true 50 displayed_is 0
# The saved log: the read flag of the event with this related information.
read_flag_of() {
  awk -v want="$1" '/<Info>/ {getline; info = $0} /<Read>/ {if (index(info, want)) {print; exit}}' "$DATA_DIR/data.dat" |
    sed 's/[^0-9]//g'
}
check "  the dismissed event is read" test "$(read_flag_of 'Dismissed one')" = 1
check "  the event whose details opened from its notification is read" test "$(read_flag_of 'Floor plan')" = 1
sed -i 's/^UI_NOTIFICATION_STYLE = .*/UI_NOTIFICATION_STYLE = 1/' "$DATA_DIR/config.dat"
SENT="$(event_notifications)"
QT_QPA_PLATFORM=xcb "$NORVANE4" >>"$ROOT/norvane4.log" 2>&1 &
NOTIFIER_PID=$!
sleep 3
machine scan alice pdf "Popup only"
check "style 1: the program's popup shows" until_true 300 has_window "イベント閲覧"
sleep 1
# Only the note about the missing tray host may have gone to the server meanwhile.
check "  and no event notification was sent" test "$(event_notifications)" -eq "$SENT"
"$NORVANE4" --exit
wait "$NOTIFIER_PID"; code=$?; NOTIFIER_PID=""
check "  the notifier ends with 0 (got $code)" test "$code" -eq 0

echo "$failures failed"
[ "$failures" -eq 0 ]

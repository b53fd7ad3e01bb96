#!/usr/bin/env bash
# The real norvane4 and quillhaven-sim on a real desktop (Xvfb, openbox, trayer),
# driven with xdotool as a person would: the tray icon, a click on it, a popup that
# arrives while the person types elsewhere, the tray menu while a modal window is open,
# and the shutdown with each window open.
#
#   desktop_test.sh <norvane4> <quillhaven-sim> <scripts/lib/desktop-session.sh> [<desktop_data>]
#
# Exit 0 when every check passed, 1 on a failure, 77 when a desktop tool is missing.
set -uo pipefail
NORVANE4="$1"
SIM="$2"
DESKTOP_DATA="${4:-}"
# shellcheck source=../../scripts/lib/desktop-session.sh
source "$3"
export LC_ALL=C.UTF-8
# The X desktop of the test alone: no Wayland, no session bus (its tray host is XEmbed).
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS

missing="$(desktop_tools_present)" || { echo "SKIP: $missing"; exit 77; }

ROOT="$(mktemp -d "${TMPDIR:-/tmp}/norvane4-desktop.XXXXXX")"
mkdir -p "$ROOT/data" "$ROOT/runtime" "$ROOT/tmp" && chmod 700 "$ROOT/runtime"
export XDG_DATA_HOME="$ROOT/data" XDG_RUNTIME_DIR="$ROOT/runtime" TMPDIR="$ROOT/tmp"
DATA_DIR="$XDG_DATA_HOME/Travenor/Norvane4"
SIM_PID="" SIM2_PID="" NOTIFIER_PID="" TARGET_PID="" failures=0

cleanup() {
  [ -n "$NOTIFIER_PID" ] && kill "$NOTIFIER_PID" 2>/dev/null
  [ -n "$TARGET_PID" ] && kill "$TARGET_PID" 2>/dev/null
  [ -n "$SIM_PID" ] && kill "$SIM_PID" 2>/dev/null
  [ -n "$SIM2_PID" ] && kill "$SIM2_PID" 2>/dev/null
  # Only these: a bare wait would also wait for the desktop's own processes, forever.
  local pid
  for pid in $NOTIFIER_PID $TARGET_PID $SIM_PID $SIM2_PID; do wait "$pid" 2>/dev/null; done
  desktop_stop
  rm -rf "$ROOT"
}
trap cleanup EXIT

# shellcheck source=test-lib.sh
source "$(dirname "$0")/test-lib.sh"

inside_workarea() {  # the window's frame lies wholly inside the work area
  local fx fy fw fh ax ay aw ah
  read -r fx fy fw fh < <(desktop_frame "$1")
  read -r ax ay aw ah < <(desktop_workarea)
  echo "   frame $fx,$fy ${fw}x$fh in work area $ax,$ay ${aw}x$ah"
  [ "$fx" -ge "$ax" ] && [ "$fy" -ge "$ay" ] && [ $((fx + fw)) -le $((ax + aw)) ] && [ $((fy + fh)) -le $((ay + ah)) ]
}
at_corner() {  # ... and its bottom-right corner is the work area's
  local fx fy fw fh ax ay aw ah
  read -r fx fy fw fh < <(desktop_frame "$1")
  read -r ax ay aw ah < <(desktop_workarea)
  [ $((fx + fw)) -eq $((ax + aw)) ] && [ $((fy + fh)) -eq $((ay + ah)) ]
}

# The tray icon: a window of norvane4 embedded in trayer's panel.
tray_icon() {
  xwininfo -root -tree | awk '/"panel": \("panel" "trayer"\)/ {inpanel=1; next}
    inpanel && /\("norvane4" / {print $1; exit}'
}
tray_present() { test -n "$(tray_icon)"; }
tray_centre() {
  local id="$1"
  xwininfo -id "$id" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
    /^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {print int(x + w / 2), int(y + h / 2)}'
}

menu_open() {  # a menu window of norvane4 is mapped on the root window
  local id
  for id in $(xwininfo -root -children | awk '/\("norvane4" "Norvane4"\)/ {print $1}'); do
    xwininfo -id "$id" | awk '/Map State: IsViewable/ {v=1} /^ *Width:/ {w=$2} END {exit !(v && w > 10)}' && return 0
  done
  return 1
}

start_notifier() {
  QT_QPA_PLATFORM=xcb "$NORVANE4" >>"$ROOT/norvane4.log" 2>&1 &
  NOTIFIER_PID=$!
  until_true 150 tray_present
}

# Ends the running instance as the desktop entry's Exit action does; the instance must
# end with 0 and save the data file.
stop_notifier_with() {
  local what="$1" before code
  # The file is replaced by a rename: a new inode, whatever the clock's resolution.
  before="$(stat -c '%i %.9Y' "$DATA_DIR/data.dat" 2>/dev/null)"
  sleep 0.01
  "$NORVANE4" --exit
  check "exit action answered 0 with $what open" test $? -eq 0
  wait "$NOTIFIER_PID"
  code=$?
  NOTIFIER_PID=""
  check "norvane4 ended with 0 with $what open (got $code)" test "$code" -eq 0
  check "data file saved at the shutdown with $what open" test "$(stat -c '%i %.9Y' "$DATA_DIR/data.dat")" != "$before"
}

# --- the desktop, the machine and one entry -----------------------------------------
desktop_start "$ROOT/desktop" 1280x800 || { echo "FAIL: no desktop"; exit 1; }
machine_with_entry "Desktop MFP" || { echo "FAIL: machine"; exit 1; }

# --- the tray icon and a click on it ------------------------------------------------
start_notifier || { fail "tray icon embedded in the panel"; exit 1; }
pass "tray icon embedded in the panel"
ICON="$(tray_icon)"
read -r IX IY < <(tray_centre "$ICON")
xdotool mousemove "$IX" "$IY" click 1
check "a click on the tray icon opens the event log viewer" until_true 100 has_window "イベント履歴"
VIEWER="$(window_titled "イベント履歴")"
check "viewer inside the work area" inside_workarea "$VIEWER"
check "viewer in the work area's bottom-right corner" at_corner "$VIEWER"
xdotool windowactivate --sync "$VIEWER" key Escape
until_true 50 no_window "イベント履歴"

# --- a popup while the person types elsewhere ---------------------------------------
xev -name typing-target -geometry 320x200+40+40 >"$ROOT/typed.log" 2>&1 &
TARGET_PID=$!
target_present() { xdotool search --name typing-target >/dev/null 2>&1; }
until_true 50 target_present
TARGET="$(xdotool search --name typing-target | head -n 1)"
[ -n "$TARGET" ] || { fail "the window to type into"; exit 1; }
xdotool windowactivate --sync "$TARGET"
xdotool mousemove 300 300
FOCUS_BEFORE="$(xdotool getwindowfocus)"
ACTIVE_BEFORE="$(xprop -root _NET_ACTIVE_WINDOW)"
machine scan alice pdf "Quarterly report"
check "a popup appears for the scan" until_true 200 has_window "イベント閲覧"
POPUP="$(window_titled "イベント閲覧")"
sleep 0.5
check "popup inside the work area" inside_workarea "$POPUP"
check "popup in the work area's bottom-right corner" at_corner "$POPUP"
check "popup does not take the keyboard focus" test "$(xdotool getwindowfocus)" = "$FOCUS_BEFORE"
check "popup does not become the active window" test "$(xprop -root _NET_ACTIVE_WINDOW)" = "$ACTIVE_BEFORE"
: >"$ROOT/typed.log"
xdotool key x
sleep 0.5
check "a key typed goes to the other window" grep -q 'keysym 0x78, x' "$ROOT/typed.log"
check "the popup is still open after the key" has_window "イベント閲覧"
check "the popup closes by itself after its erase time" until_true 200 no_window "イベント閲覧"

# --- shell: the keyboard's ways to the newest popup ---------------------------------
# A popup never takes the keyboard by itself; asked for, it does: the global key
# Super+N, the tray menu's item and "norvane4 --popup". Escape then closes it.
popup_has_keyboard() { [ "$(xdotool getwindowfocus)" = "$1" ]; }
popup_route() {  # popup_route <what> <command...>: a new popup, the route, Escape
  local what="$1" popup; shift
  xdotool windowactivate --sync "$TARGET"
  machine scan alice pdf "Route $what"
  until_true 200 has_window "イベント閲覧" || { fail "a popup appears for $what"; return; }
  popup="$(window_titled "イベント閲覧")"
  check "the popup leaves the keyboard where it was before $what" test "$(xdotool getwindowfocus)" = "$TARGET"
  "$@"
  check "$what gives the popup the keyboard" until_true 30 popup_has_keyboard "$popup"
  xdotool key Escape
  check "Escape closes the popup reached by $what" until_true 50 no_window "イベント閲覧"
}
popup_route "Super+N" xdotool key super+n
tray_menu_popup_item() { xdotool mousemove "$IX" "$IY" click 3; until_true 30 menu_open && xdotool key p; }
popup_route "the tray menu's item" tray_menu_popup_item
popup_route "norvane4 --popup" "$NORVANE4" --popup

# --- shell: a minimised window comes back by every route that brings it forward -----
"$NORVANE4" --event-log
until_true 100 has_window "イベント履歴"
VIEWER="$(window_titled "イベント履歴")"
viewable() { xwininfo -id "$1" | grep -q 'Map State: IsViewable'; }
hidden() { ! viewable "$1"; }
minimised() { xdotool windowminimize "$1"; until_true 50 hidden "$1"; }
check "the viewer can be minimised" minimised "$VIEWER"
xdotool mousemove "$IX" "$IY" click 1
check "a click on the tray icon restores the minimised viewer" until_true 50 viewable "$VIEWER"
check "the restored viewer has the keyboard" until_true 30 popup_has_keyboard "$VIEWER"
minimised "$VIEWER"
"$NORVANE4"
check "a second start restores the minimised viewer" until_true 50 viewable "$VIEWER"
# Older window lists read WM_NAME: Compound Text that says what _NET_WM_NAME says.
check "the legacy window title is readable" \
  test "$(xprop -id "$VIEWER" WM_NAME)" = 'WM_NAME(COMPOUND_TEXT) = "イベント履歴 ― Norvane4"'
xdotool windowactivate --sync "$VIEWER" key Escape
until_true 50 no_window "イベント履歴"

# --- a popup while the event details are open from the viewer ----------------------
"$NORVANE4" --event-log
until_true 100 has_window "イベント履歴"
VIEWER="$(window_titled "イベント履歴")"
xdotool windowactivate --sync "$VIEWER"
# The first event row: the event list starts 69 of the window's 272 dialog units down,
# below its header.
read -r VX VY VW VH < <(xwininfo -id "$VIEWER" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
  /^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {print x, y, w, h}')
xdotool mousemove $((VX + VW * 300 / 580)) $((VY + VH * 69 / 272 + 34)) click --repeat 2 --delay 80 1
check "the event details open from the viewer" until_true 100 has_window "イベント閲覧"
DETAILS="$(window_titled "イベント閲覧")"
[ -n "$DETAILS" ] && check "event details inside the work area" inside_workarea "$DETAILS"
xdotool mousemove 300 300
machine scan alice jpeg "Floor plan"
popup_count() { xdotool search --onlyvisible --name '.' | while read -r id; do xdotool getwindowname "$id"; done | grep -c '^イベント閲覧'; }
popup_beside_details() { [ "$(popup_count)" -ge 2 ]; }
check "a popup appears while the details are open" until_true 200 popup_beside_details
one_left() { [ "$(popup_count)" -eq 1 ]; }
check "that popup's erase timer runs while the details are modal to the viewer" until_true 200 one_left
stop_notifier_with "the event details"
check "restart" start_notifier

# --- the tray menu while a modal window is open -------------------------------------
"$NORVANE4" --entry-manager
check "the entry manager opens through the instance channel" until_true 100 has_window "監視ユーザー設定"
MANAGER="$(window_titled "監視ユーザー設定")"
check "entry manager in the work area's bottom-right corner" at_corner "$MANAGER"
xdotool windowactivate --sync "$MANAGER" key alt+a
check "the wizard opens from the entry manager" until_true 100 has_window "監視ユーザー追加ウィザード"
WIZARD="$(window_titled "監視ユーザー追加ウィザード")"
check "wizard inside the work area" inside_workarea "$WIZARD"
xdotool mousemove "$IX" "$IY" click 3
check "the tray menu opens while the wizard is open" until_true 30 menu_open
xdotool key Escape

# --- shutdown with each window open -------------------------------------------------
stop_notifier_with "the wizard"

check "restart" start_notifier
"$NORVANE4" --event-log
check "the event log viewer opens through the instance channel" until_true 100 has_window "イベント履歴"
stop_notifier_with "the event log viewer"

check "restart" start_notifier
xdotool mousemove "$IX" "$IY" click 3
until_true 30 menu_open
menu_at_cursor() {  # right edge at the cursor, bottom at the cursor or the work area's edge
  local id x y w h ax ay aw ah
  for id in $(xwininfo -root -children | awk '/\("norvane4" "Norvane4"\)/ {print $1}'); do
    read -r x y w h < <(xwininfo -id "$id" | awk '/Map State/ {v = ($3 == "IsViewable")}
      /Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} /^ *Width:/ {w=$2} /^ *Height:/ {h=$2}
      END {if (v) print x, y, w, h; else print "0 0 0 0"}')
    [ "$w" -gt 10 ] || continue
    read -r ax ay aw ah < <(desktop_workarea)
    echo "   menu $x,$y ${w}x$h, cursor $IX,$IY"
    [ $((x + w)) -eq "$IX" ] && { [ $((y + h)) -eq "$IY" ] || [ $((y + h)) -eq $((ay + ah)) ]; }
    return
  done
  return 1
}
check "the tray menu opens aligned right and bottom at the cursor" menu_at_cursor
xdotool key a
check "About opens from the tray menu" until_true 100 has_window "バージョン情報"
ABOUT="$(window_titled "バージョン情報")"
check "About in the work area's bottom-right corner" at_corner "$ABOUT"
stop_notifier_with "About"

check "restart" start_notifier
"$NORVANE4" --entry-manager
until_true 100 has_window "監視ユーザー設定"
MANAGER="$(window_titled "監視ユーザー設定")"
# The list may still be filling on a slow machine: the keys are pressed again until the
# detail settings answer.
open_detail_settings() {
  local attempt
  for attempt in 1 2 3 4 5; do
    xdotool windowactivate --sync "$MANAGER" key Home alt+d
    until_true 30 has_window "監視ユーザー詳細設定" && return 0
  done
  return 1
}
check "the detail settings open from the entry manager" open_detail_settings
SHEET="$(window_titled "監視ユーザー詳細設定")"
[ -n "$SHEET" ] && check "detail settings inside the work area" inside_workarea "$SHEET"
stop_notifier_with "the detail settings"

# --- shell: a start while the installer's review is open -----------------------------
# The install mode holds the lock while the person reviews the new entry: a start then
# brings the review forward and says why the program itself has not started.
QT_QPA_PLATFORM=xcb "$NORVANE4" --install --host=127.0.0.1 --http="$(port_of HTTP)" --https="$(port_of HTTPS)" \
  --uname="Alice Tanaka" --uid=alice --upass=secret >>"$ROOT/norvane4.log" 2>&1 &
INSTALL_PID=$!
check "the install mode's review opens" until_true 150 has_window "監視ユーザー詳細設定"
REVIEW="$(window_titled "監視ユーザー詳細設定")"
xdotool windowactivate --sync "$TARGET"
"$NORVANE4"
check "a start during the review ends with 11" test $? -eq 11
told_over_review() {  # the information box, on top and with the keyboard
  local box
  box="$(window_titled "Norvane4")" && [ "$(xdotool getwindowfocus)" = "$box" ] &&
    xprop -id "$box" WM_TRANSIENT_FOR | grep -q "$(printf '0x%x' "$REVIEW")"
}
check "the review comes forward with a box over it that says so" until_true 50 told_over_review
xdotool key Return
xdotool windowactivate --sync "$REVIEW" key Escape
wait "$INSTALL_PID"
check "the install ends with 0 after the review" test $? -eq 0
# --- the event windows while a machine hangs ----------------------------------------
# Two machines, each watched by an entry; the first one will hold a print's answer back.
if [ -n "$DESKTOP_DATA" ]; then
  "$SIM" --control-port 0 --user "alice:secret:Alice Tanaka" </dev/null >"$ROOT/machine2.log" 2>&1 &
  SIM2_PID=$!
  until_true 100 grep -q '^ready' "$ROOT/machine2.log" || fail "second machine"
  port2_of() { sed -n "s/^$1 port \([0-9]*\)$/\1/p" "$ROOT/machine2.log" | head -n 1; }
  machine2() {
    exec 3<>"/dev/tcp/127.0.0.1/$(port2_of control)" && printf '%s\n' "$*" >&3 && head -n 1 <&3 >/dev/null
    exec 3<&- 3>&-
  }
  machine2 name "Back office"
  # An account of its own on the first machine: nothing it held before comes up.
  machine user add bob secret Bob
  "$DESKTOP_DATA" "$DATA_DIR/data.dat" "Front desk:127.0.0.1:$(port_of HTTP):bob:secret:4000" \
    "Back office:localhost:$(port2_of HTTP):alice:secret:3000"
  check "restart with two machines" start_notifier

  # The popup is the first window this start shows: inside the work area all the same.
  xdotool windowactivate --sync "$TARGET" 2>/dev/null
  xdotool mousemove 300 300
  FOCUS_BEFORE="$(xdotool getwindowfocus)"
  machine scan bob pdf "Front desk scan"
  check "a popup appears as the first window" until_true 200 has_window "イベント閲覧"
  POPUP="$(window_titled "イベント閲覧")"
  sleep 0.5
  check "the first popup lies inside the work area, frame included" inside_workarea "$POPUP"
  check "the first popup is in the work area's corner" at_corner "$POPUP"
  check "the popup does not take the keyboard by itself" test "$(xdotool getwindowfocus)" = "$FOCUS_BEFORE"
  # Clicked, it takes the keyboard; Escape then closes it.
  read -r PX PY PW PH < <(desktop_frame "$POPUP")
  xdotool mousemove $((PX + 24)) $((PY + PH / 2)) click 1
  popup_active() { xprop -root _NET_ACTIVE_WINDOW | grep -qi "$(printf '0x%x' "$POPUP")"; }
  check "a clicked popup takes the keyboard" until_true 30 popup_active
  xdotool key Escape
  check "Escape closes a popup that has the keyboard" until_true 30 no_window "イベント閲覧"

  # The viewer, its first entry, its event row, Return: the details of the scan.
  "$NORVANE4" --event-log
  check "the viewer opens" until_true 100 has_window "イベント履歴"
  VIEWER="$(window_titled "イベント履歴")"
  read -r VX VY VW VH < <(xwininfo -id "$VIEWER" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
    /^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {print x, y, w, h}')
  # Template 580 x 272 dialog units: the entry list from (6, 6), the event list from (202, 69);
  # the first row lies below each list's header.
  xdotool mousemove $((VX + VW * 60 / 580)) $((VY + VH * 6 / 272 + 34)) click 1
  sleep 0.3
  xdotool mousemove $((VX + VW * 300 / 580)) $((VY + VH * 69 / 272 + 34)) click 1
  sleep 0.3
  xdotool key Return
  check "Return on an event row opens its details" until_true 100 has_window "イベント閲覧"
  check "the viewer stays open" has_window "イベント履歴"
  DETAILS="$(window_titled "イベント閲覧")"

  # A print to a machine that holds its answer back for 20 s, started from the keyboard.
  machine fault slow 20000 1
  xdotool windowactivate --sync "$DETAILS" key alt+p
  print_waits() { grep -q 'NVF=2&DC=.*delayed 20000 ms' "$ROOT/machine.log"; }
  check "Alt+P in the details sends the print, which the machine holds" until_true 50 print_waits
  started=$(date +%s%N)
  "$NORVANE4" --event-log
  answered=$(( ($(date +%s%N) - started) / 1000000 ))
  echo "   a second start was answered in $answered ms while the print waits"
  check "a second start is answered within 1 s while a print waits" test "$answered" -lt 1000
  # A popup of the other machine comes and goes on time meanwhile.
  machine2 scan alice pdf "Back office scan"
  popups() { xdotool search --onlyvisible --name '.' | while read -r id; do xdotool getwindowname "$id"; done | grep -c '^イベント閲覧'; }
  two_windows() { [ "$(popups)" -ge 2 ]; }
  check "the other machine's popup appears while the print waits" until_true 200 two_windows
  appeared=$(date +%s%N)
  one_window() { [ "$(popups)" -eq 1 ]; }
  check "that popup closes by itself" until_true 100 one_window
  shown=$(( ($(date +%s%N) - appeared) / 1000000 ))
  echo "   the popup closed $shown ms after it appeared (its erase time is 3000 ms)"
  check "that popup closes on time" test "$shown" -lt 5000

  # The end of the program with the print still waiting.
  started=$(date +%s%N)
  stop_notifier_with "a print waiting on a machine that does not answer"
  echo "   the program ended $(( ($(date +%s%N) - started) / 1000000 )) ms after the exit action"
fi

# The exit action without a running instance ends at once with 0.
"$NORVANE4" --exit
check "exit action without a running instance answers 0" test $? -eq 0

echo "norvane4 said:"; sed 's/^/   /' "$ROOT/norvane4.log"
[ "$failures" -eq 0 ] && echo "all desktop checks passed" || echo "$failures desktop checks failed"
[ "$failures" -eq 0 ]

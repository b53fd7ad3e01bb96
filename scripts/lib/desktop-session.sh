# A real desktop for tests and screenshots: Xvfb, the openbox window manager and the
# trayer panel (an XEmbed tray host) along the bottom edge. Source it, then:
#
#   desktop_start <work folder> [WIDTHxHEIGHT] [nopanel]
#                                                 sets DISPLAY; the panel's strut is in
#                                                 the work area when it returns ("nopanel":
#                                                 no panel, so no tray host at all)
#   desktop_stop                                  ends what desktop_start started
#   desktop_workarea                              prints "x y width height" (_NET_WORKAREA)
#   desktop_frame <window id>                     prints the window's frame "x y width height"
#
# Only the processes started here are ended, each by its own id.

DESKTOP_PIDS=()

desktop_tools_present() {
  local tool
  for tool in Xvfb openbox trayer xdotool xprop xwininfo xev; do
    command -v "$tool" >/dev/null 2>&1 || { echo "missing $tool"; return 1; }
  done
}

desktop_start() {
  # A display that another test's server took or dropped at the same moment leaves
  # openbox without a display now and then: the whole desktop is started again then.
  local attempt
  for attempt in 1 2 3; do
    desktop_start_once "$@" && return 0
    desktop_stop
  done
  return 1
}

desktop_start_once() {
  local work="$1" size="${2:-1280x800}" panel="${3:-panel}" fifo display
  mkdir -p "$work"
  fifo="$work/displayfd"
  rm -f "$fifo" && mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$fifo" >"$work/xvfb.log" 2>&1 &
  DESKTOP_PIDS+=($!)
  read -r -t 20 display <"$fifo" || { echo "Xvfb did not start" >&2; return 1; }
  export DISPLAY=":$display"
  local i
  for i in $(seq 100); do
    xprop -root >/dev/null 2>&1 && break
    sleep 0.1
  done
  xprop -root >/dev/null 2>&1 || { echo "the display $DISPLAY does not answer" >&2; return 1; }
  # The window manager with its stock settings; nothing of the person's own is read.
  XDG_CONFIG_HOME="$work/config" openbox --sm-disable >"$work/openbox.log" 2>&1 &
  local wm=$!
  DESKTOP_PIDS+=($wm)
  for i in $(seq 300); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    kill -0 "$wm" 2>/dev/null || { echo "openbox ended: $(cat "$work/openbox.log")" >&2; return 1; }
    sleep 0.1
  done
  [ "$panel" = nopanel ] && return 0
  trayer --edge bottom --align right --widthtype pixel --width 160 --heighttype pixel --height 28 \
    --SetDockType true --SetPartialStrut true --expand false --transparent false --tint 0x303030 \
    >"$work/trayer.log" 2>&1 &
  DESKTOP_PIDS+=($!)
  for i in $(seq 300); do
    local height
    height="$(desktop_workarea 2>/dev/null | awk '{print $4}')"
    [ -n "$height" ] && [ "$height" -lt "${size#*x}" ] && return 0
    sleep 0.1
  done
  echo "the panel's strut never reached the work area" >&2
  return 1
}

desktop_stop() {
  local pid i
  for ((i = ${#DESKTOP_PIDS[@]} - 1; i >= 0; i--)); do
    pid="${DESKTOP_PIDS[$i]}"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  DESKTOP_PIDS=()
}

desktop_workarea() {
  xprop -root _NET_WORKAREA | sed -n 's/.*= *\([0-9]*\), *\([0-9]*\), *\([0-9]*\), *\([0-9]*\).*/\1 \2 \3 \4/p'
}

desktop_frame() {
  local id="$1" x y w h l r t b
  eval "$(xwininfo -id "$id" | awk '/Absolute upper-left X/ {print "x=" $4} /Absolute upper-left Y/ {print "y=" $4}
                                    /^ *Width:/ {print "w=" $2} /^ *Height:/ {print "h=" $2}')"
  read -r l r t b < <(xprop -id "$id" _NET_FRAME_EXTENTS | sed -n 's/.*= *\([0-9]*\), *\([0-9]*\), *\([0-9]*\), *\([0-9]*\).*/\1 \2 \3 \4/p')
  echo "$((x - ${l:-0})) $((y - ${t:-0})) $((w + ${l:-0} + ${r:-0})) $((h + ${t:-0} + ${b:-0}))"
}

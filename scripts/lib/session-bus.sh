# A private session bus with a notification server on it, for tests and screenshots:
# dbus-daemon with a configuration of its own (nothing of the machine's or the person's
# bus is used) and dunst, driven with dunstctl. Source it, then:
#
#   bus_start <work folder>        sets DBUS_SESSION_BUS_ADDRESS to a new private bus
#   bus_monitor <log file>         records every call to and signal of the notification
#                                  service on that bus, and the answers (dbus-monitor)
#   dunst_start <work folder> [dmenu program]
#                                  dunst on that bus (on DISPLAY or WAYLAND_DISPLAY);
#                                  its context menu runs the dmenu program given
#   bus_stop                       ends what these started
#
# Only the processes started here are ended, each by its own id.

BUS_PIDS=()

bus_tools_present() {
  local tool
  for tool in dbus-daemon dbus-monitor dunst dunstctl; do
    command -v "$tool" >/dev/null 2>&1 || { echo "missing $tool"; return 1; }
  done
}

bus_start() {
  local work="$1" address
  mkdir -p "$work"
  cat >"$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:path=$work/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
  rm -f "$work/bus.address"
  dbus-daemon --config-file="$work/bus.conf" --nofork --print-address=1 >"$work/bus.address" 2>"$work/bus.log" &
  BUS_PIDS+=($!)
  local i
  for i in $(seq 100); do
    address="$(head -n 1 "$work/bus.address" 2>/dev/null)"
    [ -n "$address" ] && break
    sleep 0.1
  done
  [ -n "$address" ] || { echo "the private bus did not start" >&2; return 1; }
  export DBUS_SESSION_BUS_ADDRESS="$address"
}

bus_monitor() {
  # The service's calls and signals, and the answers on the bus (the ids it gives).
  dbus-monitor --address "$DBUS_SESSION_BUS_ADDRESS" "interface='org.freedesktop.Notifications'" \
    "type='method_return'" >"$1" 2>&1 &
  BUS_PIDS+=($!)
  sleep 0.5
}

dunst_start() {
  local work="$1" dmenu="${2:-/bin/false}"
  mkdir -p "$work"
  cat >"$work/dunstrc" <<CONF
[global]
    font = Noto Sans CJK JP 10
    width = 420
    height = 300
    origin = top-right
    offset = 12x12
    frame_width = 1
    frame_color = "#6a7a8a"
    background = "#f4f6f8"
    foreground = "#1b1f23"
    format = "<b>%s</b>\n%b"
    markup = full
    icon_position = left
    min_icon_size = 0
    max_icon_size = 96
    show_indicators = no
    dmenu = $dmenu
    mouse_left_click = close_current
    history_length = 50
[urgency_normal]
    background = "#f4f6f8"
    foreground = "#1b1f23"
    timeout = 0
[urgency_low]
    timeout = 0
[urgency_critical]
    timeout = 0
CONF
  dunst -config "$work/dunstrc" >"$work/dunst.log" 2>&1 &
  BUS_PIDS+=($!)
  local i
  for i in $(seq 100); do
    dunstctl is-paused >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "dunst did not start" >&2
  return 1
}

bus_stop() {
  local pid
  for ((i = ${#BUS_PIDS[@]} - 1; i >= 0; i--)); do
    pid="${BUS_PIDS[$i]}"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  BUS_PIDS=()
}

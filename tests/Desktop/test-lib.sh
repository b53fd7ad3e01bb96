# What the desktop tests share: their checks, the program's windows by title, and the
# simulated machine with one entry for alice. Source it after setting ROOT, NORVANE4,
# SIM, DATA_DIR and failures=0.

pass() { echo "ok: $*"; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() {  # check <description> <command...>
  local what="$1"; shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}
until_true() {  # until_true <tenths of a second> <command...>
  local limit="$1" i; shift
  for ((i = 0; i < limit; i++)); do "$@" && return 0; sleep 0.1; done
  return 1
}

# Windows of the program by their title (Qt adds " — Norvane4"); only mapped ones, on X.
# (xdotool cannot match a non-ASCII title itself: every named window is read.)
# The tray icon's window, embedded in the panel, carries the program's name too: it is
# not one of the windows a person sees.
panel_windows() {
  local panel
  for panel in $(xdotool search --classname '^panel$' 2>/dev/null); do
    xwininfo -id "$panel" -tree 2>/dev/null | awk '/^ *0x/ {print $1}'
  done
}
window_titled() {
  local id embedded
  embedded=" $(panel_windows | tr '\n' ' ') "
  for id in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
    [[ "$embedded" == *" $(printf '0x%x' "$id") "* ]] && continue
    case "$(xdotool getwindowname "$id" 2>/dev/null)" in "$1"*) echo "$id"; return 0 ;; esac
  done
  return 1
}
has_window() { window_titled "$1" >/dev/null; }
no_window() { ! has_window "$1"; }

machine() {  # one command to the simulated machine's control port
  exec 3<>"/dev/tcp/127.0.0.1/$CONTROL_PORT" && printf '%s\n' "$*" >&3 && head -n 1 <&3 >/dev/null
  exec 3<&- 3>&-
}
port_of() { sed -n "s/^$1 port \([0-9]*\)$/\1/p" "$ROOT/machine.log" | head -n 1; }

# The simulated machine named <name> with alice on it, and the installer's entry for her;
# sets SIM_PID and CONTROL_PORT.
machine_with_entry() {
  "$SIM" --control-port 0 --user "alice:secret:Alice Tanaka" </dev/null >"$ROOT/machine.log" 2>&1 &
  SIM_PID=$!
  until_true 100 grep -q '^ready' "$ROOT/machine.log" || return 1
  CONTROL_PORT="$(port_of control)"
  machine name "$1"
  QT_QPA_PLATFORM=offscreen "$NORVANE4" --install --host=127.0.0.1 --http="$(port_of HTTP)" \
    --https="$(port_of HTTPS)" --uname="Alice Tanaka" --uid=alice --upass=secret || return 1
  # A listen port of its own, so that no other program on this computer holds it.
  sed -i "s/^PORT = .*/PORT = $((20000 + RANDOM % 20000))/" "$DATA_DIR/config.dat"
}

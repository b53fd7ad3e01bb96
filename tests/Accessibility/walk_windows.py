#!/usr/bin/python3
"""Opens every window of the real norvane4 as a person would and walks what a screen
reader reads of it through AT-SPI: every interactive control (buttons, fields, lists,
tables, tabs, menu items) must have a name, every visible column of a table a header
name, every image a text alternative.

    walk_windows.py <norvane4> <quillhaven-sim> <work folder>

Runs inside the desktop and the buses accessibility_test.sh made. Prints one line per
control without a name and ends with 1 when there is any (or a window did not open).
"""

import os
import re
import socket
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

NORVANE4, SIM, ROOT = sys.argv[1:4]

# Controls a person works with: each needs a name of its own.
INTERACTIVE = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX,
    pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_TEXT, pyatspi.ROLE_PASSWORD_TEXT,
    pyatspi.ROLE_ENTRY, pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_LIST,
    pyatspi.ROLE_LIST_BOX, pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TREE,
    pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_CHECK_MENU_ITEM, pyatspi.ROLE_RADIO_MENU_ITEM,
    pyatspi.ROLE_MENU, pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_SLIDER, pyatspi.ROLE_LINK,
}
IMAGES = {pyatspi.ROLE_IMAGE, pyatspi.ROLE_ICON}
# The items of a list or table are named by what they hold; the list, the table and
# the headers of its columns are what must be named.
ITEMS = {pyatspi.ROLE_TABLE_CELL, pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_TREE_ITEM,
         pyatspi.ROLE_TABLE_ROW_HEADER}
CONTAINERS_OF_ITEMS = {pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TREE,
                       pyatspi.ROLE_LIST, pyatspi.ROLE_LIST_BOX}

failures = []
walked = {}


def log(text):
    print(text, flush=True)


def until(condition, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            value = condition()
        except Exception:
            value = None
        if value:
            return value
        time.sleep(0.1)
    return None


def showing(acc):
    try:
        return acc.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def width(acc):
    try:
        return acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).width
    except Exception:
        return 1


def describe(acc, path):
    """The control's role, where it lies (its named containers) and the named control
    just before it, which is usually the label the person sees beside it."""
    before = ""
    try:
        # The nearest named control before it, in its container or the containers above.
        node = acc
        while node is not None and not before and node.getRole() not in (pyatspi.ROLE_DIALOG, pyatspi.ROLE_FRAME):
            parent = node.parent
            for index in range(node.getIndexInParent() - 1, -1, -1):
                sibling = parent.getChildAtIndex(index)
                if sibling is not None and (sibling.name or "").strip():
                    before = f" after {sibling.getRoleName()} '{sibling.name.strip()}'"
                    break
            node = parent
    except Exception:
        pass
    inside = "".join(f"{part} > " for part in path)
    return f"{inside}{acc.getRoleName()} #{acc.getIndexInParent()}{before}"


def walk(acc, window, path):
    """Checks `acc` and what it holds; `path` names where it lies."""
    role = acc.getRole()
    name = (acc.name or "").strip()
    where = describe(acc, path)
    count = walked.setdefault(window, [0, 0])
    if role in INTERACTIVE and role not in ITEMS:
        count[0] += 1
        if not name:
            count[1] += 1
            failures.append(f"{window}: {where} has no name")
    elif role in IMAGES:
        count[0] += 1
        if not name and not (acc.description or "").strip():
            count[1] += 1
            failures.append(f"{window}: {where} (an image) has no text alternative")
    elif role == pyatspi.ROLE_TABLE_COLUMN_HEADER and showing(acc) and width(acc) > 0:
        count[0] += 1
        if not name:
            count[1] += 1
            failures.append(f"{window}: {where} (a visible column) has no header name")
    if role in ITEMS:
        return
    inner = path + [f"{acc.getRoleName()} '{name}'"] if name and role != pyatspi.ROLE_FILLER else path
    for index in range(acc.childCount):
        child = acc.getChildAtIndex(index)
        if child is None:
            continue
        # Hidden controls (another tab's page) are walked when they are shown.
        if not showing(child) and child.getRole() != pyatspi.ROLE_TABLE_COLUMN_HEADER:
            continue
        if role in CONTAINERS_OF_ITEMS and child.getRole() in ITEMS:
            continue
        walk(child, window, inner)


def walk_window(acc, window):
    log(f"walking {window}")
    walk(acc, window, [])


# --- the program and the machine -----------------------------------------------------

def environment(**extra):
    env = dict(os.environ)
    env.update(extra)
    return env


def start_machine():
    machine_log = open(os.path.join(ROOT, "machine.log"), "w")
    sim = subprocess.Popen([SIM, "--control-port", "0", "--user", "alice:secret:Alice Tanaka"],
                           stdin=subprocess.DEVNULL, stdout=machine_log, stderr=subprocess.STDOUT)
    text = until(lambda: (lambda t: t if "ready" in t else None)(open(machine_log.name).read()), 10)
    if not text:
        sys.exit("FAIL: the simulated machine did not start")
    ports = dict(re.findall(r"^(\w+) port (\d+)$", text, re.M))
    return sim, ports


def machine(ports, command):
    with socket.create_connection(("127.0.0.1", int(ports["control"]))) as connection:
        connection.sendall((command + "\n").encode())
        connection.makefile().readline()


def norvane4(*words, platform="xcb", wait=True):
    run = subprocess.run if wait else subprocess.Popen
    return run([NORVANE4, *words], env=environment(QT_QPA_PLATFORM=platform),
               stdout=subprocess.DEVNULL if wait else open(os.path.join(ROOT, "norvane4.log"), "w"),
               stderr=subprocess.STDOUT)


def the_application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            continue
    return None


def window_of(app, title):
    for index in range(app.childCount):
        child = app.getChildAtIndex(index)
        if child is not None and (child.name or "").startswith(title) and showing(child):
            return child
    return None


def opened(app, title, seconds=15):
    window = until(lambda: window_of(app, title), seconds)
    if window is None:
        failures.append(f"{title}: the window did not open")
        log(f"FAIL: {title} did not open")
    return window


def closed(app, title, seconds=30):
    return until(lambda: window_of(app, title) is None, seconds)


def walk_and_close(app, title, window):
    """Waits for the window titled `title`, walks it as `window` and closes it with
    Escape, which it has (it has the keyboard, as it was opened from the keyboard)."""
    acc = opened(app, title)
    if acc is not None:
        walk_window(acc, window)
        key("Escape")
        closed(app, title)


def key(*keys):
    subprocess.run(["xdotool", "key", "--delay", "80", *keys], check=False)


def click_centre(acc, button="1", repeat=1):
    box = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", str(box.x + box.width // 2), str(box.y + box.height // 2),
                    "click", "--repeat", str(repeat), "--delay", "80", button], check=False)


def focused_after(*keys):
    """The control that has the keyboard after `keys` (menus are reached only so: a
    popup menu is no child of the application)."""
    seen = []

    def on_focus(event):
        if event.detail1:
            seen.append(event.source)

    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
    # The program learns of a new listener through the bus: it must have before the key.
    time.sleep(0.5)
    key(*keys)
    GLib.timeout_add(1500, pyatspi.Registry.stop)
    pyatspi.Registry.start()
    pyatspi.Registry.deregisterEventListener(on_focus, "object:state-changed:focused")
    return seen[-1] if seen else None


def tray_icon_centre():
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
    inside = False
    for line in tree.splitlines():
        if '"panel": ("panel" "trayer")' in line:
            inside = True
        elif inside and '("norvane4" ' in line:
            window = line.split()[0]
            info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True).stdout
            value = {k: int(v) for k, v in re.findall(r"(Absolute upper-left [XY]|Width|Height):\s+(-?\d+)", info)}
            return (value["Absolute upper-left X"] + value["Width"] // 2,
                    value["Absolute upper-left Y"] + value["Height"] // 2)
    return None


def main():
    sim, ports = start_machine()
    notifier = None
    try:
        machine(ports, 'name "Accessible MFP"')
        norvane4("--install", "--host=127.0.0.1", f"--http={ports['HTTP']}", f"--https={ports['HTTPS']}",
                 "--uname=Alice Tanaka", "--uid=alice", "--upass=secret", platform="offscreen")
        settings = os.path.join(os.environ["XDG_DATA_HOME"], "Travenor/Norvane4/config.dat")
        text = open(settings).read()
        open(settings, "w").write(re.sub(r"^PORT = .*$", f"PORT = {20000 + os.getpid() % 20000}", text, flags=re.M))

        notifier = norvane4(wait=False)
        app = until(lambda: the_application(notifier.pid), 20)
        if app is None:
            sys.exit("FAIL: norvane4 does not appear on the accessibility bus")
        centre = until(tray_icon_centre, 15)
        if centre is None:
            sys.exit("FAIL: no tray icon")

        # --- the tray menu (and its Login submenu), then About from it ----------------
        subprocess.run(["xdotool", "mousemove", *map(str, centre), "click", "3"], check=False)
        time.sleep(0.8)
        item = focused_after("Down")
        menu = item.parent if item is not None else None
        if menu is None or menu.getRole() not in (pyatspi.ROLE_MENU, pyatspi.ROLE_POPUP_MENU):
            failures.append(f"tray menu: no menu item took the keyboard ({item and item.getRoleName()}, "
                            f"{menu and menu.getRoleName()})")
        else:
            walk_window(menu, "tray menu")
        key("a")
        walk_and_close(app, "バージョン情報", "About")

        # --- a popup, then the viewer and the event's details ------------------------
        machine(ports, 'scan alice pdf "Quarterly report"')
        popup = opened(app, "イベント閲覧", 60)
        if popup:
            walk_window(popup, "popup")
            closed(app, "イベント閲覧", 60)
        norvane4("--event-log")
        viewer = opened(app, "イベント履歴")
        if viewer:
            walk_window(viewer, "event log viewer")
            cell = until(lambda: first_cell(viewer), 10)
            if cell is not None:
                click_centre(cell, repeat=2)
                walk_and_close(app, "イベント閲覧", "event details")
            else:
                failures.append("event log viewer: no event row to open the details from")
            key("Escape")
            closed(app, "イベント履歴")

        # --- the entry manager, the wizard and the detail settings -------------------
        norvane4("--entry-manager")
        manager = opened(app, "監視ユーザー設定")
        if manager:
            walk_window(manager, "entry manager")
            key("alt+a")
            walk_wizard(app, ports)
            sheet = None
            for _ in range(5):
                key("Home", "alt+d")
                sheet = until(lambda: window_of(app, "監視ユーザー詳細設定"), 3)
                if sheet:
                    break
            if sheet is None:
                failures.append("detail settings: the window did not open")
            else:
                for page in range(3):
                    walk_window(sheet, f"detail settings, page {page + 1}")
                    key("ctrl+Tab")
                    time.sleep(0.5)
                key("Escape")
    finally:
        if notifier is not None:
            norvane4("--exit")
            try:
                notifier.wait(30)
            except subprocess.TimeoutExpired:
                notifier.kill()
        machine(ports, "quit")
        try:
            sim.wait(10)
        except subprocess.TimeoutExpired:
            sim.kill()

    for window, (controls, unnamed) in walked.items():
        log(f"{window}: {controls} interactive controls and images, {unnamed} without a name")
    for failure in failures:
        log(f"FAIL: {failure}")
    if failures:
        log(f"{len(failures)} accessibility checks failed")
        return 1
    log("every interactive control of every window has a name")
    return 0


def controls(acc, role):
    """The showing controls of `role` below `acc`, in tree order."""
    found = []
    for index in range(acc.childCount):
        child = acc.getChildAtIndex(index)
        if child is None or not showing(child):
            continue
        if child.getRole() == role:
            found.append(child)
        found.extend(controls(child, role))
    return found


def type_into(field, text):
    """Clicks into a text field and types `text` over what it holds, as the person would
    (the windows follow what is typed and clicked, not what a program sets)."""
    click_centre(field)
    until(lambda: field.getState().contains(pyatspi.STATE_FOCUSED), 5)
    subprocess.run(["xdotool", "key", "ctrl+a", "BackSpace"], check=False)
    subprocess.run(["xdotool", "type", "--delay", "20", text], check=False)


def press(acc, starts):
    """Clicks the enabled button whose name starts with `starts`."""
    for button in controls(acc, pyatspi.ROLE_PUSH_BUTTON):
        if (button.name or "").startswith(starts) and button.getState().contains(pyatspi.STATE_ENABLED):
            click_centre(button)
            return True
    return False


def walk_wizard(app, ports):
    """The wizard's pages one after the other: the machine typed in (a host spelling of
    its own, so that it is no duplicate of the entry there is), the account chosen or
    typed with its password, the last page; then Cancel."""
    title = "監視ユーザー追加ウィザード"
    wizard = opened(app, title)
    if wizard is None:
        return
    walk_window(wizard, "add-entry wizard, machine page")
    manual = next((box for box in controls(wizard, pyatspi.ROLE_CHECK_BOX) if "手動" in (box.name or "")), None)
    fields = controls(wizard, pyatspi.ROLE_TEXT)
    if manual is None or len(fields) < 2:
        failures.append("add-entry wizard: no machine can be typed in on its first page")
        key("Escape")
        return
    if not manual.getState().contains(pyatspi.STATE_CHECKED):
        click_centre(manual)
    until(lambda: fields[0].getState().contains(pyatspi.STATE_ENABLED), 5)
    for field, text in zip(fields, ("localhost", ports["HTTP"], ports["HTTPS"])):
        type_into(field, text)
    for page, name in ((2, "account page"), (3, "last page")):
        # Next waits for the machine's answers (a job); the page's number is in the title.
        until(lambda: press(window_of(app, title) or wizard, "次へ"), 10)
        reached = until(lambda: window_of(app, f"{title} {page}/"), 20)
        if reached is None:
            failures.append(f"add-entry wizard: its page {page} did not come")
            break
        walk_window(reached, f"add-entry wizard, {name}")
        if page == 2:
            # The machine's first account, where the page lists them, then its password
            # (choosing an account empties the password field).
            for listing in controls(reached, pyatspi.ROLE_LIST) + controls(reached, pyatspi.ROLE_TABLE):
                rows = [item for item in (listing.getChildAtIndex(i) for i in range(listing.childCount))
                        if item is not None and item.getRole() in ITEMS and (item.name or "").strip()]
                if rows:
                    click_centre(rows[0])
            for secret in controls(reached, pyatspi.ROLE_PASSWORD_TEXT):
                type_into(secret, "secret")
    current = window_of(app, title)
    if current is not None:
        press(current, "キャンセル")
        closed(app, title)


def first_cell(viewer):
    """The first row's first visible cell in the viewer's event table (the table whose
    columns include the event's name)."""
    def tables(acc):
        for index in range(acc.childCount):
            child = acc.getChildAtIndex(index)
            if child is None or not showing(child):
                continue
            if child.getRole() in (pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE):
                yield child
            else:
                yield from tables(child)

    for table in tables(viewer):
        try:
            grid = table.queryTable()
            headers = [(grid.getColumnHeader(column).name or "") for column in range(grid.nColumns)]
            if "イベント名" not in headers or grid.nRows == 0:
                continue
            for column in range(grid.nColumns):
                cell = grid.getAccessibleAt(0, column)
                if cell is not None and width(cell) > 0:
                    return cell
        except Exception:
            continue
    return None


if __name__ == "__main__":
    sys.exit(main())

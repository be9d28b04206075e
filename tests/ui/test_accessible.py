#!/usr/bin/python3
"""The program's windows as a screen reader reads them over AT-SPI.

test_accessible.py PROGRAM [DUMP_DIR]

PROGRAM shows every kind of window at once (tests/ui/accessible_windows.cpp).
This walks the accessible tree of each window and fails when a control has
no name that says what it is for: an empty name, a name that is only the
control's value or its group's caption, a name that another control of its
kind in the same group shares, or a name that is not the text a sighted user
reads beside it. A window reads as a window; a text without a word (a value
or a heading beside a control) is read as part of the controls it labels; a
frame that holds something is named. The info window's links must read as
links that can be activated, and every action returns at once: pressing
"Info" opens the info window only after the call has returned. With DUMP_DIR, each window's tree is written there
as a text file.

Runs under an X server and a D-Bus session of its own
(scripts/with-xvfb dbus-run-session -- ...).
"""

import os
import re
import select
import subprocess
import sys
import tempfile
import time

import pyatspi

# Roles a user operates; each needs a name of its own.
CONTROLS = {
    pyatspi.ROLE_PUSH_BUTTON,
    pyatspi.ROLE_TOGGLE_BUTTON,
    pyatspi.ROLE_CHECK_BOX,
    pyatspi.ROLE_RADIO_BUTTON,
    pyatspi.ROLE_COMBO_BOX,
    pyatspi.ROLE_TEXT,
    pyatspi.ROLE_ENTRY,
    pyatspi.ROLE_SLIDER,
    pyatspi.ROLE_SPIN_BUTTON,
    pyatspi.ROLE_LINK,
    pyatspi.ROLE_PAGE_TAB,
}

MAIN = "Ferlo - Encodereinstellungen"
JOB = "Job-Einstellungen (2/3)"
INFO = "InfoForm"
CONSOLE = "Ferlo - Codiere Mein Lied.wav ..."
BATCH = "Ferlo - 3 Dateien"
BOX = "Ferlo: Fehler"
QUESTION = "Ferlo: Ausgabedatei gibt es schon"

# The windows the program shows, by key: their title and, where titles are
# shared (every box is "Ferlo"), a text the window shows. A window not named
# here is walked all the same, by its title.
WINDOWS = {
    MAIN: (MAIN, None),
    JOB: (JOB, None),
    INFO: (INFO, None),
    CONSOLE: (CONSOLE, None),
    BATCH: (BATCH, None),
    BOX: ("Ferlo", "Unable to write to Ferlo389.ini"),
    QUESTION: ("Ferlo", "Diese Ausgabedatei gibt es schon"),
}

# The names a sighted user reads beside these controls (role, name), by window.
EXPECTED = {
    MAIN: [
        ("combo box", "Preset:"),
        ("combo box", "kbps"),
        ("combo box", "kbps min"),
        ("combo box", "kbps max"),
        ("slider", "Codierqualität"),
        ("slider", "Q:"),
        ("text", "Preset:"),  # the preset box's edit
        ("text", "Hochpaßfilter:"),
        ("check box", "Hochpaßfilter: Filterbreite"),
        ("text", "Hochpaßfilter: Filterbreite"),
        ("text", "Tiefpaßfilter:"),
        ("check box", "Tiefpaßfilter: Filterbreite"),
        ("text", "Tiefpaßfilter: Filterbreite"),
        ("push button", "Info"),
        ("frame", "Ferlo/389"),
    ]
    + [
        ("radio button", rate + " kHz")
        for rate in ("32", "16", "8", "44,1", "22,05", "11,025", "48", "24", "12")
    ],
    JOB: [
        ("text", "Eingabe:"),
        ("text", "Ausgabe:"),
        ("text", "Titel:"),
        ("text", "Interpret:"),
        ("text", "Album:"),
        ("text", "Jahr:"),
        ("combo box", "Genre:"),
        ("text", "Kommentar:"),
        ("spin button", "CD-Titel (ID3V1.1):"),
    ],
    INFO: [
        ("link", "ferlo-team@example.org"),
        ("link", "https://ferlo.example.org/"),
        ("link", "https://lame.sourceforge.io/"),
        ("link", "https://lame.sourceforge.io/links.php#Binaries"),
        ("page tab", "Über Ferlo/389"),
        ("page tab", "Weniger wichtige Informationen"),
        ("frame", "Ferlo/389"),
    ],
    CONSOLE: [],
    BATCH: [("push button", "Alle abbrechen")],
    BOX: [("push button", "OK")],
    QUESTION: [
        ("push button", "Überschreiben"),
        ("push button", "Überspringen"),
        ("push button", "Abbrechen"),
    ],
}

# The program's own entries of the context menu, below an edit's own, and
# whether each opens choices of its own.
PROGRAM_MENU_ENTRIES = {
    "Gleichzeitig codieren": True,
    "Ordner mit Unterordnern aufnehmen": False,
    "Ausgabeordner …": True,
}

# What a top-level window may read as.
WINDOW_ROLES = {pyatspi.ROLE_FRAME, pyatspi.ROLE_WINDOW, pyatspi.ROLE_DIALOG, pyatspi.ROLE_ALERT}

# What activating each link hands to the desktop.
LINK_TARGETS = {
    "ferlo-team@example.org": "mailto:ferlo-team@example.org",
    "https://lame.sourceforge.io/": "https://lame.sourceforge.io/",
}


def children(node):
    try:
        return [node.getChildAtIndex(i) for i in range(node.childCount)]
    except Exception:
        return []


def related(node, kind):
    targets = []
    for relation in node.getRelationSet():
        if relation.getRelationType() == kind:
            targets += [relation.getTarget(i) for i in range(relation.getNTargets())]
    return targets


def label_names(node):
    return [target.name for target in related(node, pyatspi.RELATION_LABELLED_BY)]


def action_names(node):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def value_text(node):
    """What the control holds, as far as it can be read as text."""
    try:
        text = node.queryText()
        return text.getText(0, -1)
    except NotImplementedError:
        pass
    if node.getRole() == pyatspi.ROLE_COMBO_BOX:
        for child in children(node):
            if child.getRole() == pyatspi.ROLE_TEXT:  # an editable box's text
                return value_text(child)
            if child.getRole() == pyatspi.ROLE_LIST:
                try:
                    selection = child.querySelection()
                    if selection.nSelectedChildren:
                        return selection.getSelectedChild(0).name
                except NotImplementedError:
                    pass
    return ""


def walk(node, visit, depth=0, group=None):
    visit(node, depth, group)
    if node.getRole() in (pyatspi.ROLE_PANEL, pyatspi.ROLE_GROUPING) and node.name:
        group = node
    # A combo box's list items are its choices, not controls of their own;
    # an editable box's edit is one.
    for child in children(node):
        if node.getRole() != pyatspi.ROLE_COMBO_BOX or child.getRole() == pyatspi.ROLE_TEXT:
            walk(child, visit, depth + 1, group)


def controls_in(group):
    found = []

    def visit(node, _depth, _group):
        if node is not group and node.getRole() in CONTROLS:
            found.append(node)

    walk(group, visit)
    return found


def problem(node, group):
    """Why this control's name says nothing, or None."""
    name = node.name.strip()
    if not name:
        return "no name"
    if not re.search(r"[A-Za-zÄÖÜäöüß]", name):
        return "a name without a word"
    value = value_text(node).strip()
    if value and name == value:
        return "named by its value"
    if group is not None and name == group.name and len(controls_in(group)) > 1:
        return "named only by its group"
    return None


def dump_line(node, depth):
    role = node.getRoleName()
    line = "  " * depth + f"[{role}] {node.name!r}"
    labels = label_names(node)
    if labels:
        line += f" labelled by {labels}"
    labelled = [target.name for target in related(node, pyatspi.RELATION_LABEL_FOR)]
    if labelled:
        line += f" label for {labelled}"
    actions = action_names(node)
    if actions:
        line += f" actions {actions}"
    if node.getRole() in CONTROLS:
        value = value_text(node)
        if value and value != node.name:
            line += f" value {value!r}"
    return line


def shows_text(node, text):
    if text in (node.name or ""):
        return True
    return any(shows_text(child, text) for child in children(node))


def window_key(window):
    for key, (title, text) in WINDOWS.items():
        if window.name == title and (text is None or shows_text(window, text)):
            return key
    return window.name


def find_application(pid, windows, timeout=30):
    desktop = pyatspi.Registry.getDesktop(0)
    deadline = time.time() + timeout
    while time.time() < deadline:
        for app in children(desktop):
            try:
                if app.get_process_id() != pid:
                    continue
            except Exception:
                continue
            keys = {window_key(w) for w in children(app)}
            if windows <= keys:
                return app
        time.sleep(0.2)
    return None


def read_line(stream, timeout):
    ready, _, _ = select.select([stream], [], [], timeout)
    return stream.readline().decode().strip() if ready else None


def menu_entries(menu):
    """The entries of a menu: (role, name, node), separators left out."""
    return [(n.getRoleName(), n.name, n) for n in children(menu)
            if n.getRole() != pyatspi.ROLE_SEPARATOR]


def check_context_menu(app, child):
    """The context menu opened by its key in the preset box's edit: it and
    its submenu are on the bus, with the program's entries named."""
    child.stdin.write(b"menu\n")
    child.stdin.flush()
    if read_line(child.stdout, 10) != "menu":
        return ["the context menu did not open"]
    found = []
    deadline = time.time() + 10
    while time.time() < deadline and not found:
        for window in children(app):
            if window.getRole() == pyatspi.ROLE_POPUP_MENU or any(
                    name == "Gleichzeitig codieren" for _r, name, _n in menu_entries(window)):
                found.append(window)
        if not found:
            time.sleep(0.2)
    if not found:
        return ["the open context menu is not on the accessibility bus"]
    popup = found[0]
    failures = []
    entries = {name: (role, node) for role, name, node in menu_entries(popup)}
    print("context menu:", [(r, n) for r, n, _ in menu_entries(popup)])
    for name, submenu in PROGRAM_MENU_ENTRIES.items():
        if name not in entries:
            failures.append(f"context menu: no entry {name!r}")
        elif submenu and not any(c.getRole() in (pyatspi.ROLE_MENU, pyatspi.ROLE_POPUP_MENU)
                     and menu_entries(c) for c in children(entries[name][1])):
            failures.append(f"context menu: the choices of {name!r} are not reachable")
    for role, name, node in menu_entries(popup):
        if not name.strip():
            failures.append(f"context menu: an entry without a name ({role})")
        submenus = [c for c in children(node)
                    if c.getRole() in (pyatspi.ROLE_MENU, pyatspi.ROLE_POPUP_MENU)]
        if node.getRole() == pyatspi.ROLE_MENU:
            submenus.append(node)
        for submenu in submenus:
            choices = menu_entries(submenu)
            print(f"  {name}:", [(r, n) for r, n, _ in choices])
            if not choices:
                failures.append(f"context menu: the submenu {name!r} shows no entries")
            for r, n, _node in choices:
                if not n.strip():
                    failures.append(f"context menu: {name!r} has an entry without a name ({r})")
    return failures


def main():
    program = sys.argv[1]
    dump_dir = sys.argv[2] if len(sys.argv) > 2 else None
    # The program's temporary folder inside ours: it is killed at the end,
    # before it could remove its own.
    scratch = tempfile.TemporaryDirectory()
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1",
               TMPDIR=scratch.name)
    child = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)
    failures = []
    try:
        if read_line(child.stdout, 60) != "ready":
            print("the program did not come up", file=sys.stderr)
            return 1
        app = find_application(child.pid, set(WINDOWS))
        if app is None:
            print("the program's windows are not on the accessibility bus", file=sys.stderr)
            return 1

        for window in children(app):
            title = window_key(window)
            lines = []
            named = []
            seen = set()
            if window.getRole() not in WINDOW_ROLES:
                failures.append(f"{title}: the window reads as {window.getRoleName()!r}")

            def visit(node, depth, group):
                lines.append(dump_line(node, depth))
                role = node.getRoleName()
                if node.getRole() in CONTROLS:
                    named.append((role, node.name))
                    why = problem(node, group)
                    if why:
                        failures.append(f"{title}: {role} {node.name!r}: {why}")
                    # Told apart by their group at the most.
                    key = (role, node.name, group.name if group else None)
                    if key in seen:
                        failures.append(f"{title}: {role} {node.name!r} twice in one group")
                    seen.add(key)
                if node.getRole() == pyatspi.ROLE_LINK and not action_names(node):
                    failures.append(f"{title}: link {node.name!r} cannot be activated")
                if node.getRole() == pyatspi.ROLE_PUSH_BUTTON and "Press" not in action_names(node):
                    failures.append(f"{title}: push button {node.name!r} cannot be pressed")
                # Something the keyboard reaches inside a window that reads as
                # a window of its own is a control a screen reader cannot use.
                if (node.getRole() in WINDOW_ROLES and node is not window
                        and node.getState().contains(pyatspi.STATE_FOCUSABLE)):
                    failures.append(f"{title}: a control {node.name!r} reads as "
                                    f"{node.getRoleName()!r}")
                if (node.getRole() == pyatspi.ROLE_LABEL and node.name.strip()
                        and not re.search(r"[A-Za-zÄÖÜäöüß]", node.name)
                        and not related(node, pyatspi.RELATION_LABEL_FOR)):
                    failures.append(f"{title}: label {node.name!r} is read on its own")
                if node.getRole() == pyatspi.ROLE_FRAME and node is not window:
                    named.append((role, node.name))
                    if node.childCount and not node.name.strip():
                        failures.append(f"{title}: a frame that holds something has no name")

            walk(window, visit)
            for role, name in EXPECTED.get(title, []):
                if (role, name) in named:
                    named.remove((role, name))
                else:
                    failures.append(f"{title}: no {role} named {name!r}")
            if dump_dir:
                file_name = re.sub(r"[^A-Za-z0-9]+", "-", title).strip("-") + ".txt"
                with open(os.path.join(dump_dir, file_name), "w", encoding="utf-8") as out:
                    out.write("\n".join(lines) + "\n")

        # Activating a link opens its address, as a click does.
        links = {}
        for window in children(app):
            walk(window, lambda n, _d, _g: n.getRole() == pyatspi.ROLE_LINK
                 and links.setdefault(n.name, n))
        for name, target in LINK_TARGETS.items():
            link = links.get(name)
            if link is None:
                continue  # reported above
            action = link.queryAction()
            action.doAction(0)
            opened = read_line(child.stdout, 10)
            if opened != "opened " + target:
                failures.append(f"activating link {name!r} gave {opened!r}")

        # Pressing "Info" returns at once, and the window opens afterwards.
        buttons = {}
        for window in children(app):
            walk(window, lambda n, _d, _g, w=window: n.getRole() == pyatspi.ROLE_PUSH_BUTTON
                 and buttons.setdefault((w.name, n.name), n))
        buttons[(INFO, "OK")].queryAction().doAction(0)
        closed = read_line(child.stdout, 10)
        if closed != "hidden InfoForm":
            failures.append(f"the info window's OK gave {closed!r}")
        started = time.monotonic()
        try:
            buttons[(MAIN, "Info")].queryAction().doAction(0)
            returned = f"after {time.monotonic() - started:.1f} s"
        except Exception as error:
            returned = None
            failures.append(f"pressing Info got no answer: {error}")
        shown = read_line(child.stdout, 10)
        if returned and shown != "shown InfoForm modal":
            failures.append(f"pressing Info returned {returned}, then gave {shown!r}")

        failures += check_context_menu(app, child)
    finally:
        child.kill()
        child.wait()
        scratch.cleanup()

    for f in failures:
        print("FAIL " + f)
    print(f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

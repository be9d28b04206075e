#!/usr/bin/python3
"""The program's windows as a screen reader reads them over AT-SPI.

test_accessible.py PROGRAM [DUMP_DIR]

PROGRAM shows every kind of window at once (tests/ui/accessible_windows.cpp).
This walks the accessible tree of each window and fails when a control has
no name that says what it is for: an empty name, a name that is only the
control's value or its group's caption, or a name that is not the text a
sighted user reads beside it. The info window's links must read as links
that can be activated. With DUMP_DIR, each window's tree is written there
as a text file.

Runs under an X server and a D-Bus session of its own
(scripts/with-xvfb dbus-run-session -- ...).
"""

import os
import re
import select
import subprocess
import sys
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
BOX = "Ferlo"

# The names a sighted user reads beside these controls (role, name), by window.
EXPECTED = {
    MAIN: [
        ("combo box", "Preset:"),
        ("combo box", "kbps"),
        ("combo box", "kbps min"),
        ("combo box", "kbps max"),
        ("slider", "Codierqualität"),
        ("slider", "Q:"),
        ("text", "Hochpaßfilter:"),
        ("text", "Filterbreite:"),
        ("text", "Tiefpaßfilter:"),
        ("text", "Filterbreite:"),
        ("push button", "Info"),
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
    ],
    CONSOLE: [],
    BOX: [("push button", "OK")],
}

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


def label_names(node):
    names = []
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            names += [relation.getTarget(i).name for i in range(relation.getNTargets())]
    return names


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
    # A combo box's list items are its choices, not controls of their own.
    if node.getRole() == pyatspi.ROLE_COMBO_BOX:
        return
    for child in children(node):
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
    actions = action_names(node)
    if actions:
        line += f" actions {actions}"
    if node.getRole() in CONTROLS:
        value = value_text(node)
        if value and value != node.name:
            line += f" value {value!r}"
    return line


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
            names = {w.name for w in children(app)}
            if windows <= names:
                return app
        time.sleep(0.2)
    return None


def read_line(stream, timeout):
    ready, _, _ = select.select([stream], [], [], timeout)
    return stream.readline().decode().strip() if ready else None


def main():
    program = sys.argv[1]
    dump_dir = sys.argv[2] if len(sys.argv) > 2 else None
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
    child = subprocess.Popen([program], stdout=subprocess.PIPE, env=env)
    failures = []
    try:
        if read_line(child.stdout, 60) != "ready":
            print("the program did not come up", file=sys.stderr)
            return 1
        app = find_application(child.pid, set(EXPECTED))
        if app is None:
            print("the program's windows are not on the accessibility bus", file=sys.stderr)
            return 1

        for window in children(app):
            title = window.name
            lines = []
            named = []

            def visit(node, depth, group):
                lines.append(dump_line(node, depth))
                if node.getRole() in CONTROLS:
                    named.append((node.getRoleName(), node.name))
                    why = problem(node, group)
                    if why:
                        failures.append(f"{title}: {node.getRoleName()} {node.name!r}: {why}")
                if node.getRole() == pyatspi.ROLE_LINK and not action_names(node):
                    failures.append(f"{title}: link {node.name!r} cannot be activated")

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
    finally:
        child.kill()
        child.wait()

    for f in failures:
        print("FAIL " + f)
    print(f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

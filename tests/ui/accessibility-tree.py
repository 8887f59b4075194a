#!/usr/bin/python3
# Reads the accessibility tree of ui_view_host's windows over AT-SPI, as a screen reader does, and
# fails for every control without a role or a name: a node of an unknown role, or a control, a
# heading, a link, a list or a list item whose name is empty; and for a window with fewer headings
# than its sections have. What does not show on screen is passed by, as a screen reader does.
#
#   accessibility-tree.py APPLICATION WINDOW=HEADINGS...
#       WINDOW    a window's title (every one must show)
#       HEADINGS  the least number of headings it shows
import sys
import time

import pyatspi

NAMED_ROLES = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX,
    pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_ENTRY, pyatspi.ROLE_TEXT,
    pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_SLIDER, pyatspi.ROLE_LINK,
    pyatspi.ROLE_HEADING, pyatspi.ROLE_LIST, pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_PAGE_TAB,
    pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_MENU, pyatspi.ROLE_DIALOG, pyatspi.ROLE_FRAME,
    pyatspi.ROLE_IMAGE,
}
UNKNOWN_ROLES = {pyatspi.ROLE_UNKNOWN, pyatspi.ROLE_INVALID}


def find_application(name, seconds=30):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            application = desktop.getChildAtIndex(i)
            if application is not None and application.name == name:
                return application
        time.sleep(0.2)
    return None


def walk(node, path, problems, counts):
    # What does not show is not read (a screen reader passes it by): hidden rows, the other tab.
    if not node.getState().contains(pyatspi.STATE_SHOWING):
        return
    role = node.getRole()
    counts[node.getRoleName()] = counts.get(node.getRoleName(), 0) + 1
    here = path + [f"{node.getRoleName()} '{node.name}'"]
    if role in UNKNOWN_ROLES:
        problems.append("no role: " + " > ".join(here))
    elif role in NAMED_ROLES and not (node.name or "").strip():
        problems.append("no name: " + " > ".join(here))
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            walk(child, here, problems, counts)


def main():
    application_name = sys.argv[1]
    windows = dict(argument.rsplit("=", 1) for argument in sys.argv[2:])
    application = find_application(application_name)
    if application is None:
        print(f"FAIL: {application_name} is not on the accessibility bus")
        return 1
    frames = {}
    for i in range(application.childCount):
        frame = application.getChildAtIndex(i)
        if frame is not None:
            frames[frame.name] = frame
    problems = []
    for window, headings in windows.items():
        if window not in frames:
            problems.append(f"no window '{window}' (found {sorted(frames)})")
            continue
        counts = {}
        walk(frames[window], [], problems, counts)
        print(f"{window}: " + ", ".join(f"{count} {role}" for role, count in sorted(counts.items())))
        if counts.get("heading", 0) < int(headings):
            problems.append(f"'{window}' shows {counts.get('heading', 0)} headings, not {headings}")
    for problem in problems:
        print("FAIL: " + problem)
    print(f"{len(windows)} windows read, {len(problems)} problems")
    return 1 if problems else 0


sys.exit(main())

#!/usr/bin/python3
"""Lists what a screen reader hears of a window's controls, over AT-SPI.

read-names.py probe   exits 0 once the registry of the accessibility bus answers
read-names.py TITLE   prints, for every accessible on the screen inside the first window whose
                      name starts with TITLE, one line: role, name, the names of what labels
                      it ("role:name" each, joined by "|") and its parent's role, separated by
                      tabs; exits 2 when no such window appears within 30 seconds
"""
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def find_window(node, title, depth=0):
    if node is None or depth > 3:
        return None
    name = node.get_name() or ""
    if depth > 0 and name.startswith(title):
        return node
    for i in range(node.get_child_count()):
        found = find_window(node.get_child_at_index(i), title, depth + 1)
        if found is not None:
            return found
    return None


def labels_of(node):
    names = []
    for relation in node.get_relation_set() or []:
        if relation.get_relation_type() != Atspi.RelationType.LABELLED_BY:
            continue
        for i in range(relation.get_n_targets()):
            target = relation.get_target(i)
            names.append(f"{target.get_role_name()}:{target.get_name()}")
    return "|".join(names)


def dump(node, lines, parent_role="", depth=0):
    if node is None or depth > 30:
        return
    states = node.get_state_set()
    if not states.contains(Atspi.StateType.SHOWING):
        return
    role = node.get_role_name()
    lines.append("\t".join([role, node.get_name() or "", labels_of(node), parent_role]))
    for i in range(node.get_child_count()):
        dump(node.get_child_at_index(i), lines, role, depth + 1)


def main():
    sys.stdout.reconfigure(encoding="utf-8")
    if sys.argv[1:] == ["probe"]:
        Atspi.get_desktop(0).get_child_count()
        return 0
    title = sys.argv[1]
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        window = find_window(Atspi.get_desktop(0), title)
        if window is not None:
            lines = []
            dump(window, lines)
            print("\n".join(lines))
            return 0
        time.sleep(0.2)
    print(f"no window named {title!r} on the bus", file=sys.stderr)
    return 2


sys.exit(main())

#!/usr/bin/python3
"""Reads an accessible's description over AT-SPI, as a screen reader does.

read-description.py probe        exits 0 once the registry of the accessibility bus answers
read-description.py NAME [ROLE]  prints the description of the first accessible named NAME
                                 (of role ROLE, e.g. "text", when given) in any application
                                 on the bus; exits 2 when none appears within 30 seconds
"""
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def find(node, name, role, depth=0):
    if node is None or depth > 12:
        return None
    if node.get_name() == name and (role is None or node.get_role_name() == role):
        return node
    for i in range(node.get_child_count()):
        found = find(node.get_child_at_index(i), name, role, depth + 1)
        if found is not None:
            return found
    return None


def main():
    sys.stdout.reconfigure(encoding="utf-8")
    if sys.argv[1:] == ["probe"]:
        Atspi.get_desktop(0).get_child_count()
        return 0
    name = sys.argv[1]
    role = sys.argv[2] if len(sys.argv) > 2 else None
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            found = find(desktop.get_child_at_index(i), name, role)
            if found is not None:
                print(found.get_description())
                return 0
        time.sleep(0.2)
    print(f"no accessible named {name!r} on the bus", file=sys.stderr)
    return 2


sys.exit(main())

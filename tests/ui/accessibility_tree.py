#!/usr/bin/python3
# Walks the accessibility tree of one program over the session's accessibility bus and prints one
# line per object: its depth, role name and name, tab-separated. The program is found by its
# process id among the desktop's applications; the walk is bounded in depth and in count.
#
#   accessibility_tree.py <pid> <seconds to wait for the program>
import sys
import time

import pyatspi

MAX_DEPTH = 40
MAX_OBJECTS = 5000


def find_application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            continue
    return None


def walk(node, depth, out):
    if node is None or depth > MAX_DEPTH or len(out) >= MAX_OBJECTS:
        return
    try:
        out.append((depth, node.getRoleName(), node.name or ""))
        count = node.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        walk(child, depth + 1, out)


def main():
    pid = int(sys.argv[1])
    deadline = time.monotonic() + float(sys.argv[2])
    while True:
        app = find_application(pid)
        out = []
        if app is not None:
            walk(app, 0, out)
            # The window is published once it is shown: wait for its buttons.
            if any(role == "push button" for _, role, _ in out):
                break
        if time.monotonic() > deadline:
            print("accessibility_tree: program %d has no buttons on the bus" % pid, file=sys.stderr)
            for depth, role, name in out:
                print("%d\t%s\t%s" % (depth, role, name))
            return 1
        time.sleep(0.2)
    for depth, role, name in out:
        print("%d\t%s\t%s" % (depth, role, name))
    return 0


if __name__ == "__main__":
    sys.exit(main())

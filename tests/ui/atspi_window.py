# The window as a screen reader sees it through the accessibility bus: a frame without its
# decoration, an emblem that can be pressed, and an information panel that takes the keyboard.
# Run in a session bus of its own on an X server of its own; the window is the program given.
import os
import shutil
import subprocess
import sys
import time

try:
    import pyatspi
except ImportError:
    print("SKIP: pyatspi is not installed")
    sys.exit(77)

for tool in ("openbox", "xdotool"):
    if shutil.which(tool) is None:
        print("SKIP: %s is not installed" % tool)
        sys.exit(77)

DECORATION = {"grauer Balken", "rotes Quadrat", "roter Balken"}
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def wait_for(condition, seconds=10):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.05)
    return False


def walk(node):
    yield node
    for child in node:
        if child is not None:
            yield from walk(child)


def named(root, name):
    return next((n for n in walk(root) if n.name == name), None)


def has_state(node, state):
    return node.getState().contains(state)


# A window manager, as on a desktop: it gives the window the keyboard.
manager = subprocess.Popen(["openbox", "--sm-disable"], stderr=subprocess.DEVNULL)
time.sleep(0.5)
window = subprocess.Popen([sys.argv[1]],
                          env=dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1"))
try:
    application = None

    def found():
        global application
        for candidate in pyatspi.Registry.getDesktop(0):
            if candidate is not None and candidate.name == "kalvero" and candidate.childCount:
                application = candidate
                return True
        return False

    if not wait_for(found, 30):
        print("FAIL: the window never appeared on the accessibility bus")
        sys.exit(1)
    frame = application[0]
    check(frame.getRole() == pyatspi.ROLE_FRAME, "the window is a frame, not " + frame.getRoleName())
    check(frame.name.startswith("kalvero 2000"), "the frame is named for the program: " + frame.name)
    names = {node.name for node in walk(frame)}
    check(not (names & DECORATION), "decoration is read out: %s" % sorted(names & DECORATION))
    for wanted in ["datei codieren", "datei decodieren", "Passwort", "Emblem", "quelltext",
                   "codierter text", "aha !"]:
        check(wanted in names, wanted + " is there")

    field = named(frame, "Passwort")
    check(wait_for(lambda: has_state(field, pyatspi.STATE_FOCUSED)), "the field has the focus")
    emblem = named(frame, "Emblem")
    actions = emblem.queryAction()
    press = [i for i in range(actions.nActions) if actions.getName(i).lower() == "press"]
    check(press, "the emblem has a press action: %s"
          % [actions.getName(i) for i in range(actions.nActions)])
    panel = named(frame, "Information")
    aha = named(frame, "aha !")
    check(not has_state(panel, pyatspi.STATE_SHOWING), "the information is hidden at first")
    if press:
        actions.doAction(press[0])
        check(wait_for(lambda: has_state(panel, pyatspi.STATE_SHOWING)),
              "pressing the emblem shows the information")
        check(wait_for(lambda: has_state(aha, pyatspi.STATE_FOCUSED)),
              "the information takes the keyboard on \"aha !\"")
        subprocess.run(["xdotool", "key", "Escape"], check=True)
        check(wait_for(lambda: not has_state(panel, pyatspi.STATE_SHOWING)),
              "Escape closes the information")
        check(wait_for(lambda: has_state(field, pyatspi.STATE_FOCUSED)),
              "the keyboard goes back to the field")
finally:
    window.terminate()
    window.wait(10)
    manager.terminate()
    manager.wait(10)

print("%d failed" % len(failures))
sys.exit(1 if failures else 0)

# Nemo and Caja with the actions of an installed tree, as a user meets them: the context menu of
# exactly one file offers both runs, that of two files neither; the encode action asks for the
# password before anything else, and a name that is not UTF-8 is refused at once with its bytes
# shown and no file touched. Each file manager that is not installed is left out; with neither,
# the test is skipped. Run in a session bus of its own on an X server of its own.
# file_manager_menus.py BUILD-FOLDER
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time

try:
    import pyatspi
except ImportError:
    print("SKIP: pyatspi is not installed")
    sys.exit(77)

ENCODE = "Encode with Kalvero 2000"
DECODE = "Decode with Kalvero 2000"
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def wait_for(condition, seconds=15):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = condition()
        if found:
            return found
        time.sleep(0.2)
    return None


def walk(node, depth=0):
    yield node
    try:
        children = list(node) if depth < 40 else []
    except Exception:  # a node may go while it is read
        children = []
    for child in children:
        if child is not None:
            yield from walk(child, depth + 1)


def name_of(node):
    try:
        return node.name
    except Exception:  # a node may go while it is read
        return ""


def key(*names):
    subprocess.run(["xdotool", "key", "--delay", "120"] + list(names), check=True)


def applications(name=None, pid=None):
    found = []
    for application in pyatspi.Registry.getDesktop(0):
        try:
            if application is not None and application.childCount \
                    and (name is None or application.name == name) \
                    and (pid is None or application.get_process_id() == pid):
                found.append(application)
        except Exception:
            pass
    return found


def shown_menu_items(application):
    items = []
    for node in walk(application):
        try:
            if node.getRole() in (pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_MENU) \
                    and node.getState().contains(pyatspi.STATE_SHOWING):
                items.append(node)
        except Exception:
            pass
    return items


def texts_of(window):
    labels = []
    for node in walk(window):
        try:
            if node.getRole() == pyatspi.ROLE_LABEL:
                labels.append(node.name)
        except Exception:  # a node may go while it is read
            pass
    return " ".join(labels)


class Manager:
    """A file manager on `folder`, all its files selected and their context menu open."""

    def __init__(self, program, folder, listed):
        self.process = subprocess.Popen([program, "--no-desktop", folder],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.application = wait_for(lambda: applications(pid=self.process.pid), 30)
        self.application = self.application[0] if self.application else None
        windows = wait_for(lambda: subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid)],
            capture_output=True, text=True).stdout.split(), 30)
        if self.application is None or not windows:
            check(False, "%s started on the accessibility bus" % program)
            return
        subprocess.run(["xdotool", "windowactivate", "--sync", windows[-1]], check=True)
        # Once the view shows the file named `listed`, all the folder's files are there.
        check(wait_for(lambda: any(name_of(n).startswith(listed)
                                           for n in walk(self.application)),
                       30), "%s lists %s" % (program, listed))
        time.sleep(0.5)
        key("ctrl+a")
        time.sleep(0.5)
        key("shift+F10")
        # The menu bar's items show all the time; the context menu ends in the file's
        # properties.
        check(wait_for(lambda: any(name_of(n) == "Properties"
                                   for n in shown_menu_items(self.application)), 15),
              "%s opens the context menu" % program)

    def items(self):
        """The names in the open menu, Caja's submenu of actions opened."""
        if self.application is None:
            return []
        shown = shown_menu_items(self.application)
        submenu = [n for n in shown if name_of(n) == "Caja-Actions actions"]
        if submenu:
            submenu[0].queryAction().doAction(0)
            shown = wait_for(lambda: [n for n in shown_menu_items(self.application)
                                      if name_of(n) in (ENCODE, DECODE)] and
                             shown_menu_items(self.application), 10) or shown
        return shown

    def end(self):
        self.process.terminate()
        self.process.wait(10)


def started_window(items, name):
    """Activates the entry `name` of `items` and returns the window it started and its first
    dialog."""
    entry = [n for n in items if name_of(n) == name]
    check(entry, "the entry %s is there" % name)
    if not entry:
        return None, None
    entry[0].queryAction().doAction(0)
    found = wait_for(lambda: applications(name="kalvero"), 30)
    check(found, "the action starts the window")
    if not found:
        return None, None
    window = found[0]

    def dialog():
        try:
            return [w for w in window if w is not None and w.getRole() in (
                pyatspi.ROLE_DIALOG, pyatspi.ROLE_ALERT) and w.getState().contains(
                pyatspi.STATE_SHOWING)]
        except Exception:  # a window may go while it is read
            return []
    shown = wait_for(dialog, 15)
    check(shown, "the window opens with a dialog")
    return window, shown[0] if shown else None


def listing(folder):
    return sorted(os.listdir(folder.encode()))


def try_manager(program, scratch):
    one, two, unkept = (os.path.join(scratch, program, name) for name in ("one", "two", "bad"))
    for folder, names in ((one, [b"brief.txt"]), (two, [b"a.txt", b"b.txt"]),
                          (unkept, [b"brief\xe4.txt"])):
        os.makedirs(folder)
        for name in names:
            with open(os.path.join(folder.encode(), name), "wb") as file:
                file.write(b"kalvero 2000 codiert briefe.\n")

    manager = Manager(program, two, "b.txt")
    names = [name_of(n) for n in manager.items()]
    check(ENCODE not in names and DECODE not in names,
          "%s offers no run for two files: %s" % (program, names))
    manager.end()

    manager = Manager(program, one, "brief.txt")
    items = manager.items()
    names = [name_of(n) for n in items]
    check(ENCODE in names and DECODE in names,
          "%s offers both runs for one file: %s" % (program, names))
    window, dialog = started_window(items, ENCODE)
    if dialog is not None:
        check(name_of(dialog) == "Kalvero 2000" and "Passwort, mit dem" in texts_of(dialog)
              and "brief.txt" in texts_of(dialog),
              "%s: the password is asked first: %s %s"
              % (program, name_of(dialog), texts_of(dialog)))
    check(listing(one) == [b"brief.txt"], "%s: nothing is written before a password is typed: %s"
          % (program, listing(one)))
    if window is not None:
        # The window the action started for this test.
        os.kill(window.get_process_id(), 15)
        wait_for(lambda: not applications(name="kalvero"))
    manager.end()

    manager = Manager(program, unkept, "brief")
    window, dialog = started_window(manager.items(), ENCODE)
    if dialog is not None:
        said = texts_of(dialog)
        check("brief\\xe4.txt" in said and "kein UTF-8" in said,
              "%s: the name that is not UTF-8 is refused with its bytes: %s" % (program, said))
        key("Return")
        check(wait_for(lambda: not applications(name="kalvero")), "%s: the window ends" % program)
    check(listing(unkept) == [b"brief\xe4.txt"], "%s: no file is made: %s"
          % (program, listing(unkept)))
    manager.end()


build = sys.argv[1]
programs = [p for p in ("nemo", "caja") if shutil.which(p)]
# Caja reads the actions only through its extension of that name.
if "caja" in programs and not glob.glob("/usr/lib/*/caja/extensions-2.0/libcaja-actions-menu.so"):
    programs.remove("caja")
for tool in ("openbox", "xdotool"):
    if shutil.which(tool) is None:
        programs = []
if not programs:
    print("SKIP: neither Nemo nor Caja with its actions is installed, or no openbox, xdotool")
    sys.exit(77)

scratch = tempfile.mkdtemp()
root = os.path.join(scratch, "root")
subprocess.run(["cmake", "--install", build, "--prefix", root + "/usr"], check=True,
               stdout=subprocess.DEVNULL)
home = os.path.join(scratch, "home")
runtime = os.path.join(scratch, "runtime")
os.makedirs(home)
os.makedirs(runtime, mode=0o700)
os.environ.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                  XDG_DATA_HOME=os.path.join(home, ".local/share"), XDG_RUNTIME_DIR=runtime,
                  XDG_DATA_DIRS=root + "/usr/share:/usr/share", LANGUAGE="en", LC_ALL="C.UTF-8",
                  PATH=root + "/usr/bin:" + os.environ["PATH"], QT_QPA_PLATFORM="xcb",
                  QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", GTK_A11Y="atspi")
# A window manager, as on a desktop: it gives the windows the keyboard.
window_manager = subprocess.Popen(["openbox", "--sm-disable"], stderr=subprocess.DEVNULL)
time.sleep(0.5)
try:
    for program in programs:
        print("with", program)
        try_manager(program, scratch)
finally:
    window_manager.terminate()
    window_manager.wait(10)
    shutil.rmtree(scratch, ignore_errors=True)

print("%d failed" % len(failures))
sys.exit(1 if failures else 0)

# The window as a screen reader sees it through the accessibility bus: a frame without its
# decoration, strips that are texts and read no bytes, a gauge without actions, children in the
# keyboard's order, an emblem that can be pressed and an information panel that takes the
# keyboard and reads its text. Then the runs a file manager's action starts, driven by the
# keyboard alone: the password asked before any file, a decode after an encode that writes over
# nothing, the keyboard back on the pressed command, and no typed password character in any
# event on the bus; and a name that is not UTF-8 refused without opening any file.
# Run in a session bus of its own on an X server of its own; the window is the program given.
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

if len(sys.argv) == 3 and sys.argv[1] == "--listen":
    # Writes every text and property event of the bus to the file named, one line each, until
    # it is ended; "ready" once it listens.
    log = open(sys.argv[2], "w", encoding="utf-8")

    def heard(event):
        try:
            role = event.source.getRoleName()
            name = event.source.name
        except Exception:  # the source may be gone already
            role, name = "", ""
        log.write(repr((event.type, role, name, str(event.any_data), event.detail1)) + "\n")
        log.flush()

    pyatspi.Registry.registerEventListener(
        heard, "object:text-changed", "object:property-change", "object:text-caret-moved",
        "object:text-selection-changed", "object:text-attributes-changed", "object:value-changed")
    log.write("ready\n")
    log.flush()
    pyatspi.Registry.start()
    sys.exit(0)

for tool in ("openbox", "xdotool"):
    if shutil.which(tool) is None:
        print("SKIP: %s is not installed" % tool)
        sys.exit(77)

DECORATION = {"grauer Balken", "rotes Quadrat", "roter Balken"}
PASSWORD = "GeheimQz"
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


def named(root, name, role=None):
    return next((n for n in walk(root)
                 if n.name == name and (role is None or n.getRole() == role)), None)


def has_state(node, state):
    return node.getState().contains(state)


def key(*names):
    subprocess.run(["xdotool", "key", "--delay", "60"] + list(names), check=True)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "40", text], check=True)


def application_of(process):
    for candidate in pyatspi.Registry.getDesktop(0):
        try:
            if candidate is not None and candidate.get_process_id() == process.pid \
                    and candidate.childCount:
                return candidate
        except Exception:
            pass
    return None


def start(*arguments):
    """The window with the arguments given, and its application on the bus."""
    process = subprocess.Popen([PROGRAM] + list(arguments),
                               env=dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1"),
                               stderr=subprocess.PIPE)
    found = []
    if not wait_for(lambda: found.append(application_of(process)) or found[-1], 30):
        print("FAIL: the window never appeared on the accessibility bus")
        process.kill()
        sys.exit(1)
    return process, found[-1]


def frame_of(application):
    return next(w for w in application if w.getRole() == pyatspi.ROLE_FRAME)


def dialogs(application):
    return [w for w in application
            if w is not None and w.getRole() in (pyatspi.ROLE_DIALOG, pyatspi.ROLE_ALERT)
            and has_state(w, pyatspi.STATE_SHOWING)]


def next_dialog(application, seconds=15):
    """The one dialog that shows, once one does."""
    shown = []
    wait_for(lambda: shown.append(dialogs(application)) or len(shown[-1]) == 1, seconds)
    return shown[-1][0] if len(shown[-1]) == 1 else None


def dialog_gone(application, dialog_name):
    return wait_for(lambda: all(d.name != dialog_name for d in dialogs(application)))


def centre(node):
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x + box.width // 2, box.y + box.height // 2


def centred_on(dialog, frame):
    (dx, dy), (fx, fy) = centre(dialog), centre(frame)
    return abs(dx - fx) <= 30 and abs(dy - fy) <= 30


def texts_of(node):
    return " ".join(n.name for n in walk(node) if n.getRole() == pyatspi.ROLE_LABEL)


def focusable_children(parent):
    return [c for c in parent if c is not None and has_state(c, pyatspi.STATE_FOCUSABLE)
            and has_state(c, pyatspi.STATE_SHOWING)]


def ended(process, seconds=10):
    """The exit status, or None while the process still runs."""
    try:
        return process.wait(seconds)
    except subprocess.TimeoutExpired:
        return None


def read_bytes(path):
    """The file's bytes, or None where there is none."""
    try:
        with open(path, "rb") as file:
            return file.read()
    except FileNotFoundError:
        return None


PROGRAM = sys.argv[1]
scratch = tempfile.mkdtemp()
heard_log = os.path.join(scratch, "heard")
# A window manager, as on a desktop: it gives the windows the keyboard.
manager = subprocess.Popen(["openbox", "--sm-disable"], stderr=subprocess.DEVNULL)
time.sleep(0.5)
listener = subprocess.Popen([sys.executable, __file__, "--listen", heard_log])
started = []
try:
    wait_for(lambda: os.path.exists(heard_log) and "ready" in open(heard_log).read(), 20)
    time.sleep(0.5)

    # The window at rest.
    window, application = start()
    started.append(window)
    frame = frame_of(application)
    check(frame.getRole() == pyatspi.ROLE_FRAME,
          "the window is a frame, not " + frame.getRoleName())
    check(frame.name.startswith("kalvero 2000"),
          "the frame is named for the program: " + frame.name)
    names = {node.name for node in walk(frame)}
    check(not (names & DECORATION), "decoration is read out: %s" % sorted(names & DECORATION))
    for wanted in ["datei codieren", "datei decodieren", "Passwort", "Emblem", "quelltext",
                   "codierter text", "aha !"]:
        check(wanted in names, wanted + " is there")
    for strip in ("quelltext", "codierter text"):
        node = named(frame, strip)
        check(node.getRole() in (pyatspi.ROLE_LABEL, pyatspi.ROLE_STATIC, pyatspi.ROLE_IMAGE),
              "the strip %s is read as a text, not as %s" % (strip, node.getRoleName()))
    gauge = named(frame, "Fortschritt")
    try:
        gauge_actions = [gauge.queryAction().getName(i)
                         for i in range(gauge.queryAction().nActions)]
    except NotImplementedError:
        gauge_actions = []
    check(not gauge_actions, "the gauge offers no actions: %s" % gauge_actions)
    try:
        gauge.queryValue()
        check(False, "the gauge has no value to set")
    except NotImplementedError:
        pass

    # The icon the window manager is given, at each size the icon theme has up to 128: Qt gives
    # the X server none larger, whose requests are limited in size.
    ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(window.pid)],
                         capture_output=True, text=True).stdout.split()
    icons = " ".join(subprocess.run(["xprop", "-id", i, "_NET_WM_ICON"], capture_output=True,
                                    text=True).stdout for i in ids)
    for size in (32, 64, 128):
        check("Icon (%d x %d)" % (size, size) in icons, "the window's icon is there at %d pixels"
              % size)

    field = named(frame, "Passwort")
    check(wait_for(lambda: has_state(field, pyatspi.STATE_FOCUSED)), "the field has the focus")
    # The accessible order is the Tab order: Tab walks the focusable children front to back.
    order = focusable_children(frame)
    tabbed = [field]
    for _ in range(len(order) - 1):
        key("Tab")
        wait_for(lambda: not has_state(tabbed[-1], pyatspi.STATE_FOCUSED), 3)
        tabbed.append(next((c for c in order if has_state(c, pyatspi.STATE_FOCUSED)), None))
    check([c.name for c in tabbed] == [c.name for c in order],
          "Tab goes as the accessible order does: %s, not %s"
          % ([c and c.name for c in tabbed], [c.name for c in order]))
    key("Tab")
    check(wait_for(lambda: has_state(field, pyatspi.STATE_FOCUSED), 3), "Tab comes round again")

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
        said = aha.name + " " + aha.description
        for text in [c.description or c.name for c in panel if c.getRole() == pyatspi.ROLE_LABEL]:
            check(text in said, "what has the keyboard reads the panel's text: " + text)
        key("Escape")
        check(wait_for(lambda: not has_state(panel, pyatspi.STATE_SHOWING)),
              "Escape closes the information")
        check(wait_for(lambda: has_state(field, pyatspi.STATE_FOCUSED)),
              "the keyboard goes back to the field")
    # Typed into the form's field, then cleared.
    type_text(PASSWORD)
    key("ctrl+a", "BackSpace")
    window.terminate()
    ended(window)

    # A file manager's action: the password first, twice as it encodes, then the file offered.
    letter = b"lieber hans, bis morgen. dein fritz\n"
    plain = os.path.join(scratch, "brief.txt")
    coded = os.path.join(scratch, "brief.kal")
    with open(plain, "wb") as file:
        file.write(letter)
    window, application = start("--encode", plain)
    started.append(window)
    asked = next_dialog(application)
    check(asked is not None and asked.name == "Kalvero 2000"
          and "„brief.txt“" in texts_of(asked)
          and any(n.getRole() == pyatspi.ROLE_PASSWORD_TEXT for n in walk(asked)),
          "the action asks for the password first: %s" % (asked and asked.name))
    type_text(PASSWORD)
    key("Return")
    check(dialog_gone(application, "Kalvero 2000"), "the password is taken")
    asked = next_dialog(application)
    check(asked is not None and asked.name == "Passwort wiederholen",
          "the password is asked again: %s" % (asked and asked.name))
    if asked is not None:
        check(centred_on(asked, frame_of(application)), "the question opens centred on the window: "
              "%s, the window's %s" % (centre(asked), centre(frame_of(application))))
    type_text(PASSWORD)
    key("Return")
    check(dialog_gone(application, "Passwort wiederholen"), "the repeated password is taken")
    asked = next_dialog(application)
    check(asked is not None and asked.name == "datei zum verschlüsseln auswählen..",
          "then the open dialog: %s" % (asked and asked.name))
    key("Return")  # the file offered
    check(dialog_gone(application, "datei zum verschlüsseln auswählen.."), "the file is taken")
    asked = next_dialog(application)
    check(asked is not None and asked.name == "verschlüsselte datei speichern in..",
          "then the save dialog: %s" % (asked and asked.name))
    type_text("brief.kal")
    key("Return")
    asked = next_dialog(application, 30)
    check(asked is not None and "verschlüsselung beendet!" in texts_of(asked),
          "the encode ends: %s" % (asked and texts_of(asked)))
    key("Return")
    check(wait_for(lambda: not dialogs(application)), "the end message closes")
    before = read_bytes(coded)
    check(before is not None and len(before) == len(letter) and before != letter,
          "the letter is coded")
    status = open("/proc/%d/status" % window.pid).read()
    ignored = int(next(line for line in status.splitlines()
                       if line.startswith("SigIgn:")).split()[1], 16)
    check(ignored & (1 << (13 - 1)), "the window ignores SIGPIPE (SigIgn %x)" % ignored)

    # The decode from the keyboard: Return in every dialog writes over nothing.
    frame = frame_of(application)
    decode = named(frame, "datei decodieren")
    decode.queryComponent().grabFocus()
    check(wait_for(lambda: has_state(decode, pyatspi.STATE_FOCUSED)), "the decode has the keyboard")
    end = None
    key("Return")
    for _ in range(4):
        asked = next_dialog(application, 30)
        if asked is None:
            break
        if "entschlüsselung beendet" in texts_of(asked):
            end = asked
            break
        check(asked.name in ("datei zum decodieren auswählen..",
                             "decodierte Datei speichern in.."),
              "Return meets only the decode's dialogs, not %s: %s" % (asked.name, texts_of(asked)))
        key("Return")
        dialog_gone(application, asked.name)
    check(end is not None, "Return alone decodes")
    key("Return")
    check(wait_for(lambda: not dialogs(application)), "the end message closes")
    check(before is not None and read_bytes(coded) == before,
          "the coded file is as the encode made it")
    decoded = os.path.join(scratch, "brief (decodiert).txt")
    check(read_bytes(decoded) == letter,
          "the decode went into a new file: %s" % sorted(os.listdir(scratch)))
    check(wait_for(lambda: has_state(decode, pyatspi.STATE_FOCUSED)),
          "after the run the keyboard is back on the pressed command")
    window.terminate()
    ended(window)

    # A name that is not UTF-8, beside a file of its replacement spelling: refused, said with
    # its bytes, and neither file is opened.
    unkept = os.path.join(scratch.encode(), b"brief\xe4.txt")
    other = os.path.join(scratch, "brief\ufffd.txt")
    for path in (unkept, other):
        with open(path, "wb") as file:
            file.write(letter)
    window, application = start("--encode", os.fsdecode(unkept))
    started.append(window)
    asked = next_dialog(application)
    said = texts_of(asked) if asked is not None else ""
    check("brief\\xe4.txt" in said and "UTF-8" in said,
          "the name is refused with its bytes escaped: %s" % said)
    key("Return")
    check(ended(window) == 2, "the window ends with status 2")
    check(read_bytes(unkept) == letter and read_bytes(other) == letter, "no file was touched")
    check(sorted(os.listdir(scratch)) == sorted(["heard", "brief.txt", "brief.kal",
                                                 "brief (decodiert).txt", "brief\ufffd.txt",
                                                 os.fsdecode(b"brief\xe4.txt")]),
          "nothing else was written: %s" % sorted(os.listdir(scratch)))
finally:
    for window in started:
        if window.poll() is None:
            window.kill()
            ended(window)
    time.sleep(0.5)
    listener.terminate()
    listener.wait(10)
    manager.terminate()
    manager.wait(10)

# What went out on the bus while the password was typed, asked again and cleared: masking
# characters at most.
heard = [eval(line) for line in open(heard_log, encoding="utf-8") if line.startswith("(")]
masked = [e for e in heard if e[1] == "password text" and e[0].startswith("object:text-changed")]
check(len(masked) >= 3 * len(PASSWORD), "the fields' events were heard: %d" % len(masked))
for event in heard:
    # A field's own events may carry masking characters; any other text no piece of it.
    leaked = [c for c in set(PASSWORD) if c in event[3]] if event[1] == "password text" else \
        [PASSWORD[i:i + 3] for i in range(len(PASSWORD) - 2)
         if PASSWORD[i:i + 3] in event[3] + event[2]]
    check(not leaked, "no password character in %s" % (event,))
# The strips say what they show, not what a block held: a run changes nothing they tell.
told = [e for e in heard if e[2] in ("quelltext", "codierter text")
        and e[0].startswith("object:property-change")]
check(not told, "the strips tell no block: %s" % told[:4])
shutil.rmtree(scratch, ignore_errors=True)

print("%d failed" % len(failures))
sys.exit(1 if failures else 0)

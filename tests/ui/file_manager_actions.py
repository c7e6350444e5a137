# The file manager entries: "Open with" offers the program for any file and is the default for
# none; Dolphin's service menu and the Nemo and Caja actions start a run with the file chosen.
# Read with GLib's key-file parser, which Nemo and Caja themselves read them with.
import sys

try:
    from gi.repository import GLib
except ImportError:
    print("SKIP: GLib's Python bindings are not installed")
    sys.exit(77)

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def load(path):
    keys = GLib.KeyFile()
    keys.load_from_file(path, GLib.KeyFileFlags.KEEP_TRANSLATIONS)
    return keys


def value(keys, group, key, locale=None):
    try:
        if locale:
            return keys.get_locale_string(group, key, locale)
        return keys.get_string(group, key)
    except GLib.Error:
        return None


entry, service_menu, nemo_encode, nemo_decode, caja_encode, caja_decode = sys.argv[1:7]
GERMAN = {"encode": "Mit Kalvero 2000 codieren", "decode": "Mit Kalvero 2000 decodieren"}

keys = load(entry)
check(value(keys, "Desktop Entry", "Exec") == "kalvero %f", "the menu entry opens one file")
check(value(keys, "Desktop Entry", "MimeType") is None,
      "the menu entry claims no type, so it is the default program for none")

keys = load(service_menu)
check(value(keys, "Desktop Entry", "Type") == "Service", "the service menu is a service")
check(value(keys, "Desktop Entry", "MimeType") == "all/allfiles;",
      "the service menu is offered for every file, no folder")
check(value(keys, "Desktop Entry", "X-KDE-MinNumberOfUrls") == "1"
      and value(keys, "Desktop Entry", "X-KDE-MaxNumberOfUrls") == "1",
      "the service menu is offered for exactly one file, so that one window starts")
check(value(keys, "Desktop Entry", "Actions") == "encode;decode;", "both runs in the service menu")
# Dolphin shows an ampersand in an action's name as it is, and gives the entries keys of its
# own from their names (Decode, Encode; Mit, Kalvero in German): the names carry none.
ENGLISH = {"encode": "Encode with Kalvero 2000", "decode": "Decode with Kalvero 2000"}
for locale, wanted in (("de", GERMAN), (None, ENGLISH)):
    for kind in ("encode", "decode"):
        name = value(keys, "Desktop Action " + kind, "Name", locale)
        check(name == wanted[kind], "service menu names %s as %s: %s" % (kind, wanted[kind], name))
for kind in ("encode", "decode"):
    check(value(keys, "Desktop Action " + kind, "Exec") == "kalvero --%s %%f" % kind,
          "service menu runs " + kind)

for kind, path in (("encode", nemo_encode), ("decode", nemo_decode)):
    keys = load(path)
    group = "Nemo Action"
    check(value(keys, group, "Name", "de") == GERMAN[kind], "Nemo names " + kind)
    check(value(keys, group, "Exec") == "kalvero --%s %%F" % kind, "Nemo runs " + kind)
    check(value(keys, group, "Selection") == "s", "Nemo offers it for one file at a time")
    check(value(keys, group, "Extensions") == "nodirs;", "Nemo offers it for every file")

for kind, path in (("encode", caja_encode), ("decode", caja_decode)):
    keys = load(path)
    check(value(keys, "Desktop Entry", "Type") == "Action", "Caja's file is an action")
    check(value(keys, "Desktop Entry", "Name", "de") == GERMAN[kind], "Caja names " + kind)
    profile = "X-Action-Profile " + value(keys, "Desktop Entry", "Profiles").rstrip(";")
    check(value(keys, profile, "Exec") == "kalvero --%s %%f" % kind, "Caja runs " + kind)
    check(value(keys, profile, "MimeTypes") == "all/allfiles;", "Caja offers it for every file")
    check(value(keys, profile, "SelectionCount") == "=1", "Caja offers it for one file")

print("%d failed" % len(failures))
sys.exit(1 if failures else 0)

# The AppStream metadata as a software centre reads it: the release of this version with the
# date the package's changelog gives it, and every text in English, the desktop's default,
# with its German translation beside it.
import email.utils
import sys
import xml.etree.ElementTree as ElementTree

LANG = "{http://www.w3.org/XML/1998/namespace}lang"
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


metainfo, changelog, version = sys.argv[1:4]
root = ElementTree.parse(metainfo).getroot()

releases = root.findall("releases/release")
check(len(releases) == 1 and releases[0].get("version") == version,
      "one release, of this version: %s" % [r.get("version") for r in releases])
with open(changelog, encoding="utf-8") as file:
    signed = next(line for line in file if line.startswith(" -- "))
dated = email.utils.parsedate_to_datetime(signed.split("  ", 1)[1].strip()).date().isoformat()
for release in releases:
    check(release.get("date") == dated,
          "the release is dated as the changelog dates it: %s, not %s"
          % (dated, release.get("date")))

# Each kind of text: its untranslated form and a German one, different from each other.
for parent, tag in ((".", "summary"), (".", "developer_name"), ("description", "p"),
                    ("releases/release/description", "p")):
    found = root.findall("%s/%s" % (parent, tag))
    default = [e.text.strip() for e in found if e.get(LANG) is None]
    german = [e.text.strip() for e in found if e.get(LANG) == "de"]
    check(default and len(default) == len(german),
          "%s/%s: as many German texts as default ones: %s, %s" % (parent, tag, default, german))
    check(not set(default) & set(german),
          "%s/%s: the default texts are not the German ones: %s" % (parent, tag, default))
    # German's own letters and words do not belong in the English default.
    for text in default:
        words = set(text.lower().replace(",", " ").replace(".", " ").split())
        check(not (set("äöüß") & set(text.lower())) and not words & {"das", "und", "mit", "der",
                                                                       "die", "jetzt", "ist"},
              "%s/%s: the default text is English: %s" % (parent, tag, text))

print("%d failed" % len(failures))
sys.exit(1 if failures else 0)

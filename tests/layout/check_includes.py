#!/usr/bin/python3
"""Fails when a source file includes a folder its own folder may not use.

The rules (the README's Layout section states them):
- shell/, dsp/ and platform/ include nothing of the project but themselves;
- toolkit/ builds on shell/ and platform/;
- a plug-in folder uses shell/, dsp/, platform/ and toolkit/, never another
  plug-in's folder, and its DSP files (those built into its *_dsp library)
  use dsp/ alone;
- host/ uses shell/, platform/ and toolkit/, never a plug-in;
- lv2/ (the adapter) uses shell/ and platform/; its UI library (lv2/Lv2Ui*)
  also the toolkit's editor host, and its bundle generator (lv2/generator/)
  also host/;
- resources/ uses the toolkit.
Run: python3 tests/layout/check_includes.py [ROOT]
"""
import os
import re
import sys

PLUGINS = ["tierpress", "ferrotone", "splitcrush", "overdrive", "padrack"]
ALLOWED = {
    "shell": {"shell"},
    "dsp": {"dsp"},
    "platform": {"platform"},
    "toolkit": {"toolkit", "shell", "platform"},
    "host": {"host", "shell", "platform", "toolkit"},
    "resources": {"resources", "toolkit", "platform", "shell"},
    "lv2": {"lv2", "shell", "platform"},
}
# Subfolders that may use more than their folder.
EXTRA = {os.path.join("lv2", "generator"): {"host"}}
# Files, by folder and name prefix, that may use more than their folder.
EXTRA_FILES = {("lv2", "Lv2Ui"): {"toolkit"}}
for plugin in PLUGINS:
    ALLOWED[plugin] = {plugin, "shell", "dsp", "platform", "toolkit"}
PROJECT_FOLDERS = set(ALLOWED) | {"tests", "bench"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/')
SOURCES = (".h", ".cpp", ".c", ".inc")


def dsp_sources(root, plugin):
    """The files of a plug-in's *_dsp library, read from its CMakeLists.txt."""
    try:
        text = open(os.path.join(root, plugin, "CMakeLists.txt"), encoding="utf-8").read()
    except OSError:
        return set()
    match = re.search(r"plug_add_library\(\s*%s_dsp\s+SOURCES(.*?)(?:LIBS[^)]*)?\)" % plugin, text, re.S)
    if not match:
        return set()
    return {os.path.splitext(name)[0] for name in match.group(1).split()}


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    faults = []
    for folder, allowed in sorted(ALLOWED.items()):
        dsp = dsp_sources(root, folder) if folder in PLUGINS else set()
        for base, _, files in os.walk(os.path.join(root, folder)):
            for name in sorted(files):
                if not name.endswith(SOURCES):
                    continue
                path = os.path.join(base, name)
                stem = os.path.splitext(name)[0]
                own = {folder, "dsp"} if stem in dsp else allowed
                own = own | EXTRA.get(os.path.relpath(base, root), set())
                for (where, prefix), more in EXTRA_FILES.items():
                    if os.path.relpath(base, root) == where and name.startswith(prefix):
                        own = own | more
                with open(path, encoding="utf-8", errors="replace") as source:
                    for number, line in enumerate(source, 1):
                        match = INCLUDE.match(line)
                        if match and match.group(1) in PROJECT_FOLDERS and match.group(1) not in own:
                            faults.append("%s:%d: %s/ may not include %s/" % (
                                os.path.relpath(path, root), number, folder, match.group(1)))
    for fault in faults:
        print(fault)
    print("%d include rule faults" % len(faults))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())

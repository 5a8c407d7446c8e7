#!/usr/bin/env python3
"""Checks that README.md and ARCHITECTURE.md still tell the truth about things a reader
runs or opens:

- the demo builds in a folder of its own, so a build by hand (which runs tools/setup first)
  keeps its tests;
- every source path they name exists;
- every option a built program's --help prints is documented in the README;
- listview-host --help names every command its driver understands;
- the server's log lines it explains are quoted as the server writes them.

usage: docs_check.py SOURCE_DIR BUILD_DIR
"""
import glob
import os
import re
import subprocess
import sys

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def section(text, title):
    """The text of a '## title' section, up to the next heading of the same level."""
    start = text.index("## " + title + "\n")
    end = text.find("\n## ", start + 1)
    return text[start:end if end >= 0 else len(text)]


def check_build_folders(source, readme):
    demo = re.findall(r"cmake -S \. -B (\S+)", read(os.path.join(source, "tools/demo")))
    by_hand = section(readme, "Building by hand")
    hand = re.findall(r"cmake -S \. -B (\S+)", by_hand)
    check(demo and hand, "no build folder found in tools/demo or in 'Building by hand'")
    check(not set(demo) & set(hand),
          "tools/demo configures %s, the folder of 'Building by hand', without tests" % demo)
    setup, configure = by_hand.find("tools/setup"), by_hand.find("cmake -S")
    check(0 <= setup < configure, "'Building by hand' does not run tools/setup before cmake")


TOP = ("bench", "client", "cmake", "config", "docs", "hostkit", "platform", "protocol", "server",
       "tests", "tools", "watchdesk")


def check_paths(source, name, text):
    # Backticked words and link targets that begin with a folder of the tree.
    candidates = re.findall(r"`([^`\s]+)", text) + re.findall(r"\]\(([^)\s]+)\)", text)
    for path in candidates:
        path = path.rstrip(".,:;")
        if path.split("/")[0] not in TOP or "/" not in path or "<" in path:
            continue
        # A module is named without its extension: `platform/thread` is thread.h and thread.cc.
        full = os.path.join(source, path)
        check(glob.glob(full) or glob.glob(full + ".*"), "%s names %s, which does not exist" % (name, path))


def help_text(program):
    env = dict(os.environ)
    for key in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
        env.pop(key, None)
    run = subprocess.run([program, "--help"], capture_output=True, text=True, timeout=30,
                         stdin=subprocess.DEVNULL, env=env)
    return run.returncode, run.stdout


def check_options(build, readme):
    programs = sorted(glob.glob(os.path.join(build, "bin/*")) + glob.glob(os.path.join(build, "bench/*")))
    for program in programs:
        name = os.path.basename(program)
        if not (os.path.isfile(program) and os.access(program, os.X_OK)) or name.endswith(".so"):
            continue
        if name not in readme:
            continue  # a benchmark or helper the README does not present
        status, text = help_text(program)
        if status != 0:
            continue  # Google Benchmark's own and the like: not ours to document
        for option in sorted(set(re.findall(r"(?<![\w-])--[a-z][a-z0-9-]+", text))):
            check(option in readme, "%s --help offers %s, which the README does not mention" % (name, option))


def check_host_commands(source):
    driver = read(os.path.join(source, "tools/listview-host/host_driver.cc"))
    commands = set(re.findall(r'command == "([a-z-]+)"', driver))
    main = read(os.path.join(source, "tools/listview-host/main.cc"))
    usage = main[main.index("kCommands ="):main.index("kUsage =")]
    words = set(re.findall(r"[a-z][a-z-]*", usage))
    missing = sorted(commands - words)
    check(commands and not missing, "listview-host --help lacks the commands %s" % missing)


def check_quoted_log_lines(source, readme):
    """Log lines the README explains are quoted as the server writes them."""
    events = read(os.path.join(source, "server/alarms/alarm_events.cc"))
    for wanted in ("the eventtype was unknown",):
        formats = [f for f in re.findall(r'Log\("([^"]*)"', events) if wanted in f]
        if check(formats, "the server no longer logs '%s'" % wanted):
            quoted = formats[0].replace("%s", "\u2026")
            check(quoted in readme.replace("\n", " "), "the README does not quote %r" % quoted)


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    source, build = sys.argv[1:]
    readme = read(os.path.join(source, "README.md"))
    check_build_folders(source, readme)
    for name in ("README.md", "ARCHITECTURE.md"):
        check_paths(source, name, read(os.path.join(source, name)))
    check_options(build, readme)
    check_host_commands(source)
    check_quoted_log_lines(source, readme)
    for failure in failures:
        print("FAILED: " + failure)
    print("%d check(s) failed" % len(failures) if failures else "README and ARCHITECTURE checked")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

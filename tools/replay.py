#!/usr/bin/env python3
"""Replays a long key script through every editor of V2CFG and logs, per key,
what the terminal received and the md5 of every file of the game.

    tools/replay.py BUILD LOG [--term TERM] [--settle S] [--screens]

BUILD is a build directory (its bin/V2CFG and bin/tools/makegame are used).
The game is made afresh by makegame in a scratch directory, so two builds'
logs can be compared line by line:

    tools/replay.py build-old old.log && tools/replay.py build-new new.log
    cmp old.log new.log

Each line of the log is one step: the key, the md5 and length of the bytes
received after it, and the md5 of each game file that changed at that step.
--screens adds the screen an emulator (python3-pyte) sees after each step,
to look at what the script visits.
"""

import argparse
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "bench"))
import bench  # noqa: E402  (its pseudo-terminal runner and key names)

# Every editor in turn, from the main menu and back to it; Q at the end saves.
Script = (
    # game options: each field, a number left as offered, a text edit
    ["G", "A"] + list("/usr/bin/vi") + ["Enter", "B", "Enter", "B", "2", "5", "0", "Enter",
     "D", "3", "0", "Enter", "E", "E", "Down", "Up", "Esc"] +
    # world map: moves, T, F, S with names shown while moving, then Q
    ["W"] + ["Right"] * 6 + ["Down"] * 3 + ["S", "Left", "Left", "Up", "Right", "S", "T", "T",
     "Down", "Left", "S", "Right", "Down", "S", "Q"] +
    # screen editor on block 1: moves, drawing, colours, hard, copy and paste,
    # hot spots, help, text, then leave
    ["W", "Enter", "Enter"] +
    ["f", "Right", "g", "Right", "w", "Right", "r", "Right", "f", "Down", "1", "f", "Left", "2",
     "g", "h", "Right", "n", "c", "Down", "s", "b", "Right", " ", "H", "?", "Enter", "Esc"] +
    list("Hello") + ["Esc", "Down", "f", "Right", "f", "q", "Q"] +
    # the player pages, a gold edit, a number left as offered, items held
    # and the two variable screens
    ["U", "]", "]", "C", "BS", "BS", "1", "2", "Enter", "D", "Enter", "]", "[", "E", "Esc",
     "F", "Esc", "G", "Esc"] + ["]"] * 12 + ["Q"] +
    # the item editor: pages, an edit, the list
    ["I", "]", "]", "H", "9", "9", "Enter", "[", "C", "*", "Enter", "Esc", "Q"] +
    # node setup: pages and line edits
    ["S", "Enter", "]", "]", "Enter", "[", "2", "BS", "BS", "BS"] + list("Net") +
    ["Enter", "4", "BS", "BS"] + list("D:\\DOOR") + ["Enter", "]", "]", "Enter", "[",
     "3", "5", "2", "Down", "Down", "6", "4", "7", "1", "3", "Enter", "7", "2", "Enter", "7", "3",
     "5", "8", "9", "A", "B", "D", "Up", "3", "Esc", "Q"] +
    # diagnostics
    ["D", "Enter"] +
    ["Q"])


# XTRESTORE (CSI ? Pm r), sent at the end, is not pyte's to parse: a no-op here.
_set_margins = bench.Screen.set_margins
bench.Screen.set_margins = lambda self, *a, private=False: None if private else _set_margins(self, *a)


def md5(data):
    return hashlib.md5(data).hexdigest()


def game_files(d):
    out = {}
    for name in sorted(os.listdir(d)):
        p = os.path.join(d, name)
        if name != "V2CFG" and os.path.isfile(p):
            with open(p, "rb") as f:
                out[name] = md5(f.read())
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("log")
    ap.add_argument("--term", default="xterm-256color")
    ap.add_argument("--settle", type=float, default=0.12)
    ap.add_argument("--screens", action="store_true")
    a = ap.parse_args()
    root = tempfile.mkdtemp(prefix="replay.")
    try:
        d = bench.game_dir(a.build, root)
        p = bench.Pty([os.path.join(d, "V2CFG")], d, a.term, {"VALE_DOSEMU2_ROOT": "none"})
        screen = bench.new_screen()
        stream = bench.pyte.ByteStream(screen)
        files = game_files(d)
        lines = ["files " + " ".join("%s=%s" % kv for kv in files.items())]

        def step(name, data):
            nonlocal files
            bench.feed(p, stream, data)
            now = game_files(d)
            changed = " ".join("%s=%s" % (k, v) for k, v in now.items() if files.get(k) != v)
            gone = " ".join("-" + k for k in files if k not in now)
            files = now
            lines.append("%-8r %6d %s %s %s" % (name, len(data), md5(data), changed, gone))
            if a.screens:
                lines.extend("    |" + row.rstrip() for row in screen.display)

        step("start", p.read_quiet(a.settle, first=5.0))
        for k in Script:
            p.key(k)
            step(k, p.read_quiet(a.settle, first=1.0))
        try:
            p.proc.wait(timeout=5)
            lines.append("exit %d" % p.proc.returncode)
        except subprocess.TimeoutExpired:
            lines.append("still running at the end of the script")
        p.close()
    finally:
        shutil.rmtree(root, ignore_errors=True)
    with open(a.log, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()

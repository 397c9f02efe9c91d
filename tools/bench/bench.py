#!/usr/bin/env python3
"""The benchmark suite: every figure side by side with its anchor, in one run.

  tools/bench/bench.py [--build DIR] [--quick] [--runs N] [--json FILE]
                       [--compare OLD.json] [--only NAME,...]

  terminal bytes  a session through each editor (game options, world map,
                  screen editor, player pages, node setup, each from the main
                  menu) on xterm-256color, screen and linux, against a lower
                  bound worked out from the screens that an independent
                  terminal emulator (pyte) sees: the glyphs of the changed
                  cells, the cheapest cursor moves, colour changes and erases
                  the terminal has. A second run redraws the screen in full
                  after every step; both must leave the same cells.
  peers           the first frame and the bytes per arrow key of the main
                  menu against their bound, beside the same menu written on
                  ncurses and on termbox (tools/bench/peer_*.c), which must
                  show the same cells after every key.
  cpu per key     V2CFG's main menu, Down again and again on a pseudo-terminal,
                  CPU time of the process per key, against an echo program
                  that polls the terminal and a signal pipe
                  (tools/bench/pollecho.c); the raw-mode echo
                  (tools/bench/rawecho.c) and the two peers beside it, each on
                  a pseudo-terminal set up the same way, one key to each in
                  turn.
  start-up        from the fork to the first whole frame of the main menu
                  (tools/bench/startup.c), against the termbox menu.
  text display    screendump --text of a 1 MB and a 20 MB text file, against a
                  C loop with the same cell model (tools/bench/textref.c).
  MODINST         installing a module of 1,000 screen lines, against dd
                  conv=fsync of the bytes it writes, and its peak RSS; with
                  VALE_BENCH_SLOW_DISK=DIR also on the disk of DIR (one where
                  a flush costs more, e.g. a loop-mounted ext4 image). A full
                  run fails above 1.3 x dd or 4 MB.
  CLEARON         100,000 players, against cp + sync of the same file.

Each timed figure is the median of several runs, taken in turn with its
anchor. The table goes to standard output and the same figures as JSON to
--json (default: BUILD/bench.json). --quick runs small sizes once, to prove
that the suite works; then only the deterministic figures (terminal bytes
against their bound, and the screens) can fail it, and its time figures
are shown as informational. Exit code 1 when a terminal-bytes ratio is
above its limit, a screen differs or a full run misses MODINST's targets,
0 otherwise; the other times never fail a run.
"""

import argparse
import fcntl
import json
import os
import re
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

try:
    import pyte
except ImportError:  # Debian's python3-pyte lives under the system python
    if os.path.exists("/usr/bin/python3") and sys.executable != "/usr/bin/python3":
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    sys.exit("bench: python3-pyte is needed (scripts/deps.sh test installs it)")

HERE = os.path.dirname(os.path.abspath(__file__))
BytesLimit = 1.15

# -- pseudo-terminal runs ---------------------------------------------------


class Pty:
    """A program on a pseudo-terminal of 80 x 25."""

    def __init__(self, argv, cwd, term, env_extra=None):
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        env = dict(os.environ, TERM=term, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        env.pop("VALE_CHARSET", None)
        env.update(env_extra or {})

        def ctty():
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        self.proc = subprocess.Popen(argv, cwd=cwd, env=env, stdin=slave, stdout=slave,
                                     stderr=slave, start_new_session=True, preexec_fn=ctty)
        os.close(slave)
        self.app_cursor = False  # the program asked for ESC O cursor keys (DECCKM)

    def _seen(self, chunk):
        on, off = chunk.rfind(b"\x1b[?1h"), chunk.rfind(b"\x1b[?1l")
        if on != off:
            self.app_cursor = on > off
        return chunk

    def read_quiet(self, settle, limit=10.0, first=0.0):
        """What arrives until the output has been quiet for `settle` seconds
        (waiting up to `first` seconds for its first byte)."""
        out = b""
        start = last = time.monotonic()
        while True:
            now = time.monotonic()
            wait = settle if out else max(settle, first)
            if now - last >= wait or now - start >= limit:
                return out
            r, _, _ = select.select([self.master], [], [], wait - (now - last))
            if not r:
                return out
            try:
                chunk = self._seen(os.read(self.master, 65536))
            except OSError:
                return out
            if not chunk:
                return out
            out += chunk
            last = time.monotonic()

    def read_until(self, pattern, limit=10.0):
        out = b""
        end = time.monotonic() + limit
        while pattern not in out and time.monotonic() < end:
            r, _, _ = select.select([self.master], [], [], 0.05)
            if r:
                try:
                    out += self._seen(os.read(self.master, 65536))
                except OSError:
                    break
        return out

    def send(self, data):
        os.write(self.master, data)

    def key(self, k):
        """A key as the terminal sends it: cursor keys as ESC O in the
        application mode the program may have asked for."""
        data = key_bytes(k)
        if self.app_cursor and k in ("Up", "Down", "Right", "Left"):
            data = b"\x1bO" + data[2:]
        self.send(data)

    def cpu_ns(self):
        with open("/proc/%d/schedstat" % self.proc.pid) as f:
            return int(f.read().split()[0])

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        os.close(self.master)


KEYS = {"Up": b"\x1b[A", "Down": b"\x1b[B", "Right": b"\x1b[C", "Left": b"\x1b[D",
        "Enter": b"\r", "Esc": b"\x1b", "BS": b"\x7f", "PgDn": b"\x1b[6~"}


def key_bytes(k):
    return KEYS.get(k, k.encode())


# -- the lower bound of the terminal bytes -----------------------------------

def digits(n):
    return len(str(n))


def move_cost(x0, y0, x1, y1):
    """Bytes of the cheapest escape-sequence move from (x0, y0) to (x1, y1),
    1-based; x0 or y0 of 0: unknown. Raw CR, LF and BS are not used: no raw
    control byte goes to the terminal."""
    if (x0, y0) == (x1, y1):
        return 0
    cup = 3 + digits(y1) + (0 if x1 == 1 else 1 + digits(x1))
    best = cup
    if y0 == y1 or (y0 and x0 == x1):
        col = 0
        if x0 != x1:
            col = 3 + digits(x1)  # CHA
            if x0:
                n = abs(x1 - x0)
                col = min(col, 3 + (0 if n == 1 else digits(n)))  # CUF / CUB
        row = 0
        if y0 != y1:
            n = abs(y1 - y0)
            row = 3 + (0 if n == 1 else digits(n))  # CUU / CUD
        best = min(best, col + row)
    elif y0:
        n = abs(y1 - y0)
        row = 3 + (0 if n == 1 else digits(n))
        col = 3 + digits(x1)
        if x0:
            m = abs(x1 - x0)
            col = min(col, 3 + (0 if m == 1 else digits(m)))
        best = min(best, row + col)
    return best


ColourNames = ["black", "red", "green", "brown", "blue", "magenta", "cyan", "white"]


def colour_param(name, base):
    if name == "default":
        return str(base + 9)
    if name in ColourNames:
        return str(base + ColourNames.index(name))
    bright = {"bright" + n: i for i, n in enumerate(ColourNames)}
    bright.update({"brightblack": 0, "brightbrown": 3})
    if name in bright:
        return str(base + 60 + bright[name])
    return "38;5;0" if base == 30 else "48;5;0"


def style_of(ch):
    return (ch.fg, ch.bg, bool(ch.bold), bool(getattr(ch, "blink", False)), bool(ch.reverse))


def sgr_cost(cur, want):
    """Bytes of the cheapest SGR from style `cur` to `want`."""
    if cur == want:
        return 0
    fg, bg, bold, blink, rev = want
    full = []
    if fg != "default":
        full.append(colour_param(fg, 30))
    if bg != "default":
        full.append(colour_param(bg, 40))
    if bold:
        full.append("1")
    if blink:
        full.append("5")
    if rev:
        full.append("7")
    full_cost = 3 + len(";".join(["0"] + full)) if full else 3  # a reset, then the rest
    inc = []
    if cur is not None:
        if fg != cur[0]:
            inc.append(colour_param(fg, 30))
        if bg != cur[1]:
            inc.append(colour_param(bg, 40))
        if bold != cur[2]:
            inc.append("1" if bold else "22")
        if blink != cur[3]:
            inc.append("5" if blink else "25")
        if rev != cur[4]:
            inc.append("7" if rev else "27")
        return min(full_cost, 3 + len(";".join(inc)))
    return full_cost


def visible(ch):
    """What a cell shows: a blank is its background (the reverse one when
    reversed), anything else its glyph and style."""
    if ch.data in (" ", ""):
        return ("blank", ch.fg if ch.reverse else ch.bg)
    return (ch.data,) + style_of(ch)


def blank_style(v):
    return v[0] == "blank"


def snapshot(screen):
    cells = [[screen.buffer[y][x] for x in range(80)] for y in range(25)]
    return {"cells": cells, "cursor": (screen.cursor.x + 1, screen.cursor.y + 1),
            "hidden": screen.cursor.hidden, "style": style_of(screen.cursor.attrs)}


def lower_bound(before, after, erase):
    """Bytes that bring a terminal from screen `before` to screen `after`:
    the glyphs of the changed cells in row order, each run reached by the
    cheapest move (or by re-sending the cells between), the cheapest colour
    changes, and, where the terminal's erase fills the background, runs of
    blanks as one erase of the characters or of the rest of the line."""
    x, y = before["cursor"]
    style = before["style"]
    cost = 0
    for row in range(25):
        old = [visible(c) for c in before["cells"][row]]
        new = [visible(c) for c in after["cells"][row]]
        col = 0
        while col < 80:
            if old[col] == new[col]:
                col += 1
                continue
            want = after["cells"][row][col]
            v = new[col]
            # erases: a blank run from here, to the end of the row or not
            if erase and blank_style(v):
                end = col
                while end < 80 and new[end] == v:
                    end += 1
                bstyle = ("default", v[1], False, False, False) if style is None else \
                    (style[0], v[1], style[2], style[3], False)
                pre = move_cost(x, y, col + 1, row + 1) + sgr_cost(style, bstyle)
                changed = sum(1 for k in range(col, end) if old[k] != new[k])
                if changed >= 2:
                    if end == 80:
                        cost += pre + 3
                    else:
                        n = end - col
                        cost += pre + 3 + (0 if n == 1 else digits(n))
                    x, y, style = col + 1, row + 1, bstyle
                    col = end
                    continue
            # a glyph: the move (or the cells between re-sent), the colours, itself
            mv = move_cost(x, y, col + 1, row + 1)
            if y == row + 1 and 0 < x < col + 1 and col + 1 - x <= 4:
                gap = 0
                for k in range(x - 1, col):
                    c = after["cells"][row][k]
                    if blank_style(new[k]) and style is not None and \
                            (style[4] and style[0] or style[1]) == new[k][1]:
                        gap += 1
                    elif not blank_style(new[k]) and style_of(c) == style and ord(c.data[0]) < 128:
                        gap += 1
                    else:
                        gap = None
                        break
                if gap is not None:
                    mv = min(mv, gap)
            cost += mv
            ws = style_of(want)
            if blank_style(v):
                # a blank needs only its background
                if style is None or (style[1] if not style[4] else style[0]) != v[1]:
                    cost += sgr_cost(style, ws)
                    style = ws
            else:
                cost += sgr_cost(style, ws)
                style = ws
            cost += len((want.data or " ").encode())
            x, y = col + 2, row + 1
            col += 1
    if before["hidden"] != after["hidden"]:
        cost += 6
    if not after["hidden"]:
        cost += move_cost(x, y, *after["cursor"])
    return cost


def setup_bytes(data):
    """Bytes that no cell shows, counted on both sides of the ratio: DEC
    private modes, the cursor style, and the probe of the glyph widths (a
    position, the glyphs it measures and the cursor position report it asks
    for, which the first frame's clear covers)."""
    modes = sum(len(m) for m in re.findall(rb"\x1b\[\?[0-9;]*[hl]|\x1b\[[0-9]* q", data))
    probe = sum(len(m) for m in re.findall(rb"\x1b\[H[^\x1b]*\x1b\[6n", data))
    return modes + probe


class Screen(pyte.Screen):
    """A pyte screen that keeps the answers the terminal gives (the cursor
    position report), for the bench to send back as a terminal does, and
    reads SGR 90-97 as a terminal does: bright colours of their own. (pyte
    sets a bold with them, which stays for the colours that follow.)"""

    def __init__(self, *args):
        super().__init__(*args)
        self.answers = ""

    def write_process_input(self, data):
        self.answers += data

    def select_graphic_rendition(self, *attrs, private=False):
        rest = []
        for a in attrs:
            if 90 <= a <= 97:
                if rest:
                    super().select_graphic_rendition(*rest)
                    rest = []
                self.cursor.attrs = self.cursor.attrs._replace(fg="bright" + ColourNames[a - 90])
            else:
                rest.append(a)
        if rest or not attrs:
            super().select_graphic_rendition(*rest)


def new_screen():
    """A pyte screen of 80 x 25. Its rows keep only the cells written to, and
    a clear reaches only those; every cell is taken once so that a clear
    reaches all of them, as on a terminal."""
    screen = Screen(80, 25)
    for y in range(25):
        for x in range(80):
            screen.buffer[y][x] = screen.default_char
    return screen


def feed(pty, stream, data):
    """The bytes into the emulator, and what it answers back to the program."""
    stream.feed(data)
    if stream.listener.answers:
        pty.send(stream.listener.answers.encode())
        stream.listener.answers = ""


def screens_differ(a, b):
    out = []
    for row in range(25):
        for col in range(80):
            if visible(a["cells"][row][col]) != visible(b["cells"][row][col]):
                out.append((col + 1, row + 1, visible(a["cells"][row][col]),
                            visible(b["cells"][row][col])))
    return out


# The sessions of the byte figures: each starts and ends in the main menu.
OptionsSession = (["G", "Down", "Down", "Up", "Up", "A"] + list("/usr/bin/vi") +
                  ["Enter", "B", "2", "5", "0", "Enter", "E", "E", "D", "3", "0", "Esc",
                   "Down", "Down", "Esc", "Down", "Down", "Up"])
assert len(OptionsSession) == 35
# The world map: moves, T (a block's visibility) and S (the names shown).
WorldSession = (["W"] + ["Right"] * 5 + ["Down"] * 4 + ["Left", "Left", "Up", "T", "Right",
                "T", "T", "S", "Right", "Right", "Down", "Left", "Up", "S", "Q"])
# The screen editor on block 1 (a new screen): moves, drawing forest (a
# control-range glyph), grass, water and rocks, a line of text.
ScreenEditorSession = (["W", "Enter", "Enter"] +
                       ["f", "Right", "f", "Right", "g", "Right", "w", "Right", "r", "Right",
                        "f", "Down", "f", "Left", "f", "Left", "g", "Down", "w", "Down",
                        "Right", "Right", "f", "Right", "f", "Up", "Up", "Left", "Esc"] +
                       list("Hi there") + ["Esc", "Down", "Down", "f", "Right", "f", "q", "Q"])
# 100 steps through the player pages (they wrap round).
PlayerSession = ["U"] + ["]"] * 100 + ["Q"]
# The node setup: its pages (a page past the last node makes one, after a
# [MORE] prompt) and line edits.
NodeSession = (["S", "Enter", "]", "]", "Enter", "[", "2", "BS", "BS", "BS"] + list("Net") +
               ["Enter", "4", "BS", "BS"] + list("D:\\DOOR") + ["Enter", "]", "]", "Enter", "[",
               "Q"])
Sessions = [("options", OptionsSession), ("world map", WorldSession),
            ("screen editor", ScreenEditorSession), ("player pages", PlayerSession),
            ("node setup", NodeSession)]
SessionLimit, AllSessionsLimit = 1.05, 1.03


def game_dir(build, root):
    d = os.path.join(root, "game")
    subprocess.run([os.path.join(build, "bin", "tools", "makegame"), d], check=True,
                   stdout=subprocess.DEVNULL)
    shutil.copy(os.path.join(build, "bin", "V2CFG"), os.path.join(d, "V2CFG"))
    return d


def has_flag(term, cap):
    r = subprocess.run(["infocmp", "-1", term], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return re.search(rb"(?m)^\t" + cap.encode() + rb",", r.stdout) is not None


def bytes_session(argv, cwd, term, keys, redraw_each_step, settle):
    """Per step: the bytes sent, and the screen pyte sees after them."""
    p = Pty(argv, cwd, term)
    screen = new_screen()
    stream = pyte.ByteStream(screen)
    steps = []
    try:
        first = p.read_quiet(settle, first=5.0)
        feed(p, stream, first)
        steps.append(("start", first, snapshot(screen), None))
        for k in keys:
            p.key(k)
            data = p.read_quiet(settle, first=1.0)
            feed(p, stream, data)
            snap = snapshot(screen)
            full = None
            if redraw_each_step:
                os.killpg(p.proc.pid, signal.SIGWINCH)
                feed(p, stream, p.read_quiet(settle, first=1.0))
                full = snapshot(screen)
            steps.append((k, data, snap, full))
    finally:
        p.close()
    return steps


def start_screen(erase):
    """The screen before the first frame: the first frame starts with one
    clear, in black where the erase fills the background, else in the
    terminal's own colours."""
    clear = b"\x1b[40m\x1b[2J" if erase else b"\x1b[2J"
    blank = new_screen()
    pyte.ByteStream(blank).feed(clear)
    before = snapshot(blank)
    before["cursor"] = (0, 0)
    before["hidden"] = False
    return before, len(clear)


def steps_bound(steps, erase):
    """Per step: the bytes sent and their bound."""
    before, clear = start_screen(erase)
    out = []
    for name, data, snap, _ in steps:
        b = lower_bound(before, snap, erase) + setup_bytes(data)
        if name == "start":
            b += clear
        out.append((len(data), b))
        before = snap
    return out


def add_bytes(results, name, sent, bound, limit, failures, peers=None, unit="bytes"):
    ratio = sent / bound if bound else 0
    row = {"name": name, "figure": round(sent, 2), "anchor": round(bound, 2), "unit": unit,
           "ratio": round(ratio, 3), "limit": limit}
    if peers:
        row["peers"] = peers
    results.append(row)
    if ratio > limit:
        failures.append("%s: %.3f x the bound" % (name, ratio))


def bench_bytes(build, quick, results, failures):
    settle = 0.08
    with tempfile.TemporaryDirectory() as root:
        for term in ("xterm-256color", "screen", "linux"):
            erase = has_flag(term, "bce")
            all_sent = all_bound = 0
            for label, keys in Sessions:
                d = game_dir(build, os.path.join(root, term + label))
                steps = bytes_session([os.path.join(d, "V2CFG")], d, term, keys, False, settle)
                per = steps_bound(steps, erase)
                sent, bound = sum(s for s, _ in per), sum(b for _, b in per)
                all_sent += sent
                all_bound += bound
                add_bytes(results, "terminal bytes, %s session, %s" % (label, term), sent, bound,
                          SessionLimit, failures)
                # the same session, the screen drawn again in full after each step
                d = game_dir(build, os.path.join(root, term + label + " redrawn"))
                check = bytes_session([os.path.join(d, "V2CFG")], d, term,
                                      keys[:8] if quick else keys, True, settle)
                for name, _, snap, full in check[1:]:
                    diff = screens_differ(snap, full)
                    if diff:
                        failures.append("screen on %s in the %s session after %s differs from "
                                        "its full redraw at %s" % (term, label, name, diff[:3]))
                        break
            add_bytes(results, "terminal bytes, all sessions, " + term, all_sent, all_bound,
                      AllSessionsLimit, failures)


# -- the peers: the main menu on ncurses and on termbox ------------------------

Peers = ("ncurses", "termbox")
MenuKeys = ["Down"] * 9 + ["Up"] * 3


def peer_cell(ch):
    """A cell as a terminal shows it, bright colours however they were asked
    for (SGR 90-97, or bold with 30-37)."""
    if ch.data in (" ", ""):
        return ("blank", ch.fg if ch.reverse else ch.bg)
    fg = ch.fg
    if ch.bold and fg in ColourNames:
        fg = "bright" + fg
    return (ch.data, fg, ch.bg, ch.reverse)


def menu_run(argv, cwd, term, settle=0.08):
    """The main menu of a program: the bytes of its first frame and of each
    key of MenuKeys, and the cells after each."""
    p = Pty(argv, cwd, term)
    screen = new_screen()
    stream = pyte.ByteStream(screen)

    def cells():
        return [[peer_cell(screen.buffer[y][x]) for x in range(80)] for y in range(25)]
    try:
        first = p.read_quiet(settle, first=5.0)
        feed(p, stream, first)
        out = [(first, cells(), snapshot(screen))]
        for k in MenuKeys:
            p.key(k)
            data = p.read_quiet(settle, first=1.0)
            feed(p, stream, data)
            out.append((data, cells(), snapshot(screen)))
    finally:
        p.close()
    return out


def bench_peers(build, tools, results, failures):
    """First frame and bytes per arrow key of V2CFG's main menu beside the
    same menu on ncurses and on termbox, each against its bound; the three
    must show the same cells after every key."""
    with tempfile.TemporaryDirectory() as root:
        d = game_dir(build, root)
        programs = [("V2CFG", [os.path.join(d, "V2CFG")])] + \
            [(n, [os.path.join(tools, "peer_" + n)]) for n in Peers]
        for term in ("xterm-256color", "screen", "linux"):
            erase = has_flag(term, "bce")
            runs = {name: menu_run(argv, d, term) for name, argv in programs}
            for name in Peers:
                for i, ((_, mine, _), (_, theirs, _)) in enumerate(zip(runs["V2CFG"], runs[name])):
                    diff = [(x + 1, y + 1, mine[y][x], theirs[y][x]) for y in range(25)
                            for x in range(80) if mine[y][x] != theirs[y][x]]
                    if diff:
                        failures.append("the %s menu on %s shows other cells than V2CFG's "
                                        "after %d keys: %s" % (name, term, i, diff[:3]))
                        break
            figures = {}
            for name, run in runs.items():
                before, clear = start_screen(erase)
                per = []
                for i, (data, _, snap) in enumerate(run):
                    b = lower_bound(before, snap, erase) + setup_bytes(data) + (clear if i == 0 else 0)
                    per.append((len(data), b))
                    before = snap
                keys = per[1:]
                figures[name] = (per[0], (sum(s for s, _ in keys) / len(keys),
                                          sum(b for _, b in keys) / len(keys)))
            (fs, fb), (ks, kb) = figures["V2CFG"]
            add_bytes(results, "first frame of the main menu, " + term, fs, fb, BytesLimit,
                      failures, {n: figures[n][0][0] for n in Peers})
            add_bytes(results, "bytes per arrow key, main menu, " + term, ks, kb, BytesLimit,
                      failures, {n: round(figures[n][1][0], 2) for n in Peers}, "B/key")


# -- CPU per key --------------------------------------------------------------

def bench_cpu(build, tools, quick, runs, results):
    """V2CFG, the two echo programs and the two peers each on a
    pseudo-terminal of its own at once, one key to each in turn, so that all
    meet the same load of a shared machine; the CPU time each spends on its
    keys, per key. The anchor is the echo program that polls for signals as
    well; the raw echo stays beside it. The median of the runs."""
    count = 40 if quick else 300
    names = ["V2CFG", "pollecho", "rawecho"] + list(Peers)
    per = {n: [] for n in names}
    ratios = []
    with tempfile.TemporaryDirectory() as root:
        d = game_dir(build, root)
        argv = {"V2CFG": [os.path.join(d, "V2CFG")]}
        argv.update({n: [os.path.join(tools, n)] for n in ("pollecho", "rawecho")})
        argv.update({n: [os.path.join(tools, "peer_" + n)] for n in Peers})
        for _ in range(runs):
            progs = {}
            try:
                for n in names:
                    progs[n] = Pty(argv[n], d, "xterm-256color")
                for n, p in progs.items():
                    p.read_until(b"ready" if n.endswith("echo") else b"Save")
                    p.read_quiet(0.2)
                spent = {n: 0 for n in names}
                for _ in range(count):
                    for n in names:
                        prog = progs[n]
                        before = prog.cpu_ns()
                        prog.key("Down")
                        prog.read_quiet(0.004)  # the answer, then a little quiet
                        spent[n] += prog.cpu_ns() - before
                for n in names:
                    per[n].append(spent[n] / count / 1000.0)
                ratios.append(spent["V2CFG"] / spent["pollecho"])
            finally:
                for p in progs.values():
                    p.close()
    med = {n: round(statistics.median(v), 1) for n, v in per.items()}
    results.append({"name": "CPU per key, main menu Down", "figure": med["V2CFG"],
                    "anchor": med["pollecho"], "unit": "us",
                    "ratio": round(statistics.median(ratios), 3), "limit": 1.05,
                    "peers": {n: med[n] for n in Peers},
                    "note": "raw echo %.1f us" % med["rawecho"]})


# -- start-up -------------------------------------------------------------------

def bench_startup(build, tools, quick, runs, results):
    """From the fork to the last byte of the first whole frame of the main
    menu (tools/bench/startup.c), V2CFG against the termbox menu, in turn;
    the ncurses menu beside them."""
    n = 5 if quick else 10 * runs
    times = {"V2CFG": [], "termbox": [], "ncurses": []}
    with tempfile.TemporaryDirectory() as root:
        d = game_dir(build, root)
        argv = {"V2CFG": os.path.join(d, "V2CFG"), "termbox": os.path.join(tools, "peer_termbox"),
                "ncurses": os.path.join(tools, "peer_ncurses")}
        for _ in range(n):
            for name, prog in argv.items():
                r = subprocess.run([os.path.join(tools, "startup"), "xterm-256color", prog],
                                   cwd=d, stdout=subprocess.PIPE, check=True)
                times[name].append(float(r.stdout) / 1000.0)
    med = {k: statistics.median(v) for k, v in times.items()}
    ratio = statistics.median([a / b for a, b in zip(times["V2CFG"], times["termbox"])])
    results.append({"name": "start-up to the first whole frame", "figure": round(med["V2CFG"], 2),
                    "anchor": round(med["termbox"], 2), "unit": "ms", "ratio": round(ratio, 3),
                    "limit": 1.1, "peers": {"ncurses": round(med["ncurses"], 2),
                                            "termbox": round(med["termbox"], 2)},
                    "note": "anchor: the termbox menu"})


# -- timed commands ------------------------------------------------------------

def timed(argv, cwd=None, before=None):
    if before:
        before()
    t0 = time.perf_counter()
    subprocess.run(argv, cwd=cwd, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - t0


def side_by_side(runs, figure, anchor):
    fs, as_ = [], []
    for _ in range(runs):
        fs.append(figure())
        as_.append(anchor())
    return statistics.median(fs), statistics.median(as_)


def text_file(path, size):
    line_words = ["`2Sword", "of", "`%the", "Glass", "Tower", "`3costs", "1,200", "gold",
                  "and", "weighs", "`9little", "-"]
    with open(path, "wb") as f:
        written = 0
        i = 0
        while written < size:
            line = (" ".join(line_words[(i + k) % len(line_words)] for k in range(11)) +
                    " %d\r\n" % i).encode()
            f.write(line)
            written += len(line)
            i += 1


def add_timed(results, name, figure, anchor, limit):
    """A row of times in seconds, shown in milliseconds."""
    results.append({"name": name, "figure": round(figure * 1000, 1),
                    "anchor": round(anchor * 1000, 1), "unit": "ms",
                    "ratio": round(figure / anchor, 3), "limit": limit})


def bench_text(build, tools, quick, runs, results, work):
    sizes = [(1, "1 MB")] if quick else [(1, "1 MB"), (20, "20 MB")]
    for mb, label in sizes:
        path = os.path.join(work, "text%d.txt" % mb)
        text_file(path, mb * 1000000)
        f, a = side_by_side(runs,
                            lambda: timed([os.path.join(build, "bin", "tools", "screendump"),
                                           "--text", path]),
                            lambda: timed([os.path.join(tools, "textref"), path]))
        add_timed(results, "text file display, " + label, f, a, 1.5)


def bench_modinst(build, quick, runs, results, failures, work):
    lines = 100 if quick else 1000
    # A pair takes a tenth of a second, and a full run judges the ratio: it
    # takes the median of at least 11 pairs.
    runs = runs if quick else max(runs, 11)
    import random
    rnd = random.Random(2)

    def screen(name):
        b = name.encode()
        return bytes([len(b)]) + b + bytes(30 - len(b)) + rnd.randbytes(11451 - 31)

    half = lines // 2
    map0 = b"".join(screen("Map %d" % (i + 1)) for i in range(half))
    title = b"VALE II:  Far Reach, by Ewan K. Tolkmann"
    block_map = [i + 1 if i < half else 0 for i in range(1600)]
    world0 = (bytes([len(title)]) + title + bytes(60 - len(title)) +
              struct.pack("<1600h", *block_map) + bytes(974) + bytes(1600) + bytes(396))
    module = b"".join(screen("Module %d" % (i + 1)) for i in range(lines))
    script = "IGMNAME: Big Module\r\n" + "".join(
        "REPLACESCREEN: %d %d%s\r\n" % (i + 1, i + 1, " SHOW" if i % 2 else "") for i in range(lines))
    modinst = os.path.join(build, "bin", "MODINST")
    # Both commands are timed, and MODINST's peak RSS taken, by one small
    # C parent (tools/bench/peakrun.c).
    runner = os.path.join(work, "peakrun")
    subprocess.run(["cc", "-O2", "-o", runner, os.path.join(HERE, "peakrun.c")], check=True)
    peaks = []

    def peak_run(argv, cwd):
        r = subprocess.run([runner] + argv, cwd=cwd, check=True, stdout=subprocess.PIPE)
        ns, kb = r.stdout.split()
        if argv[0] == modinst:
            peaks.append(int(kb))
        return int(ns) / 1e9

    # The bytes it writes: the screens into MAP.DAT, the backup, WORLD.DAT.
    moved = 2 * len(module) + len(world0)
    data = os.urandom(moved)
    target_ratio, target_kb = 1.3, 4096
    # This disk, and a second one where a flush costs more (a loop-mounted
    # ext4 image, say) when VALE_BENCH_SLOW_DISK names a directory on it.
    disks = [(work, "")]
    slow = os.environ.get("VALE_BENCH_SLOW_DISK")
    if slow:
        disks.append((tempfile.mkdtemp(prefix="vale-bench.", dir=slow), ", " + slow))
    try:
        for disk, label in disks:
            d = os.path.join(disk, "modinst")
            os.makedirs(d)
            put = lambda name, b: open(os.path.join(d, name), "wb").write(b)
            put("BIG.dat", module)
            put("BIG.rud", script.encode())
            src = os.path.join(disk, "moved.bin")
            with open(src, "wb") as f:
                f.write(data)

            def install():
                put("MAP.DAT", map0)
                put("WORLD.DAT", world0)
                for n in ("BIG.sav", "3rdparty.dat"):
                    if os.path.exists(os.path.join(d, n)):
                        os.remove(os.path.join(d, n))
                os.sync()
                return peak_run([modinst, "BIG"], d)

            def copy():
                os.sync()
                return peak_run(["dd", "if=" + src, "of=" + os.path.join(disk, "dd.out"), "bs=1M",
                                 "conv=fsync", "status=none"], None)

            install()
            f, a = side_by_side(runs, install, copy)
            name = "MODINST, %d screen lines%s" % (lines, label)
            add_timed(results, name, f, a, target_ratio)
            if not quick and f / a > target_ratio:
                failures.append("%s: %.3f x dd conv=fsync, the target is %.2f" % (name, f / a, target_ratio))
    finally:
        if slow:
            shutil.rmtree(disks[1][0], ignore_errors=True)
    # Peak RSS against its target: the largest of all its runs.
    name = "MODINST peak RSS, %d screen lines" % lines
    results.append({"name": name, "figure": max(peaks), "anchor": target_kb, "unit": "KB",
                    "ratio": round(max(peaks) / target_kb, 3), "limit": 1.0})
    if not quick and max(peaks) > target_kb:
        failures.append("%s: %d KB, the target is %d KB" % (name, max(peaks), target_kb))


def bench_clearon(build, quick, runs, results, work):
    players = 5000 if quick else 100000
    d = os.path.join(work, "clearon")
    os.makedirs(d)
    import random
    rnd = random.Random(1)
    record = bytearray(rnd.randbytes(1193))
    record[118] = record[119] = record[122] = 1  # on now, battling, busy
    src = os.path.join(work, "players.dat")
    with open(src, "wb") as f:
        f.write(bytes(record) * players)

    def fresh():
        shutil.copy(src, os.path.join(d, "TRADER.DAT"))
        open(os.path.join(d, "UPDATE.TMP"), "wb").close()
        os.sync()

    copy = os.path.join(work, "copy.dat")
    f, a = side_by_side(runs, lambda: timed([os.path.join(build, "bin", "CLEARON")], d, fresh),
                        lambda: timed(["sh", "-c", "cp '%s' '%s' && sync '%s'" % (src, copy, copy)],
                                      None, os.sync))
    add_timed(results, "CLEARON, %d players" % players, f, a, 1.15)


# -- the suite -------------------------------------------------------------------

def build_tools(out):
    libs = {"peer_ncurses": ["-lncursesw"], "peer_termbox": ["-ltermbox"]}
    for name in ("textref", "rawecho", "pollecho", "startup", "peer_ncurses", "peer_termbox"):
        subprocess.run(["cc", "-O2", "-o", os.path.join(out, name),
                        os.path.join(HERE, name + ".c")] + libs.get(name, []), check=True)


TimeUnits = ("ms", "us")


def print_table(results, old, quick):
    print("%-48s %15s %15s %7s %6s %10s %10s%s" % (
        "figure", "value", "anchor", "ratio", "limit", "ncurses", "termbox",
        "   before" if old else ""))
    for r in results:
        prev = ""
        if old and r["name"] in old:
            prev = "   %.3f" % old[r["name"]]["ratio"]
        peers = r.get("peers", {})
        limit = "%6.2f" % r["limit"] if r.get("judged", True) else "%6s" % "-"
        note = r.get("note", "")
        if not r.get("judged", True):
            note = (note + "; " if note else "") + "informational: not judged in a quick run"
        print("%-48s %9s %-5s %9s %-5s %7.3f %s %10s %10s%s%s" % (
            r["name"], r["figure"], r["unit"], r["anchor"], r["unit"], r["ratio"], limit,
            peers.get("ncurses", ""), peers.get("termbox", ""), prev,
            "   (" + note + ")" if note else ""))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default=os.path.join(HERE, "..", "..", "build"))
    ap.add_argument("--quick", action="store_true")
    ap.add_argument("--runs", type=int, default=0)
    ap.add_argument("--json")
    ap.add_argument("--compare")
    ap.add_argument("--only", default="bytes,peers,cpu,startup,text,modinst,clearon")
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    runs = args.runs or (1 if args.quick else 5)
    only = set(args.only.split(","))
    results, failures = [], []
    with tempfile.TemporaryDirectory(prefix="vale-bench.") as work:
        tools = os.path.join(work, "bin")
        os.mkdir(tools)
        build_tools(tools)
        if "bytes" in only:
            bench_bytes(build, args.quick, results, failures)
        if "peers" in only:
            bench_peers(build, tools, results, failures)
        if "cpu" in only:
            bench_cpu(build, tools, args.quick, runs, results)
        if "startup" in only:
            bench_startup(build, tools, args.quick, runs, results)
        if "text" in only:
            bench_text(build, tools, args.quick, runs, results, work)
        if "modinst" in only:
            bench_modinst(build, args.quick, runs, results, failures, work)
        if "clearon" in only:
            bench_clearon(build, args.quick, runs, results, work)
    if args.quick:
        # Small sizes and one run: the times show that the suite works, and
        # say nothing of the program.
        for r in results:
            if r["unit"] in TimeUnits:
                r["judged"] = False
    old = None
    if args.compare:
        old = {r["name"]: r for r in json.load(open(args.compare))["results"]}
    print_table(results, old, args.quick)
    out = args.json or os.path.join(build, "bench.json")
    with open(out, "w") as f:
        json.dump({"quick": args.quick, "runs": runs, "results": results,
                   "failures": failures}, f, indent=1)
    for m in failures:
        print("FAILED: " + m)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

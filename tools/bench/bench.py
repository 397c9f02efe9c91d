#!/usr/bin/env python3
"""The benchmark suite: every figure side by side with its anchor, in one run.

  tools/bench/bench.py [--build DIR] [--quick] [--runs N] [--json FILE]
                       [--compare OLD.json] [--only NAME,...]

  terminal bytes  a 35-step session in the game options editor (and the main
                  menu) on xterm-256color, screen and linux, against a lower
                  bound worked out from the screens that an independent
                  terminal emulator (pyte) sees: the glyphs of the changed
                  cells, the cheapest cursor moves, colour changes and erases
                  the terminal has. A second run redraws the screen in full
                  after every step; both must leave the same cells.
  cpu per key     V2CFG's main menu, Down again and again on a pseudo-terminal,
                  CPU time of the process per key, against a raw-mode echo
                  program (tools/bench/rawecho.c) on a pseudo-terminal set up
                  the same way, one key to each in turn.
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
against their bound, and the screens) can fail it. Exit code 1 when a
terminal-bytes ratio is above 1.15, a screen differs or a full run misses
MODINST's targets, 0 otherwise; the other times never fail a run.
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
                chunk = os.read(self.master, 65536)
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
                    out += os.read(self.master, 65536)
                except OSError:
                    break
        return out

    def send(self, data):
        os.write(self.master, data)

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
    """Bytes of mode settings that no cell shows: DEC private modes and the
    cursor style. Counted on both sides of the ratio."""
    return sum(len(m) for m in re.findall(rb"\x1b\[\?[0-9;]*[hl]|\x1b\[[0-9]* q", data))


def new_screen():
    """A pyte screen of 80 x 25. Its rows keep only the cells written to, and
    a clear reaches only those; every cell is taken once so that a clear
    reaches all of them, as on a terminal."""
    screen = pyte.Screen(80, 25)
    for y in range(25):
        for x in range(80):
            screen.buffer[y][x] = screen.default_char
    return screen


def screens_differ(a, b):
    out = []
    for row in range(25):
        for col in range(80):
            if visible(a["cells"][row][col]) != visible(b["cells"][row][col]):
                out.append((col + 1, row + 1, visible(a["cells"][row][col]),
                            visible(b["cells"][row][col])))
    return out


OptionsSession = (["G", "Down", "Down", "Up", "Up", "A"] + list("/usr/bin/vi") +
                  ["Enter", "B", "2", "5", "0", "Enter", "E", "E", "D", "3", "0", "Esc",
                   "Down", "Down", "Esc", "Down", "Down", "Up"])
assert len(OptionsSession) == 35


def game_dir(build, root):
    d = os.path.join(root, "game")
    subprocess.run([os.path.join(build, "bin", "tools", "makegame"), d], check=True,
                   stdout=subprocess.DEVNULL)
    shutil.copy(os.path.join(build, "bin", "V2CFG"), os.path.join(d, "V2CFG"))
    return d


def has_flag(term, cap):
    r = subprocess.run(["infocmp", "-1", term], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return re.search(rb"(?m)^\t" + cap.encode() + rb",", r.stdout) is not None


def bytes_session(build, term, keys, redraw_each_step, settle):
    """Per step: the bytes sent, and the screen pyte sees after them."""
    with tempfile.TemporaryDirectory() as root:
        d = game_dir(build, root)
        p = Pty([os.path.join(d, "V2CFG")], d, term)
        screen = new_screen()
        stream = pyte.ByteStream(screen)
        steps = []
        try:
            first = p.read_quiet(settle, first=5.0)
            stream.feed(first)
            steps.append(("start", first, snapshot(screen), None))
            for k in keys:
                p.send(key_bytes(k))
                data = p.read_quiet(settle, first=1.0)
                stream.feed(data)
                snap = snapshot(screen)
                full = None
                if redraw_each_step:
                    os.killpg(p.proc.pid, signal.SIGWINCH)
                    stream.feed(p.read_quiet(settle, first=1.0))
                    full = snapshot(screen)
                steps.append((k, data, snap, full))
        finally:
            p.close()
    return steps


def bench_bytes(build, quick, results, failures):
    settle = 0.08
    for term in ("xterm-256color", "screen", "linux"):
        erase = has_flag(term, "bce")
        steps = bytes_session(build, term, OptionsSession, False, settle)
        # The first frame starts with one clear: in black where the erase
        # fills the background, else in the terminal's own colours.
        clear = b"\x1b[40m\x1b[2J" if erase else b"\x1b[2J"
        blank = new_screen()
        pyte.ByteStream(blank).feed(clear)
        before = snapshot(blank)
        before["cursor"] = (0, 0)
        before["hidden"] = False
        sent = bound = 0
        for name, data, snap, _ in steps:
            b = lower_bound(before, snap, erase) + setup_bytes(data)
            if name == "start":
                b += len(clear)
            sent += len(data)
            bound += b
            before = snap
        ratio = sent / bound if bound else 0
        results.append({"name": "terminal bytes, options session, " + term, "figure": sent,
                        "anchor": bound, "unit": "bytes", "ratio": round(ratio, 3),
                        "limit": BytesLimit})
        if ratio > BytesLimit:
            failures.append("terminal bytes on %s: %.3f x the bound" % (term, ratio))
        # the same session, the screen drawn again in full after each step
        check = bytes_session(build, term, OptionsSession[:8] if quick else OptionsSession,
                              True, settle)
        for name, _, snap, full in check[1:]:
            diff = screens_differ(snap, full)
            if diff:
                failures.append("screen on %s after %s differs from its full redraw at %s" %
                                (term, name, diff[:3]))
                break


# -- CPU per key --------------------------------------------------------------

def bench_cpu(build, tools, quick, runs, results):
    """Both programs on their own pseudo-terminal at once, one key to each in
    turn, so that both meet the same load of a shared machine; the CPU time
    each spends on its keys, per key. The median of the runs' ratios."""
    count = 40 if quick else 300
    ratios, figures, anchors = [], [], []
    with tempfile.TemporaryDirectory() as root:
        d = game_dir(build, root)
        for _ in range(runs):
            p = Pty([os.path.join(d, "V2CFG")], d, "xterm-256color")
            e = Pty([os.path.join(tools, "rawecho")], d, "xterm-256color")
            try:
                p.read_until(b"(Q)uit")
                e.read_until(b"ready")
                p.read_quiet(0.2)
                e.read_quiet(0.05)
                spent = {p: 0, e: 0}
                for _ in range(count):
                    for prog in (p, e):
                        before = prog.cpu_ns()
                        prog.send(KEYS["Down"])
                        prog.read_quiet(0.004)  # the answer, then a little quiet
                        spent[prog] += prog.cpu_ns() - before
                f, a = spent[p] / count / 1000.0, spent[e] / count / 1000.0
                figures.append(f)
                anchors.append(a)
                ratios.append(f / a)
            finally:
                p.close()
                e.close()
    results.append({"name": "CPU per key, main menu Down", "figure": round(statistics.median(figures), 1),
                    "anchor": round(statistics.median(anchors), 1), "unit": "us",
                    "ratio": round(statistics.median(ratios), 3), "limit": 1.15})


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
    for name in ("textref", "rawecho"):
        subprocess.run(["cc", "-O2", "-o", os.path.join(out, name),
                        os.path.join(HERE, name + ".c")], check=True)


def print_table(results, old):
    print("%-44s %12s %12s %7s %6s%s" % ("figure", "value", "anchor", "ratio", "limit",
                                         "   before" if old else ""))
    for r in results:
        prev = ""
        if old and r["name"] in old:
            prev = "   %.3f" % old[r["name"]]["ratio"]
        print("%-44s %9s %-2s %9s %-2s %7.3f %6.2f%s" % (r["name"], r["figure"], r["unit"],
                                                       r["anchor"], r["unit"], r["ratio"],
                                                       r["limit"], prev))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default=os.path.join(HERE, "..", "..", "build"))
    ap.add_argument("--quick", action="store_true")
    ap.add_argument("--runs", type=int, default=0)
    ap.add_argument("--json")
    ap.add_argument("--compare")
    ap.add_argument("--only", default="bytes,cpu,text,modinst,clearon")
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
        if "cpu" in only:
            bench_cpu(build, tools, args.quick, runs, results)
        if "text" in only:
            bench_text(build, tools, args.quick, runs, results, work)
        if "modinst" in only:
            bench_modinst(build, args.quick, runs, results, failures, work)
        if "clearon" in only:
            bench_clearon(build, args.quick, runs, results, work)
    old = None
    if args.compare:
        old = {r["name"]: r for r in json.load(open(args.compare))["results"]}
    print_table(results, old)
    out = args.json or os.path.join(build, "bench.json")
    with open(out, "w") as f:
        json.dump({"quick": args.quick, "runs": runs, "results": results,
                   "failures": failures}, f, indent=1)
    for m in failures:
        print("FAILED: " + m)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

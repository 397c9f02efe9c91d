#!/usr/bin/env python3
"""Benchmark of the player editor's page step (not a timed test).

Builds a game directory with a TRADER.DAT of N players (100 and 10,000 by
default), runs V2CFG on a pseudo-terminal of 80 x 25, opens the player
editor and presses "]" STEPS times, one key at a time. For each step it
measures the time from the key to the last byte of the redrawn screen
(output quiet for QUIET_MS ms, default 50, ends a step; the quiet time
is not counted) and
the bytes the terminal received. A step must cost the same whatever N is.

    tools/bench_player_pager.py BUILD/bin [STEPS] [N ...]
"""

import fcntl
import os
import pty
import random
import select
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

QUIET = float(os.environ.get("QUIET_MS", "50")) / 1000
RECORD = 1193


def make_game(d, bin_dir, players):
    subprocess.run([os.path.join(bin_dir, "tools", "makegame"), d], check=True, stdout=subprocess.DEVNULL)
    shutil.copy(os.path.join(bin_dir, "V2CFG"), os.path.join(d, "V2CFG"))
    rnd = random.Random(1)
    with open(os.path.join(d, "TRADER.DAT"), "wb") as f:
        for i in range(players):
            r = bytearray(rnd.getrandbits(8) for _ in range(RECORD)) if i < 64 else bytearray(base[i % 64])
            name = ("Player %d" % (i + 1)).encode()
            r[0] = len(name)
            r[1:1 + len(name)] = name
            struct.pack_into("<ii", r, 67, i * 37, i)
            r[118] = r[119] = 0
            struct.pack_into("<hhh", r, 120, 0, 0, 0)
            if i < 64:
                base.append(bytes(r))
            f.write(r)


base = []


def read_until_quiet(fd, quiet=QUIET, limit=10.0):
    """Bytes read until none came for `quiet` seconds; and the time of the last one."""
    data = b""
    last = time.monotonic()
    end = last + limit
    while time.monotonic() < end:
        r, _, _ = select.select([fd], [], [], quiet)
        if not r:
            break
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        if not chunk:
            break
        data += chunk
        last = time.monotonic()
    return data, last


def bench(bin_dir, players, steps):
    with tempfile.TemporaryDirectory(prefix="vale-bench-") as root:
        d = os.path.join(root, "game")
        base.clear()
        make_game(d, bin_dir, players)
        pid, fd = pty.fork()
        if pid == 0:
            os.chdir(d)
            os.execve(os.path.join(d, "V2CFG"), ["V2CFG"], {"TERM": "xterm-256color", "LANG": "C.UTF-8"})
        fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        read_until_quiet(fd, 0.5)
        t0 = time.monotonic()
        os.write(fd, b"U")
        opened, last = read_until_quiet(fd, 0.5, 60)
        opening = last - t0
        assert b"PLAYER EDITOR" in opened, opened[-400:]
        times, sizes = [], []
        for _ in range(steps):
            t0 = time.monotonic()
            os.write(fd, b"]")
            data, last = read_until_quiet(fd)
            times.append(last - t0)
            sizes.append(len(data))
        os.write(fd, b"QQ")
        read_until_quiet(fd, 0.5)
        os.waitpid(pid, 0)
        os.close(fd)
        return opening, times, sizes


def main():
    bin_dir = os.path.abspath(sys.argv[1])
    steps = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    counts = [int(a) for a in sys.argv[3:]] or [100, 10000]
    for n in counts:
        opening, times, sizes = bench(bin_dir, n, steps)
        ms = [t * 1000 for t in times]
        print("%6d players: opening %.1f ms; %d steps, time per step median %.2f ms, max %.2f ms; "
              "bytes per step median %d, max %d" %
              (n, opening * 1000, steps, statistics.median(ms), max(ms), statistics.median(sizes), max(sizes)))
        if steps >= 200:  # the first and the last hundred steps cost the same
            print("        first 100 steps: median %.2f ms, %d bytes; last 100: median %.2f ms, %d bytes" %
                  (statistics.median(ms[:100]), statistics.median(sizes[:100]),
                   statistics.median(ms[-100:]), statistics.median(sizes[-100:])))


if __name__ == "__main__":
    main()

"""CLEARON end to end: the real program in temporary game directories, its
exact output when redirected, TRADER.DAT byte by byte, a node that holds
the player file, and a crash test that kills it at every write.

    python3 test_clearon.py BUILD/bin
"""

import os
import random
import shutil
import struct
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from vale_e2e import (  # noqa: E402
    UNDER_STRACE, Session, bin_dir_from_argv, expect_eq, get, put, temp_dir, unittest_main)

BIN = bin_dir_from_argv()
CLEARON = os.path.join(BIN, "CLEARON")
MAKEGAME = os.path.join(BIN, "tools", "makegame")
SHAREHOLD = os.path.join(BIN, "tools", "sharehold")

PLAYER = 1193
HEAD = "\nVALE2: Far Reach util to set all players to OFFLINE and not\nbusy.\n\n"
DONE = "Done!  I've also deleted the UPDATE.TMP file.\n\n"
STAYS = "Done!  Players cleared, but UPDATE.TMP is still there.\n\n"


def players(n, extra=0, seed=1, marks=None):
    """n random player records (and `extra` bytes of a cut record); marks
    maps a record (from 1) to its (onNow, battling, busy)."""
    rnd = random.Random(seed)
    data = bytearray(rnd.randrange(256) for _ in range(n * PLAYER + extra))
    for r, (on, battling, busy) in (marks or {}).items():
        base = (r - 1) * PLAYER
        data[base + 118], data[base + 119] = on, battling
        struct.pack_into("<h", data, base + 122, busy)
    return bytes(data)


def cleared(data):
    """What CLEARON makes of a player file: whole records, marks at 0."""
    out = bytearray(data[:len(data) // PLAYER * PLAYER])
    for base in range(0, len(out), PLAYER):
        out[base + 118] = out[base + 119] = out[base + 122] = out[base + 123] = 0
    return bytes(out)


def console(text):
    """The text as the 80-column console streams it: a line that reaches
    column 80 goes on in the next line."""
    out, column = [], 0
    for ch in text:
        out.append(ch)
        column = 0 if ch == "\n" else column + 1
        if column == 80:
            out.append("\n")
            column = 0
    return "".join(out)


def expected(records, last=DONE):
    """The whole output of a run over `records` players."""
    return console(HEAD + "Working..." + "." * records + last)


def run(d, timeout=60):
    r = subprocess.run([CLEARON], cwd=d, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
    assert r.returncode >= 0, "killed by signal %d" % -r.returncode
    out = r.stdout.decode("utf-8")
    assert "\x1b" not in out and "\r" not in out, repr(out)
    return r.returncode, out, r.stderr.decode("utf-8", "replace")


# -- the tests ----------------------------------------------------------------

class Clearon(unittest.TestCase):
    def test_sample_game(self):
        with temp_dir() as d:
            subprocess.run([MAKEGAME, d], check=True)
            before = get(d, "TRADER.DAT")
            n = len(before) // PLAYER
            assert n >= 3 and get(d, "UPDATE.TMP") is not None
            code, out, _ = run(d)
            expect_eq((code, out), (0, expected(n)))
            expect_eq(get(d, "TRADER.DAT"), cleared(before))
            expect_eq(get(d, "UPDATE.TMP"), None)
            expect_eq(get(d, "TEMP.DAT"), None)

    def test_player_files(self):
        cases = [
            # five players, record 2 on now, busy and battling
            ("five", players(5, marks={2: (1, 1, 1)}), None),
            # busy values with bits in either byte
            ("busy", players(4, seed=2, marks={1: (0, 0, 2), 2: (1, 0, 256), 3: (0, 1, -1), 4: (7, 9, 0x7FFF)}), None),
            # a trailing partial record is not copied
            ("partial", players(3, extra=700, seed=3), None),
            # a TEMP.DAT of someone else's is never written: the new file is
            # built under a name of its own
            ("old temp", players(2, seed=4), b"\xee" * 5000),
            # no players at all
            ("empty", b"", None),
            ("cut only", players(0, extra=1192, seed=5), None),
            # more than one screen line of dots
            ("many", players(300, seed=6), None),
        ]
        for name, data, old_temp in cases:
            with temp_dir() as d:
                put(d, "TRADER.DAT", data)
                put(d, "UPDATE.TMP", b"\x01\x00\x05\x00\x0a\x00\x07")
                if old_temp:
                    put(d, "TEMP.DAT", old_temp)
                code, out, _ = run(d)
                expect_eq((code, out), (0, expected(len(data) // PLAYER)), name)
                after = get(d, "TRADER.DAT")
                expect_eq(after, cleared(data), name)
                expect_eq(sorted(os.listdir(d)), ["TEMP.DAT", "TRADER.DAT"] if old_temp else ["TRADER.DAT"], name)
                if old_temp:
                    expect_eq(get(d, "TEMP.DAT"), old_temp, name)

    def test_names_in_any_case_and_missing_files(self):
        # No TRADER.DAT: the message, UPDATE.TMP stays, exit code 0.
        with temp_dir() as d:
            put(d, "UPDATE.TMP", b"1234567")
            code, out, _ = run(d)
            expect_eq((code, out), (0, HEAD + "No trader.dat file, aborting.\n"))
            expect_eq(sorted(os.listdir(d)), ["UPDATE.TMP"])
        # No UPDATE.TMP: the same Done line.
        with temp_dir() as d:
            put(d, "TRADER.DAT", players(2))
            code, out, _ = run(d)
            expect_eq((code, out), (0, expected(2)))
        # Files named in another letter case keep their names.
        with temp_dir() as d:
            data = players(3, seed=8, marks={3: (1, 1, 1)})
            put(d, "trader.dat", data)
            put(d, "update.tmp", b"x")
            code, out, _ = run(d)
            expect_eq((code, out), (0, expected(3)))
            expect_eq(sorted(os.listdir(d)), ["trader.dat"])
            expect_eq(get(d, "trader.dat"), cleared(data))
        # A directory named like the player file is never taken for a missing
        # file: it is reported at once, by name and kind.
        with temp_dir() as d:
            os.mkdir(os.path.join(d, "TRADER.DAT"))
            t0 = time.time()
            code, out, err = run(d)
            expect_eq((code, out, err), (5, HEAD + "Working...",
                                         "Runtime error 5\nCLEARON: TRADER.DAT is a directory (DOS error 5, access denied)\n"))
            assert time.time() - t0 < 2, "a directory is not waited for"

    def test_update_file_that_stays(self):
        with temp_dir() as d:
            data = players(2, seed=9)
            put(d, "TRADER.DAT", data)
            put(d, "UPDATE.TMP", b"1234567")
            holder = subprocess.Popen([SHAREHOLD, "UPDATE.TMP", "40"], cwd=d, stdin=subprocess.PIPE,
                                      stdout=subprocess.PIPE)
            try:
                expect_eq(holder.stdout.readline().strip(), b"HELD")
                code, out, _ = run(d)
            finally:
                holder.stdin.close()
                holder.wait()
            expect_eq((code, out), (0, expected(2, STAYS)))
            expect_eq(get(d, "TRADER.DAT"), cleared(data))
            expect_eq(get(d, "UPDATE.TMP"), b"1234567")

    def test_waits_for_a_node_that_holds_the_player_file(self):
        # A node reading the players keeps CLEARON waiting (500 ms steps) until
        # it lets go; then the run completes.
        with temp_dir() as d:
            data = players(4, seed=10, marks={1: (1, 1, 1)})
            put(d, "TRADER.DAT", data)
            holder = subprocess.Popen([SHAREHOLD, "TRADER.DAT", "40", "1.5"], cwd=d, stdin=subprocess.PIPE,
                                      stdout=subprocess.PIPE)
            expect_eq(holder.stdout.readline().strip(), b"HELD")
            start = time.time()
            code, out, _ = run(d)
            waited = time.time() - start
            holder.wait()
            expect_eq((code, out), (0, expected(4).replace(
                "Working...", "Working...\n  Waiting for TRADER.DAT, held by another program...\n")))
            expect_eq(get(d, "TRADER.DAT"), cleared(data))
            assert 1.0 <= waited < 6, waited

    def test_killed_run_keeps_its_output(self):
        # Killed while it waits for a node, CLEARON has already written its
        # lines to the log: the stream sends each text as it is written.
        with temp_dir() as d:
            put(d, "TRADER.DAT", players(2, seed=13))
            holder = subprocess.Popen([SHAREHOLD, "TRADER.DAT", "11", "5"], cwd=d, stdin=subprocess.PIPE,
                                      stdout=subprocess.PIPE)
            expect_eq(holder.stdout.readline().strip(), b"HELD")
            with open(os.path.join(d, "log.txt"), "wb") as log:
                p = subprocess.Popen([CLEARON], cwd=d, stdout=log, stderr=subprocess.DEVNULL)
                time.sleep(1.0)
                p.kill()
                p.wait()
            holder.kill()
            holder.wait()
            expect_eq(get(d, "log.txt").decode("utf-8"),
                      HEAD + "Working...\n  Waiting for TRADER.DAT, held by another program...\n")

    def test_terminal_run(self):
        with temp_dir() as d:
            put(d, "TRADER.DAT", players(3, seed=11))
            with Session([CLEARON], cwd=d) as s:
                expect_eq(s.wait_exit(), 0)
                assert "Working......Done!  I've also deleted the UPDATE.TMP file." in s.text(), s.text()
                assert s.terminal_sane()
        # On a terminal an error report starts on a line of its own, not after
        # "Working...".
        with temp_dir() as d:
            os.mkdir(os.path.join(d, "TRADER.DAT"))
            with Session([CLEARON], cwd=d) as s:
                expect_eq(s.wait_exit(), 5)
                rows = [r.rstrip() for r in s.text().split("\n")]
                i = rows.index("Working...")
                expect_eq(rows[i + 1:i + 3], ["Runtime error 5",
                                              "CLEARON: TRADER.DAT is a directory (DOS error 5, access denied)"])

    def test_crash_at_every_write(self):
        """Killed at the n-th write (the dots on the stream count too), rename,
        fsync or unlink, for every n until a run completes: TRADER.DAT is the old
        file or the cleared one, never missing or cut, and a second run clears
        it."""
        if not shutil.which("strace"):
            print("  (strace missing: crash test skipped)")
            return
        data = players(600, seed=12, marks={1: (1, 1, 1), 600: (1, 0, 2)})
        after = cleared(data)
        kills = 0
        for sc in ("write", "rename", "fsync", "unlink", "ftruncate"):
            n = 1
            while True:
                with temp_dir() as d:
                    put(d, "TRADER.DAT", data)
                    put(d, "UPDATE.TMP", b"1234567")
                    r = subprocess.run(["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + sc,
                                        "-e", "inject=%s:signal=KILL:when=%d" % (sc, n), CLEARON],
                                       cwd=d, env=UNDER_STRACE, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL, timeout=60)
                    now = get(d, "TRADER.DAT")
                    if r.returncode == 0:
                        expect_eq(now, after, "completed run")
                        break
                    assert r.returncode in (137, -9), "%s #%d: exit %d" % (sc, n, r.returncode)
                    kills += 1
                    assert now in (data, after), "%s #%d: TRADER.DAT is %s" % (
                        sc, n, "missing" if now is None else "%d bytes, neither before nor after" % len(now))
                    code, out, _ = run(d)
                    expect_eq(code, 0, "rerun after %s #%d" % (sc, n))
                    expect_eq(get(d, "TRADER.DAT"), after, "rerun after %s #%d" % (sc, n))
                n += 1
        print("  %d killed runs, TRADER.DAT before or after each time" % kills)


if __name__ == "__main__":
    unittest_main()

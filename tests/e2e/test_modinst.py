"""MODINST end to end: the real program in temporary game directories, its
exact output when redirected, the files byte by byte, a terminal run in
tmux, and a crash test that kills it at every write of its file updates.

    python3 test_modinst.py BUILD/bin
"""

import os
import random
import re
import shutil
import struct
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from vale_e2e import (  # noqa: E402
    UNDER_STRACE, Session, bin_dir_from_argv, expect_eq, get, put, temp_dir, unittest_main)

BIN = bin_dir_from_argv()
MODINST = os.path.join(BIN, "MODINST")
MAKEGAME = os.path.join(BIN, "tools", "makegame")

SCREEN = 11451
WORLD = 6231
BANNER = "\n  RUD install/uninstall utility for VALE2 by Ewan K. Tolkmann.  V1.00\n\n"


# -- fixtures ---------------------------------------------------------------

def pstring(text, size):
    data = text.encode("cp437")[:size]
    return bytes([len(data)]) + data + bytes(size - len(data))


def screen(name):
    """A screen told apart by its name, the rest patterned from it."""
    rnd = random.Random(name)
    return pstring(name, 30) + bytes(rnd.randrange(256) for _ in range(SCREEN - 31))


def world(blocks, hidden=()):
    """WORLD.DAT with {block: record}, reserved bytes patterned."""
    block_map = [0] * 1600
    for b, r in blocks.items():
        block_map[b - 1] = r
    hid = bytearray(1600)
    for b in hidden:
        hid[b - 1] = 1
    data = (pstring("VALE II:  Far Reach, by Ewan K. Tolkmann", 60) +
            struct.pack("<1600h", *block_map) + bytes((i * 7) & 255 for i in range(974)) +
            bytes(hid) + bytes((i * 3 + 1) & 255 for i in range(396)))
    assert len(data) == WORLD
    return data


def block_of(world_bytes, b):
    return struct.unpack_from("<h", world_bytes, 61 + (b - 1) * 2)[0]


def hidden_of(world_bytes, b):
    return world_bytes[4235 + b - 1]


def records(data):
    return [data[i:i + SCREEN] for i in range(0, len(data) - SCREEN + 1, SCREEN)]


MAP12 = [screen("Map %d" % i) for i in range(1, 13)]
MODULE = [screen("Module 1"), screen("Module 2")]


def small_game(d, blocks=None, script=None):
    """MAP.DAT of 12 screens, block 100 -> record 12, block 200 empty,
    CRAP.dat of two module screens, and CRAP.rud."""
    put(d, "MAP.DAT", b"".join(MAP12))
    put(d, "WORLD.DAT", world(blocks if blocks is not None else {100: 12}))
    put(d, "CRAP.dat", b"".join(MODULE))
    put(d, "CRAP.rud", script if script is not None else
        "IGMNAME: Crap\r\nREPLACESCREEN: 100 1\r\nREPLACESCREEN: 200 2 SHOW\r\n")


def run(d, *args, timeout=60):
    r = subprocess.run([MODINST] + list(args), cwd=d, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, timeout=timeout)
    assert r.returncode >= 0, "killed by signal %d" % -r.returncode
    out = r.stdout.decode("utf-8")
    assert "\x1b" not in out and "\r" not in out, repr(out)
    return r.returncode, out, r.stderr.decode("utf-8", "replace")


# -- the tests ----------------------------------------------------------------

class Modinst(unittest.TestCase):
    def test_two_screen_lines_install_and_uninstall(self):
        with temp_dir() as d:
            small_game(d)
            world_before = get(d, "WORLD.DAT")
            code, out, _ = run(d, "CRAP")
            expect_eq(code, 0)
            expect_eq(out, BANNER +
                      "  Installing RUD.\n\n"
                      "  Replacing screen 100 with record 1 from CRAP.dat.\n"
                      "  Adding screen 200 with record 2 from CRAP.dat.\n\n"
                      "  Adding RUD name to the text file 3rdparty.dat...\n"
                      "  RUD Crap has been installed.\n\n"
                      "  Type MODINST CRAP.rud to uninstall at any time.\n")
            expect_eq(records(get(d, "MAP.DAT")), MAP12[:11] + MODULE)
            expect_eq(records(get(d, "CRAP.sav")), [MAP12[11], MODULE[1]])
            w = get(d, "WORLD.DAT")
            expect_eq((block_of(w, 100), hidden_of(w, 100), block_of(w, 200), hidden_of(w, 200)), (12, 1, 13, 0))
            expect_eq(get(d, "3rdparty.dat"), b"  `0Crap\r\n")

            code, out, _ = run(d, "CRAP.rud")
            expect_eq(code, 0)
            expect_eq(out, BANNER +
                      "  Found CRAP.sav...This means RUD is installed.  Uninstalling it.\n"
                      "  Replacing changed screens from backup made at install...\n"
                      "  Replacing screen 100 with record 1 from CRAP.sav.\n"
                      "  Replacing screen 200 with record 2 from CRAP.sav.\n"
                      "  Removing name from 3rdparty.dat, a text file...\n"
                      "  RUD Crap has been removed.\n")
            expect_eq(records(get(d, "MAP.DAT")), MAP12 + [MODULE[1]])
            w = get(d, "WORLD.DAT")
            expect_eq(block_of(w, 200), 13)  # the added screen stays
            expect_eq(get(d, "CRAP.sav"), None)
            expect_eq(get(d, "3rdparty.dat"), None)  # its only line went
            changed = {61 + 199 * 2, 62 + 199 * 2, 4235 + 99, 4235 + 199}
            expect_eq([i for i in range(WORLD) if w[i] != world_before[i] and i not in changed], [])

    def test_sample_game_module(self):
        with temp_dir() as d:
            subprocess.run([MAKEGAME, d], check=True)
            map_before = get(d, "MAP.DAT")
            code, out, _ = run(d, "TOWER")
            expect_eq(code, 0)
            expect_eq(out, BANNER +
                      "  Installing RUD.\n\n"
                      "  Replacing screen 762 with record 1 from TOWER.dat.\n"
                      "  Adding screen 763 with record 2 from TOWER.dat.\n"
                      "  The Glass Tower now stands by the lake.\n"
                      "  Its top is hidden until a ref shows it.\n\n"
                      "  Adding RUD name to the text file 3rdparty.dat...\n"
                      "  RUD Glass Tower has been installed.\n\n"
                      "  Type MODINST TOWER.rud to uninstall at any time.\n")
            tower = records(get(d, "TOWER.dat"))
            old = records(map_before)
            expect_eq(records(get(d, "MAP.DAT")), old[:1] + tower[:1] + old[2:] + tower[1:])
            expect_eq(records(get(d, "TOWER.sav")), old[1:2] + tower[1:])
            w = get(d, "WORLD.DAT")
            expect_eq((block_of(w, 762), hidden_of(w, 762), block_of(w, 763), hidden_of(w, 763)),
                      (2, 0, len(old) + 1, 1))
            expect_eq(get(d, "3rdparty.dat"), b"  `0Glass Tower\r\n")

            code, out, _ = run(d, "tower.rud")  # any letter case finds the files
            expect_eq(code, 0)
            assert "  RUD Glass Tower has been removed.\n" in out, out
            expect_eq(records(get(d, "MAP.DAT")), old + tower[1:])
            expect_eq(get(d, "TOWER.sav"), None)
            expect_eq(get(d, "3rdparty.dat"), None)

    def test_script_names(self):
        # CRAP and CRAP.rud give CRAP.rud; CRAP.RUD is found in any case and
        # keeps its name, with CRAP.dat and CRAP.sav beside it.
        for arg, script in (("CRAP", "CRAP.rud"), ("CRAP.rud", "CRAP.rud"), ("CRAP.RUD", "CRAP.RUD"),
                            ("crap.rud", "crap.rud")):
            with temp_dir() as d:
                small_game(d)
                if script != "CRAP.rud":
                    os.rename(os.path.join(d, "CRAP.rud"), os.path.join(d, "tmp"))
                    os.rename(os.path.join(d, "tmp"), os.path.join(d, script))
                code, out, _ = run(d, arg)
                expect_eq(code, 0, arg)
                assert "Type MODINST %s to uninstall" % script in out, out
                expect_eq(records(get(d, "MAP.DAT"))[11], MODULE[0], arg)
                assert os.path.exists(os.path.join(d, "crap.sav" if script == "crap.rud" else "CRAP.sav")), arg

    def test_message_before_screen_lines_and_visibility(self):
        with temp_dir() as d:
            small_game(d, script=b"IGMNAME: Early Bird\r\nINSTALLMESSAGE:\r\n  `9Hello \xb0 there\r\n"
                                 b"REPLACESCREEN: 100 1\r\n")
            map_before, world_before = get(d, "MAP.DAT"), get(d, "WORLD.DAT")
            code, out, _ = run(d, "CRAP")
            expect_eq(code, 0)
            expect_eq(out, BANNER + "  Installing RUD.\n\n  Hello \u2591 there\nREPLACESCREEN: 100 1\n\n"
                      "  Adding RUD name to the text file 3rdparty.dat...\n"
                      "  RUD Early Bird has been installed.\n\n"
                      "  Type MODINST CRAP.rud to uninstall at any time.\n")
            expect_eq(get(d, "MAP.DAT"), map_before)
            expect_eq(get(d, "WORLD.DAT"), world_before)
            expect_eq(get(d, "CRAP.sav"), b"")
            # Uninstall does not carry out the lines after the message either.
            put(d, "CRAP.sav", b"".join(MODULE))
            code, out, _ = run(d, "CRAP")
            expect_eq(code, 0)
            expect_eq(get(d, "MAP.DAT"), map_before)
            expect_eq(get(d, "WORLD.DAT"), world_before)

        for line, block, hidden in (("REPLACESCREEN: 1,234 2 show", 1234, 0),
                                    ("REPLACESCREEN: 1234 2 SHOWN", 1234, 1)):
            with temp_dir() as d:
                small_game(d, script=line + "\r\n")
                code, out, _ = run(d, "CRAP")
                expect_eq(code, 0)
                assert "  Adding screen 1,234 with record 2 from CRAP.dat.\n" in out, out
                w = get(d, "WORLD.DAT")
                expect_eq((block_of(w, block), hidden_of(w, block)), (13, hidden), line)

    def test_module_list(self):
        # Tower is not listed because Glass Tower is, and its uninstall leaves
        # Glass Tower's line alone.
        with temp_dir() as d:
            small_game(d, script="IGMNAME: Tower\r\n")
            put(d, "3rdparty.dat", "  `0Glass Tower\r\n")
            expect_eq(run(d, "CRAP")[0], 0)
            expect_eq(get(d, "3rdparty.dat"), b"  `0Glass Tower\r\n  `0Tower\r\n")
            code, out, _ = run(d, "CRAP")
            expect_eq(code, 0)
            assert "Removing name from 3rdparty.dat" in out
            expect_eq(get(d, "3rdparty.dat"), b"  `0Glass Tower\r\n")
            assert not os.path.exists(os.path.join(d, "temp.tmp"))
        # Without IGMNAME: no line is added.
        with temp_dir() as d:
            small_game(d, script="REPLACESCREEN: 100 1\r\n")
            code, out, _ = run(d, "CRAP")
            expect_eq(code, 0)
            assert "Adding RUD name" not in out and "  RUD  has been installed." in out, out
            expect_eq(get(d, "3rdparty.dat"), None)

    def test_stops_and_exit_codes(self):
        usage = (BANNER + "  Usage:  MODINST CRAP.RUD\n\n"
                 "  If RUD has already been installed, it will be automatically uninstalled.\n\n")
        with temp_dir() as d:
            small_game(d)
            before = {n: get(d, n) for n in os.listdir(d)}
            for args in ((), ("CRAP", "MORE")):
                code, out, _ = run(d, *args)
                expect_eq((code, out), (2, usage), args)
            code, out, _ = run(d, "NOSUCH")
            expect_eq((code, out), (1, BANNER + "  Error:  Cannot find NOSUCH.rud.\n\n"))
            os.mkdir(os.path.join(d, "DIR.rud"))
            code, out, _ = run(d, "DIR")
            expect_eq((code, out), (1, BANNER + "  Error:  Cannot find DIR.rud.\n\n"))
            os.rmdir(os.path.join(d, "DIR.rud"))
            expect_eq({n: get(d, n) for n in os.listdir(d)}, before)

        # No WORLD.DAT: the message, and nothing created or written.
        with temp_dir() as d:
            small_game(d)
            os.remove(os.path.join(d, "WORLD.DAT"))
            code, out, _ = run(d, "CRAP")
            expect_eq((code, out), (1, BANNER + "  Installing RUD.\n\n"
                                    "  ERROR:  No WORLD.DAT file in this dir.  Re unzip VALE2!\n"))
            expect_eq(sorted(os.listdir(d)), ["CRAP.dat", "CRAP.rud", "MAP.DAT"])
            expect_eq(get(d, "MAP.DAT"), b"".join(MAP12))

        # No MAP.DAT: stopped before anything is created, so the next run is
        # an install again, not the uninstall of a module never installed.
        with temp_dir() as d:
            small_game(d, script="IGMNAME: Crap\r\nREPLACESCREEN: 200 2\r\n")
            os.remove(os.path.join(d, "MAP.DAT"))
            world_before = get(d, "WORLD.DAT")
            for _ in range(2):
                code, out, _ = run(d, "CRAP")
                expect_eq((code, out), (1, BANNER + "  Installing RUD.\n\nMAP.DAT not found!\nHalting!\n"))
                expect_eq(sorted(os.listdir(d)), ["CRAP.dat", "CRAP.rud", "WORLD.DAT"])
                expect_eq(get(d, "WORLD.DAT"), world_before)

    def test_script_that_would_be_its_own_backup_file(self):
        # x.rud.sav names itself as its backup: it is refused before anything is
        # read as a screen, and the sysop's script stays.
        with temp_dir() as d:
            small_game(d)
            script = b"IGMNAME: Crap\r\nREPLACESCREEN: 100 1\r\n" + b";" * SCREEN + b"\r\n"
            put(d, "x.rud.sav", script)
            put(d, "3rdparty.dat", "  `0Crap\r\n")
            before = {n: get(d, n) for n in os.listdir(d)}
            code, out, _ = run(d, "x.rud.sav")
            expect_eq((code, out), (1, BANNER + "  Error:  x.rud.sav would be its own backup file.  "
                                    "Rename it to end in .rud.\n\n"))
            expect_eq({n: get(d, n) for n in os.listdir(d)}, before)

    def test_records_the_files_do_not_hold(self):
        # A record beyond the module data file, a block whose map number MAP.DAT
        # lacks, and a missing backup record at uninstall.
        with temp_dir() as d:
            small_game(d, blocks={100: 12, 300: 40},
                       script="IGMNAME: Crap\r\nREPLACESCREEN: 100 3\r\nREPLACESCREEN: 300 2\r\n"
                              "REPLACESCREEN: 0 1\r\nREPLACESCREEN: 100 70000\r\n")
            code, out, _ = run(d, "CRAP")
            expect_eq(code, 0)
            expect_eq(out, BANNER + "  Installing RUD.\n\n"
                      "  Replacing screen 100 with record 3 from CRAP.dat.\n"
                      "  Could not install screen - CRAP.dat has no record 3.\n"
                      "  Adding screen 300 with record 2 from CRAP.dat.\n"
                      "  Could not install screen - block or record out of range.\n"
                      "  Could not install screen - block or record out of range.\n\n"
                      "  Adding RUD name to the text file 3rdparty.dat...\n"
                      "  RUD Crap has been installed.\n\n"
                      "  Type MODINST CRAP.rud to uninstall at any time.\n")
            expect_eq(records(get(d, "MAP.DAT")), MAP12 + [MODULE[1]])
            w = get(d, "WORLD.DAT")
            expect_eq((block_of(w, 100), block_of(w, 300)), (12, 13))
            # Backup record 2 only, after a gap where record 1 would be.
            sav = get(d, "CRAP.sav")
            expect_eq(len(sav), 2 * SCREEN)
            expect_eq(sav[SCREEN:], MODULE[1])
            code, out, _ = run(d, "CRAP")
            expect_eq(code, 0)
            assert "  Could not install screen - CRAP.sav has no record 3.\n" in out, out
            expect_eq(records(get(d, "MAP.DAT")), MAP12 + [MODULE[1]])

    def test_bad_scripts(self):
        """Scripts of any bytes: never a crash, never a changed world for a line
        that was refused."""
        rnd = random.Random(7)
        # Scripts whose screen line stands: block 100 gets module screen 1.
        for script in (b"REPLACESCREEN: 100 1",                         # no line end
                       b"\t; tabs\tare\tno\tseparators\r\nREPLACESCREEN: 100 1 \tSHOW\r\n",
                       b"REPLACESCREEN: 1,0,0 1\r\n",                  # commas anywhere in a number
                       b"\r\n" * 3000 + b"replacescreen: 100 1\n"):
            with temp_dir() as d:
                small_game(d, script=script)
                code, out, _ = run(d, "CRAP")
                expect_eq(code, 0, script[:40])
                expect_eq(records(get(d, "MAP.DAT")), MAP12[:11] + [MODULE[0]], script[:40])
        # Scripts whose lines are all refused or not screen lines.
        scripts = [
            b"REPLACESCREEN: 100" + b" " * 300 + b"1\r\n",              # the record lies beyond 255
            b"REPLACESCREEN:\t100\t1\r\n",                              # tabs separate nothing
            b"\x1aREPLACESCREEN: 100 1\r\n",                            # Ctrl-Z ends the text
            b"REPLACESCREEN: 99999999999999999999 1\r\nREPLACESCREEN: 100 -1\r\n",
            b"REPLACESCREEN: -100 1\r\nREPLACESCREEN: 100 2147483648\r\nREPLACESCREEN: ,,, ,,,\r\n",
            b"REPLACESCREEN: 100 65537\r\nREPLACESCREEN: 65636 1\r\n",   # no 16-bit wrap to 1 or 100
            b"IGMNAME: " + b"\xff\x00\x1b[2J" * 80 + b"\r\n",
            bytes(rnd.randrange(256) for _ in range(3000)),
            b"\x00" * 1000,
        ]
        for script in scripts:
            with temp_dir() as d:
                small_game(d, script=script)
                map_before, world_before = get(d, "MAP.DAT"), get(d, "WORLD.DAT")
                code, out, err = run(d, "CRAP")
                expect_eq(code, 0, script[:40])
                expect_eq(get(d, "MAP.DAT"), map_before, script[:40])
                expect_eq(get(d, "WORLD.DAT"), world_before, script[:40])
                code, out, err = run(d, "CRAP")
                expect_eq(code, 0, script[:40])
                expect_eq(get(d, "MAP.DAT"), map_before, script[:40])
        # Module files of odd sizes: a data file cut inside record 2, and a
        # directory named like the data file.
        with temp_dir() as d:
            small_game(d)
            put(d, "CRAP.dat", b"".join(MODULE)[:SCREEN + 100])
            code, out, _ = run(d, "CRAP")
            expect_eq(code, 0)
            assert "  Could not install screen - CRAP.dat has no record 2.\n" in out, out
            expect_eq(records(get(d, "MAP.DAT")), MAP12[:11] + [MODULE[0]])
        with temp_dir() as d:
            small_game(d)
            os.remove(os.path.join(d, "CRAP.dat"))
            os.mkdir(os.path.join(d, "CRAP.dat"))
            map_before, world_before = get(d, "MAP.DAT"), get(d, "WORLD.DAT")
            code, out, _ = run(d, "CRAP")
            expect_eq(code, 0)
            assert out.count("  Could not install screen - CRAP.dat doesn't exist.\n") == 2, out
            expect_eq((get(d, "MAP.DAT"), get(d, "WORLD.DAT")), (map_before, world_before))

    def test_terminal_colours_and_scrollback(self):
        # On a terminal the colour codes become colours, and the lines stay on
        # the normal screen after the program ends. The space before the record
        # number is in the number's colour when replacing and in the text's
        # colour when adding.
        with temp_dir() as d:
            small_game(d)
            with Session([MODINST, "CRAP"], cwd=d) as s:
                expect_eq(s.wait_exit(), 0)
                lines = s.lines()
                assert any("RUD Crap has been installed." in l for l in lines), s.text()
                assert s.terminal_sane()
                row_of = lambda text: next(i for i, l in enumerate(lines) if text in l) + 1
                banner = row_of("RUD install")
                assert s.pc_attr(3, banner) != s.pc_attr(7, banner), s.ansi()  # "RUD" vs " install"
                for text, space_like_number in (("Replacing screen", True), ("Adding screen", False)):
                    r = row_of(text)
                    line = lines[r - 1]
                    digit = line.index("record ") + len("record ")
                    space, word = digit, digit - 1  # 1-based columns of the space and of the "d"
                    number_attr = s.pc_attr(digit + 1, r)
                    expect_eq(s.pc_attr(space, r) == number_attr, space_like_number, text)
                    expect_eq(s.pc_attr(word, r) != number_attr, True, text)


# -- crash test -----------------------------------------------------------------

KILL_SYSCALLS = ("write", "rename", "fsync", "unlink", "ftruncate")


def crash_runs(d_template, check, rerun_check, label):
    """Runs MODINST in a copy of d_template, killed at the n-th call of each
    file-changing system call, n = 1, 2, ... until a run completes; after each
    kill `check` sees the directory, then MODINST is run again to finish."""
    kills = 0
    for sc in KILL_SYSCALLS:
        n = 1
        while True:
            with temp_dir() as d:
                shutil.rmtree(d)
                shutil.copytree(d_template, d)
                r = subprocess.run(["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + sc,
                                    "-e", "inject=%s:signal=KILL:when=%d" % (sc, n), MODINST, "CRAP"],
                                   cwd=d, env=UNDER_STRACE, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, timeout=60)
                if r.returncode == 0:
                    check(d, True)
                    break
                assert r.returncode in (137, -9), "%s %s %d: exit %d" % (label, sc, n, r.returncode)
                kills += 1
                try:
                    check(d, False)
                    rerun_check(d)
                except AssertionError as e:
                    raise AssertionError("%s, killed at %s #%d: %s" % (label, sc, n, e))
            n += 1
    return kills


def model_run(map_recs, world_bytes, screens, lines, install):
    """What a run of the script lines leaves: MAP.DAT's records, WORLD.DAT
    and (install) the backup's records, as the lines describe them."""
    w = bytearray(world_bytes)
    maps = list(map_recs)
    zero = bytes(SCREEN)
    written, added = {}, {}  # backup records a line wrote; copies of added screens
    for block, rec, show in lines:
        m = block_of(w, block)
        if m != 0 and not 1 <= m <= len(maps):
            m = 0
        if rec > len(screens) or (not install and screens[rec - 1] == zero):
            continue
        if m:
            if install:
                written[rec] = maps[m - 1]
                added.pop(rec, None)
            maps[m - 1] = screens[rec - 1]
        else:
            maps.append(screens[rec - 1])
            struct.pack_into("<h", w, 61 + (block - 1) * 2, len(maps))
            if install:
                added[rec] = screens[rec - 1]
                if rec in written:
                    written[rec] = zero
        w[4235 + block - 1] = 0 if show else 1
    last = max(list(written) + list(added) + [0])
    backup = [added.get(r, written.get(r, zero)) for r in range(1, last + 1)]
    return maps, bytes(w), backup


class BigModulesAndCrashes(unittest.TestCase):
    def test_big_module_in_bounded_memory(self):
        """Hundreds of screens named in and out of order, blocks and records named
        twice, records the module lacks: install and uninstall leave exactly what
        the lines say, with the program's data limited to 4 MB (the module file
        alone is 6.9 MB)."""
        import resource
        rnd = random.Random(23)
        blank = lambda i: pstring("Map %d" % i, 30) + rnd.randbytes(SCREEN - 31)
        map0 = [blank(i) for i in range(1, 121)]
        order = list(range(1, 121))
        rnd.shuffle(order)
        blocks = {b: r for b, r in zip(range(1, 121), order)}
        blocks[121] = 999  # a number MAP.DAT does not hold: a new record
        world0 = world(blocks)
        module = [pstring("Module %d" % i, 30) + rnd.randbytes(SCREEN - 31) for i in range(1, 601)]
        lines = [(b, b, b % 3 == 0) for b in range(1, 401)]  # neighbouring runs, replaced and added
        lines += [(rnd.randrange(1, 460), rnd.randrange(1, 620), rnd.random() < 0.5) for _ in range(150)]
        script = "IGMNAME: Big\r\n" + "".join(
            "REPLACESCREEN: %d %d%s\r\n" % (b, r, " SHOW" if show else "") for b, r, show in lines)

        def limited():
            # A sanitizer build maps its shadow memory as data: no limit there.
            if b"__asan_init" not in open(MODINST, "rb").read():
                resource.setrlimit(resource.RLIMIT_DATA, (4 << 20, 4 << 20))

        with temp_dir() as d:
            put(d, "MAP.DAT", b"".join(map0))
            put(d, "WORLD.DAT", world0)
            put(d, "BIG.dat", b"".join(module))
            put(d, "BIG.rud", script)
            maps, w, backup = model_run(map0, world0, module, lines, True)
            for step in ("install", "uninstall"):
                r = subprocess.run([MODINST, "BIG"], cwd=d, stdout=subprocess.DEVNULL, preexec_fn=limited)
                expect_eq((step, r.returncode), (step, 0))
                expect_eq(records(get(d, "MAP.DAT")) == maps, True, step + " MAP.DAT")
                expect_eq(get(d, "WORLD.DAT") == w, True, step + " WORLD.DAT")
                if step == "install":
                    expect_eq(records(get(d, "BIG.sav")) == backup, True, "backup")
                    maps, w, _ = model_run(maps, w, backup, lines, False)
            expect_eq(get(d, "BIG.sav"), None)
            expect_eq(sorted(os.listdir(d)), ["BIG.dat", "BIG.rud", "MAP.DAT", "WORLD.DAT"])

    def test_module_whose_data_file_is_the_map_file(self):
        """MAP.rud takes its screens from MAP.DAT itself: each line gets the
        screen as the file held it before the run, also where the run has
        overwritten that record already (two blocks swap their screens)."""
        lines = [(100, 2, False), (200, 1, True), (300, 12, True), (400, 1, False)]
        with temp_dir() as d:
            world0 = world({100: 1, 200: 2, 400: 3})
            put(d, "MAP.DAT", b"".join(MAP12))
            put(d, "WORLD.DAT", world0)
            put(d, "MAP.rud", "IGMNAME: Self\r\n" + "".join(
                "REPLACESCREEN: %d %d%s\r\n" % (b, r, " SHOW" if show else "") for b, r, show in lines))
            maps, w, backup = model_run(MAP12, world0, MAP12, lines, True)
            expect_eq(run(d, "MAP")[0], 0)
            expect_eq(records(get(d, "MAP.DAT")) == maps, True, "MAP.DAT")
            expect_eq((get(d, "WORLD.DAT") == w, records(get(d, "MAP.sav")) == backup), (True, True))
            maps, w, _ = model_run(maps, w, backup, lines, False)
            expect_eq(run(d, "MAP")[0], 0)
            expect_eq((records(get(d, "MAP.DAT")) == maps, get(d, "WORLD.DAT") == w), (True, True))
            expect_eq(sorted(os.listdir(d)), ["MAP.DAT", "MAP.rud", "WORLD.DAT"])

    def test_crash_at_every_write(self):
        if not shutil.which("strace"):
            print("  (strace missing: crash test skipped)")
            return
        other = b"  `0Other Module\r\n"
        with temp_dir() as template:
            small_game(template)
            put(template, "3rdparty.dat", other)
            map0, world0 = get(template, "MAP.DAT"), get(template, "WORLD.DAT")
            w1 = bytearray(world0)
            w1[4235 + 99] = 1                                   # line 1: block 100 hidden
            w2 = bytearray(w1)
            struct.pack_into("<h", w2, 61 + 199 * 2, 13)        # line 2: block 200 -> 13, shown
            w2[4235 + 199] = 0
            worlds = {bytes(world0), bytes(w1), bytes(w2)}
            list_after = other + b"  `0Crap\r\n"

            def valid(d):
                m = get(d, "MAP.DAT")
                assert m is not None and len(m) % SCREEN == 0, "MAP.DAT lost or cut"
                recs = records(m)
                assert len(recs) in (12, 13) and recs[:11] == MAP12[:11], "MAP.DAT changed elsewhere"
                assert recs[11] in (MAP12[11], MODULE[0]), "record 12 torn"
                assert len(recs) == 12 or recs[12] == MODULE[1], "record 13 torn"
                assert get(d, "WORLD.DAT") in worlds, "WORLD.DAT neither before nor after a save"
                assert get(d, "3rdparty.dat") in (other, list_after), "3rdparty.dat torn"

            def check_install(d, completed):
                valid(d)
                if completed:
                    assert get(d, "WORLD.DAT") == bytes(w2) and get(d, "3rdparty.dat") == list_after

            def finish(d):
                # Running again until the backup is gone (an install that died
                # before making it runs once more first) always gives block 100
                # its old screen back, and leaves the other module's line.
                for _ in range(2):
                    r = subprocess.run([MODINST, "CRAP"], cwd=d, stdout=subprocess.DEVNULL)
                    assert r.returncode == 0, "rerun exit %d" % r.returncode
                    valid(d)
                    if not os.path.exists(os.path.join(d, "CRAP.sav")):
                        break
                assert not os.path.exists(os.path.join(d, "CRAP.sav")), "still installed"
                assert records(get(d, "MAP.DAT"))[:12] == MAP12, "block 100's screen not restored"
                assert get(d, "3rdparty.dat") == other, "3rdparty.dat not restored"

            kills = crash_runs(template, check_install, finish, "install")

            # The uninstall of the installed module, killed the same way.
            installed = os.path.join(template, "installed")
            shutil.copytree(template, installed, ignore=shutil.ignore_patterns("installed"))
            assert subprocess.run([MODINST, "CRAP"], cwd=installed, stdout=subprocess.DEVNULL).returncode == 0

            def check_uninstall(d, completed):
                valid(d)
                if completed:
                    assert records(get(d, "MAP.DAT"))[:12] == MAP12 and get(d, "3rdparty.dat") == other

            def finish_uninstall(d):
                if os.path.exists(os.path.join(d, "CRAP.sav")):
                    assert subprocess.run([MODINST, "CRAP"], cwd=d, stdout=subprocess.DEVNULL).returncode == 0
                valid(d)
                assert records(get(d, "MAP.DAT"))[:12] == MAP12, "block 100's screen not restored"
                assert get(d, "3rdparty.dat") == other

            kills += crash_runs(installed, check_uninstall, finish_uninstall, "uninstall")
            print("  %d killed runs, every file before or after" % kills)

    def test_every_file_written_is_flushed_before_the_exit(self):
        """A power loss after "installed" or "removed" keeps what was reported:
        every file the run writes is flushed after its last write."""
        if not shutil.which("strace"):
            print("  (strace missing: flush test skipped)")
            return
        with temp_dir() as d:
            small_game(d)
            put(d, "3rdparty.dat", b"  `0Other Module\r\n")
            for step in ("install", "uninstall"):
                trace = os.path.join(d, "..", os.path.basename(d) + ".trace")
                r = subprocess.run(["strace", "-f", "-qq", "-y", "-o", trace, "-e", "trace=write,pwrite64,fsync,fdatasync",
                                    MODINST, "CRAP"], cwd=d, env=UNDER_STRACE, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, timeout=60)
                with open(trace) as f:
                    calls = re.findall(r"(\w+)\(\d+<([^>]*)>", f.read())
                os.remove(trace)
                expect_eq(r.returncode, 0)
                unflushed = set()
                for call, path in calls:
                    if not path.startswith(os.path.realpath(d) + "/"):
                        continue  # the terminal, the directory itself
                    if call in ("write", "pwrite64"):
                        unflushed.add(path)
                    else:
                        unflushed.discard(path)
                expect_eq((step, sorted(os.path.basename(p) for p in unflushed)), (step, []))


if __name__ == "__main__":
    unittest_main()

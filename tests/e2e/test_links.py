"""Symbolic links planted in a game directory: MODINST and CLEARON never
write through one. A data file that is a link and must be written is
refused by name, exit code 1, nothing changed; scratch names that are
links are never used; a link is read through.

    python3 test_links.py BUILD/bin
"""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from vale_e2e import bin_dir_from_argv, expect_eq, get, put, temp_dir, unittest_main  # noqa: E402
import test_modinst as mi  # noqa: E402

BIN = bin_dir_from_argv()
CLEARON = os.path.join(BIN, "CLEARON")
MODINST = os.path.join(BIN, "MODINST")
PLAYER = 1193


def snapshot(root):
    """Every entry under root: link targets and file bytes."""
    seen = {}
    for base, dirs, files in os.walk(root):
        for n in dirs + files:
            p = os.path.join(base, n)
            if os.path.islink(p):
                seen[p] = ("link", os.readlink(p))
            elif os.path.isfile(p):
                with open(p, "rb") as f:
                    seen[p] = ("file", f.read())
            else:
                seen[p] = ("dir",)
    return seen


def players(n):
    data = bytearray((i * 37 + 5) & 255 for i in range(n * PLAYER))
    for p in range(n):
        data[p * PLAYER + 118] = 1
    return bytes(data)


def run(prog, d, *args):
    r = subprocess.run([prog] + list(args), cwd=d, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    return r.returncode, r.stdout.decode("utf-8", "replace"), r.stderr.decode("utf-8", "replace")


class Planted:
    """A game directory and a directory outside it that links point into."""

    def __init__(self, root):
        self.game = os.path.join(root, "game")
        self.outside = os.path.join(root, "outside")
        os.mkdir(self.game)
        os.mkdir(self.outside)
        put(self.outside, "victim", b"precious bytes")

    def link(self, name, target):
        os.symlink(os.path.join(self.outside, target), os.path.join(self.game, name))


class Links(unittest.TestCase):
    def test_clearon_player_file_link_is_refused(self):
        with temp_dir() as root:
            g = Planted(root)
            put(g.outside, "players", players(3))
            g.link("TRADER.DAT", "players")
            put(g.game, "UPDATE.TMP", b"1234567")
            before = snapshot(root)
            code, out, err = run(CLEARON, g.game)
            expect_eq((code, err), (1, "TRADER.DAT is a symbolic link; not written\n"))
            expect_eq(snapshot(root), before)

    def test_clearon_scratch_and_positions_links(self):
        # TEMP.DAT linked (to a file, or dangling) is not the scratch file any
        # more: it is left alone. UPDATE.TMP as a dangling link is deleted
        # itself, and the line says so truthfully.
        for target in ("victim", "nowhere"):
            with temp_dir() as root:
                g = Planted(root)
                put(g.game, "TRADER.DAT", players(2))
                g.link("TEMP.DAT", target)
                g.link("UPDATE.TMP", "gone")
                outside = snapshot(g.outside)
                code, out, err = run(CLEARON, g.game)
                expect_eq((code, err), (0, ""), target)
                assert out.endswith("..Done!  I've also deleted the UPDATE.TMP file.\n\n"), out
                expect_eq(snapshot(g.outside), outside, target)
                expect_eq(sorted(os.listdir(g.game)), ["TEMP.DAT", "TRADER.DAT"], target)
                assert os.path.islink(os.path.join(g.game, "TEMP.DAT"))
        # Two spellings of the positions file: the line names the one deleted.
        with temp_dir() as d:
            put(d, "TRADER.DAT", players(1))
            put(d, "UPDATE.TMP", b"1")
            put(d, "update.tmp", b"2")
            code, out, _ = run(CLEARON, d)
            expect_eq(code, 0)
            gone = [n for n in ("UPDATE.TMP", "update.tmp") if not os.path.exists(os.path.join(d, n))]
            expect_eq(len(gone), 1)
            assert ("I've also deleted the %s file." % gone[0]) in out, out

    def test_modinst_data_file_links_are_refused(self):
        # (name, whether the link points at a real file outside)
        for name, real in (("WORLD.DAT", True), ("MAP.DAT", True), ("3rdparty.dat", True),
                           ("3rdparty.dat", False), ("CRAP.sav", False)):
            with temp_dir() as root:
                g = Planted(root)
                mi.small_game(g.game)
                if real:
                    if get(g.game, name) is None:
                        put(g.game, name, b"  `0Other\r\n")
                    os.rename(os.path.join(g.game, name), os.path.join(g.outside, name))
                g.link(name, name)
                before = snapshot(root)
                code, out, err = run(MODINST, g.game, "CRAP")
                expect_eq((code, err), (1, "%s is a symbolic link; not written\n" % name), name)
                expect_eq(snapshot(root), before, name)

    def test_modinst_reads_through_links_and_never_writes_the_scratch_name(self):
        with temp_dir() as root:
            g = Planted(root)
            mi.small_game(g.game)
            # The module's screens may be a link (they are only read).
            os.rename(os.path.join(g.game, "CRAP.dat"), os.path.join(g.outside, "CRAP.dat"))
            g.link("CRAP.dat", "CRAP.dat")
            put(g.game, "3rdparty.dat", b"  `0Other\r\n")
            code, out, err = run(MODINST, g.game, "CRAP")
            expect_eq((code, err), (0, ""))
            assert "has been installed." in out, out
            # An uninstall removes a line from the list; temp.tmp, linked, is
            # never the scratch file.
            g.link("temp.tmp", "victim")
            outside = snapshot(g.outside)
            code, out, err = run(MODINST, g.game, "CRAP")
            expect_eq((code, err), (0, ""))
            assert "removed" in out, out
            expect_eq(get(g.game, "3rdparty.dat"), b"  `0Other\r\n")
            expect_eq(snapshot(g.outside), outside)
            assert os.path.islink(os.path.join(g.game, "temp.tmp"))


if __name__ == "__main__":
    unittest_main()

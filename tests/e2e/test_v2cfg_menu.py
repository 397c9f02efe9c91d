"""V2CFG's first start, main menu, bar and quit on a real terminal."""

import os
import re
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from vale_e2e import (  # noqa: E402
    GAME_SIZE, Session, bin_dir_from_argv, check, get, make_game, put, run, temp_dir, unittest_main)

BIN = None
BAR = "\u221a"  # CP437 251


def bar_row(s):
    rows = [r for r in range(5, 13) if s.row(r).startswith(BAR)]
    return rows[0] if len(rows) == 1 else None


def wait_bar(s, row):
    s.wait_for(BAR, row=row)
    check(bar_row(s) == row, "bar on row %d" % row, s.text())


def empty_game(root):
    """A game directory holding only a copy of V2CFG, and another directory
    to start it from; returns both and the program's path."""
    game = os.path.join(root, "game")
    elsewhere = os.path.join(root, "elsewhere")
    os.mkdir(game)
    os.mkdir(elsewhere)
    program = os.path.join(game, "V2CFG")
    shutil.copy(os.path.join(BIN, "V2CFG"), program)
    return game, elsewhere, program


class FirstStart(unittest.TestCase):
    def test_without_a_terminal_it_refuses_with_one_line(self):
        with temp_dir() as root:
            game, elsewhere, program = empty_game(root)
            code, out, err = run([program], cwd=elsewhere, stdin=b"q")
            check(code == 1, "exit code %d without a terminal" % code)
            check(err.decode().count("\n") == 1 and b"terminal" in err, "error line: %r" % err)
            check(os.listdir(game) == ["V2CFG"], "nothing created without a terminal")

    def test_creates_the_game_then_shows_the_menu_and_quits(self):
        # Started by its path inside a game directory without GAME.DAT yet:
        # the files are made there, and the first screen names it.
        with temp_dir() as root:
            game, elsewhere, program = empty_game(root)
            with Session([program], cwd=game) as s:
                screen = s.wait_for("** CREATING THE GAME.DAT FILE **")
                check(s.row(3) == "  ** CREATING THE GAME.DAT FILE **", "title on row 3", screen)
                check(s.row(4) == "  in " + os.path.realpath(game), "the directory on row 4", screen)
                s.wait_for("[MORE]")
                check(s.pc_attr(3, 3) == 0x0F, "white title")
                s.send_text(" ")
                s.wait_for("Creating ITEMS.DAT file from scratch.  Better put some in, eh.")
                s.send_text(" ")
                screen = s.wait_for("VALE II: CONFIGURE 100")
                check(sorted(os.listdir(game)) == ["GAME.DAT", "ITEMS.DAT", "V2CFG"], "files in the game dir")
                check(os.listdir(elsewhere) == [], "nothing in the current dir")
                check(os.path.getsize(os.path.join(game, "GAME.DAT")) == GAME_SIZE, "GAME.DAT size")
                check(get(game, "ITEMS.DAT") == bytes(20196), "ITEMS.DAT zeros")

                wait_bar(s, 5)
                expected = [
                    " " * 20 + "VALE II: CONFIGURE 100",
                    "",
                    BAR + " (G)ame Options",
                    "  (S)etup Nodes With BBS <= DO THIS FIRST!",
                    "  (W)orld Editor",
                    "  (U)se Player Editor",
                    "  (D)iagnostics on people playing now",
                    "  (I)tem Editor",
                    "  (R)eset Game",
                    "  (Q)uit & Save",
                ]
                lines = s.lines()
                for i, want in enumerate(expected):
                    check(lines[2 + i] == want, "row %d: %r" % (3 + i, lines[2 + i]), s.text())
                attrs = [
                    ((21, 3), 0x1F),
                    ((3, 5), 0x02), ((4, 5), 0x0F), ((5, 5), 0x02),
                    ((4, 12), 0x04), ((29, 6), 0x04),
                ]
                for (col, row), want in attrs:
                    got = s.pc_attr(col, row)
                    check(got == want, "attribute at %d,%d: %02x, not %02x" % (col, row, got, want))
                check(s.pc_attr(1, 3) & 0x70 == 0, "title margin on black")
                check(s.pc_attr(18, 3) & 0x70 == 0x10, "title bar on blue from column 18")
                check(not s.cursor()[2], "cursor hidden in the menu")

                # The arrows move the bar and wrap at both ends.
                for key, row in [("Up", 12), ("Down", 5), ("Down", 6), ("Down", 7), ("Up", 6)]:
                    s.send_keys(key)
                    wait_bar(s, row)
                # The reset answered no comes back with the bar on its entry.
                s.send_text("r")
                s.wait_for("Do it? [N] :")
                s.send_text("n")
                wait_bar(s, 11)
                # The world map editor left with q comes back with the bar on W.
                s.send_text("w")
                s.wait_for("Enter to edit/create map.", row=24)
                s.send_text("q")
                wait_bar(s, 7)

                s.send_text("q")
                code = s.wait_exit()
                screen = s.text()
                check(code == 0, "exit code %d" % code, screen)
                check("  Saving changes.  Thanks for using this product." in screen.split("\n"),
                      "closing line readable", screen)
                check(s.terminal_sane(), "terminal mode restored: " + s.stty_after_exit()["raw_text"])


class MainMenu(unittest.TestCase):
    def test_escape_quits_and_a_node_file_makes_the_setup_entry_plain(self):
        # Escape quits like Q, and with NODE1.DAT the second entry is plain.
        with temp_dir() as root:
            game = make_game(os.path.join(root, "game"), BIN, "V2CFG")
            with Session([os.path.join(game, "V2CFG")], cwd=game) as s:
                s.wait_for("VALE II: CONFIGURE 100")
                check(s.row(6) == "  (S)etup Nodes With BBS", "second entry with NODE1.DAT", s.text())
                s.send_keys("Escape")
                check(s.wait_exit() == 0, "Escape exit code")
                s.wait_for("Thanks for using this product.")

    def test_on_the_wire_an_arrow_key_sends_the_changed_cells(self):
        # On the wire: one arrow key sends the two changed cells, and no
        # frame holds a raw control byte (the meter exits 1 if one does).
        with temp_dir() as root:
            game = make_game(os.path.join(root, "game"), BIN, "V2CFG")
            r = subprocess.run([os.path.join(BIN, "tools", "bytemeter"), "--keys",
                                "Up Down q", "--", os.path.join(game, "V2CFG")], cwd=game, timeout=60,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            out = r.stdout.decode()
            check(r.returncode == 0, "byte meter found raw control bytes:\n" + out)
            sizes = dict(re.findall(r"(?m)^(\w+) +(\d+) bytes", out))
            check(int(sizes["Up"]) < 100 and int(sizes["Down"]) < 100, "arrow key bytes:\n" + out)
            check(int(sizes["start"]) < 4000, "first frame bytes:\n" + out)
            check("exit code 0" in out, "byte meter run:\n" + out)

    def test_a_short_game_file_stops_the_start_with_a_readable_report(self):
        # A GAME.DAT shorter than its record stops the start-up with the
        # run-time error report of a short read, left readable.
        with temp_dir() as root:
            game = make_game(os.path.join(root, "game"), BIN, "V2CFG")
            put(game, "GAME.DAT", b"short")
            with Session([os.path.join(game, "V2CFG")], cwd=game) as s:
                code = s.wait_exit()
                screen = s.text()
                check(code == 100, "exit code %d" % code, screen)
                check("Runtime error 100" in screen, "run-time error report", screen)
                check("V2CFG: GAME.DAT is 5 bytes, shorter than one record" in screen, "the file and its size",
                      screen)
                check(s.terminal_sane(), "terminal mode restored")
            check(get(game, "GAME.DAT") == b"short", "GAME.DAT left alone")


if __name__ == "__main__":
    BIN = bin_dir_from_argv()
    unittest_main()

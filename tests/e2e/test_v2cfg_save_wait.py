"""V2CFG's quit while a node holds GAME.DAT past the access retry: a line
names the held file and the save waits until the file is free (exit 0, the
record saved), or until Escape (the run-time report, the line naming the
file, exit 1). A directory named GAME.DAT is reported at once by name, and
a link, which the quit could never save, before the sysop edits anything.

    python3 test_v2cfg_save_wait.py BUILD/bin
"""

import os
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from vale_e2e import Session, bin_dir_from_argv, expect_eq, temp_dir, unittest_main  # noqa: E402

BIN = bin_dir_from_argv()
V2CFG = os.path.join(BIN, "V2CFG")
SHAREHOLD = os.path.join(BIN, "tools", "sharehold")
MAKEGAME = os.path.join(BIN, "tools", "makegame")
LINE = "GAME.DAT is held by another program.  Waiting... (Esc gives up)"


def held_quit(d, escape):
    with Session([V2CFG, d], cwd=d) as s:
        s.wait_for("(Q)uit & Save")
        holder = subprocess.Popen([SHAREHOLD, "GAME.DAT", "11", "14" if not escape else "30"], cwd=d,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
        try:
            expect_eq(holder.stdout.readline().strip(), b"HELD")
            s.send_text("q")
            s.wait_for(LINE, timeout=15)
            if escape:
                s.send_keys("Escape")
                expect_eq(s.wait_exit(timeout=5), 1)
                text = s.text()
                assert "Runtime error 5\nV2CFG: GAME.DAT is held by another program (DOS error 5, access denied)" \
                    in text, text
            else:
                expect_eq(s.wait_exit(timeout=10), 0)
                assert "Saving changes." in s.text(), s.text()
            assert s.terminal_sane()
        finally:
            holder.kill()
            holder.wait()


class SaveWait(unittest.TestCase):
    def test_quit_waits_for_a_held_game_record(self):
        with temp_dir() as d:
            subprocess.run([MAKEGAME, d], check=True, stdout=subprocess.DEVNULL)
            held_quit(d, escape=False)
            held_quit(d, escape=True)

    def test_halt_lines_stand_whole_on_rows_of_their_own(self):
        # TRADER.DAT held past the access retry: the player editor halts, and
        # its lines stand below the menu, on the screen and after the exit.
        with temp_dir() as d:
            subprocess.run([MAKEGAME, d], check=True, stdout=subprocess.DEVNULL)
            with Session([V2CFG, d], cwd=d) as s:
                s.wait_for("(Q)uit & Save")
                holder = subprocess.Popen([SHAREHOLD, "TRADER.DAT", "11", "30"], cwd=d,
                                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
                try:
                    expect_eq(holder.stdout.readline().strip(), b"HELD")
                    s.send_text("u")
                    expect_eq(s.wait_exit(timeout=20), 1)
                    lines = s.text().split("\n")
                    assert "  (D)iagnostics on people playing now" in lines, s.text()
                    assert "An error occurred reading TRADER.DAT!" in lines, s.text()
                    assert "Halting!!!" in lines, s.text()
                    assert lines.index("Halting!!!") > lines.index("  (Q)uit & Save"), s.text()
                    assert s.terminal_sane()
                finally:
                    holder.kill()
                    holder.wait()

    def test_directory_named_like_the_game_record(self):
        with temp_dir() as d:
            os.mkdir(os.path.join(d, "GAME.DAT"))
            with Session([V2CFG, d], cwd=d) as s:
                start = time.time()
                expect_eq(s.wait_exit(timeout=8), 5)
                assert time.time() - start < 5, "a directory is not waited for"
                text = s.text()
                assert "CREATING THE GAME.DAT FILE" not in text, text
                assert "Runtime error 5\nV2CFG: GAME.DAT is a directory (DOS error 5, access denied)" in text, text

    def test_game_record_or_item_table_that_is_a_link_is_refused_before_any_edit(self):
        # GAME.DAT is saved at every quit and ITEMS.DAT by the item editor, never
        # through a link: a session on either would end by throwing its edits away.
        with temp_dir() as root:
            outside = os.path.join(root, "outside")
            subprocess.run([MAKEGAME, outside], check=True, stdout=subprocess.DEVNULL)
            for name in ("GAME.DAT", "ITEMS.DAT"):
                for target in (name, "missing"):
                    game = os.path.join(root, "game-%s-%s" % (name, target))
                    os.mkdir(game)
                    if name != "GAME.DAT":  # no creation notice waits for a key
                        shutil.copy(os.path.join(outside, "GAME.DAT"), game)
                    link = os.path.join(game, name)
                    os.symlink(os.path.join(outside, target), link)
                    before = {n: open(os.path.join(outside, n), "rb").read() for n in os.listdir(outside)}
                    with Session([V2CFG, game], cwd=game) as s:
                        expect_eq((name, target, s.wait_exit(timeout=8)), (name, target, 1))
                        text = s.text()
                        assert name + " is a symbolic link; not written" in text, text
                        assert "(Q)uit & Save" not in text and "CREATING" not in text, text
                    expect_eq({n: open(os.path.join(outside, n), "rb").read() for n in os.listdir(outside)}, before)
                    expect_eq(os.readlink(link), os.path.join(outside, target))


if __name__ == "__main__":
    unittest_main()

"""V2CFG's game options editor on a real terminal: values edited in place,
GAME.DAT written only when the main menu is left."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from vale_e2e import (  # noqa: E402
    GAME_FIELDS, GAME_SIZE, Session, bin_dir_from_argv, check, game_field, get, make_game, put,
    set_game_field, temp_dir, unittest_main)

BIN = None


def game_dir(root):
    """The sample game with V2CFG beside it, and bytes of the game's own in
    GAME.DAT that must survive; returns the directory and GAME.DAT's bytes."""
    d = make_game(os.path.join(root, "game"), BIN, "V2CFG")
    game = bytearray(read_game(d))
    game[0:8] = b"RESERVED"
    game[2000:2004] = b"KEEP"
    put(d, "GAME.DAT", bytes(game))
    return d, bytes(game)


def read_game(d):
    return get(d, "GAME.DAT")


def open_options(s):
    s.wait_for("VALE II: CONFIGURE 100")
    s.send_text("G")
    s.wait_for("VALE II OPTION EDITOR")


class GameOptions(unittest.TestCase):
    def test_the_sample_game_has_the_defaults(self):
        with temp_dir() as root:
            d, game = game_dir(root)
            self.assertEqual(len(game), GAME_SIZE)
            self.assertEqual({name: game_field(game, name) for name in GAME_FIELDS},
                             {"inactive_days": 15, "editor_path": b"C:\\WINDOWS\\COMMAND\\EDIT.COM",
                              "poll_ms": 100, "extra_setting": 100, "buffer_keys": 1})

    def test_a_value_is_shown_at_once_and_written_when_the_menu_is_left(self):
        # B, 250, Enter: shown at once, written only when the main menu is left.
        with temp_dir() as root:
            d, original = game_dir(root)
            with Session([os.path.join(d, "V2CFG")], cwd=d) as s:
                s.wait_for("VALE II: CONFIGURE 100")
                s.send_keys("Down")  # the menu bar leaves G, the editor must still start on A
                s.wait_for("\u221a", row=6)
                open_options(s)
                check(s.row(6) == "  (B) Milliseconds between each poll: 100", "row 6", s.text())
                check(s.row(5) == "\u221a (A) Path to favorite text editor: C:\\WINDOWS\\COMMAND\\EDIT.COM",
                      "bar on A at entry", s.text())
                s.send_text("B250")
                s.send_keys("Enter")
                s.wait_for("(B) Milliseconds between each poll: 250", row=6)
                check(read_game(d) == original, "GAME.DAT untouched while editing")
                s.send_keys("Down", "Down")  # the editor's bar on D, then Q
                s.wait_for("\u221a", row=7)
                s.send_text("Q")
                s.wait_for("VALE II: CONFIGURE 100")
                s.wait_for("\u221a", row=5)
                check(not s.row(7).startswith("\u221a") and not s.row(6).startswith("\u221a"),
                      "menu bar back on G only", s.text())
                check(read_game(d) == original, "GAME.DAT untouched in the menu")
                s.send_text("Q")
                check(s.wait_exit() == 0, "exit code")
            saved = read_game(d)
            check(len(saved) == GAME_SIZE, "size")
            check(game_field(saved, "poll_ms") == 250, "250 in the poll time")
            expected = bytearray(original)
            set_game_field(expected, "poll_ms", 250)
            check(saved == bytes(expected), "nothing else changed")

    def test_flags_paths_and_escape(self):
        # E twice leaves the flag; an editor path typed and saved; Escape leaves.
        with temp_dir() as root:
            d, original = game_dir(root)
            with Session([os.path.join(d, "V2CFG")], cwd=d) as s:
                open_options(s)
                s.send_text("E")
                s.wait_for(": No", row=8)
                s.send_text("E")
                s.wait_for(": Yes", row=8)
                s.send_text("A")
                s.send_text("/usr/bin/nano")
                s.send_keys("Enter")
                s.wait_for("(A) Path to favorite text editor: /usr/bin/nano", row=5)
                s.send_text("D")
                s.send_text("30")
                s.wait_for("(D) Days of inactivity until deletion: 30", row=7)
                s.send_keys("Escape")  # Escape in a field keeps the old value
                s.wait_for("(D) Days of inactivity until deletion: 15", row=7)
                s.wait_stable()  # a second Escape at once would read as Alt-Escape
                s.send_keys("Escape")
                s.wait_for("VALE II: CONFIGURE 100")
                s.send_keys("Escape")
                check(s.wait_exit() == 0, "exit code")
                s.wait_for("Saving changes.  Thanks for using this product.")
            saved = read_game(d)
            check(game_field(saved, "buffer_keys") == 1, "bufferKeys as it was")
            check(game_field(saved, "editor_path") == b"/usr/bin/nano", "editor path")
            check(game_field(saved, "inactive_days") == 15, "days unchanged")
            check(saved[0:8] == b"RESERVED" and saved[2000:2004] == b"KEEP", "reserved bytes kept")


if __name__ == "__main__":
    BIN = bin_dir_from_argv()
    unittest_main()

"""A dropped connection loses nothing: V2CFG on a real terminal gets SIGHUP
(or SIGTERM) in the middle of an edit, saves GAME.DAT as its quit would and
ends with the terminal restored."""

import os
import shutil
import signal
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from vale_e2e import (  # noqa: E402
    GAME_SIZE, Session, bin_dir_from_argv, game_field, set_game_field, temp_dir)

BIN = None


def game_dir(root):
    d = os.path.join(root, "game")
    os.mkdir(d)
    shutil.copy(os.path.join(BIN, "V2CFG"), os.path.join(d, "V2CFG"))
    game = bytearray(GAME_SIZE)
    game[0:8] = b"RESERVED"   # bytes of the game that must survive
    set_game_field(game, "editor_path", b"C:\\EDIT.COM")
    set_game_field(game, "poll_ms", 100)
    set_game_field(game, "extra_setting", 100)
    set_game_field(game, "buffer_keys", 1)
    game[2000:2004] = b"KEEP"
    with open(os.path.join(d, "GAME.DAT"), "wb") as f:
        f.write(game)
    with open(os.path.join(d, "ITEMS.DAT"), "wb") as f:
        f.write(bytes(20196))
    return d


def read_game(d):
    with open(os.path.join(d, "GAME.DAT"), "rb") as f:
        return f.read()


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().split()[2] != "Z"
    except OSError:
        return False


class HangUp(unittest.TestCase):
    def edit_poll_time(self, s):
        s.wait_for("VALE II: CONFIGURE 100")
        s.send_text("G")
        s.wait_for("VALE II OPTION EDITOR")
        s.send_text("B250")
        s.send_keys("Enter")
        s.wait_for("(B) Milliseconds between each poll: 250", row=6)

    def check_saved(self, d, poll=250, editor=b"C:\\EDIT.COM"):
        saved = read_game(d)
        self.assertEqual(len(saved), GAME_SIZE)
        self.assertEqual(saved[0:8], b"RESERVED")
        self.assertEqual(saved[2000:2004], b"KEEP")
        self.assertEqual(game_field(saved, "poll_ms"), poll)
        self.assertEqual(game_field(saved, "editor_path"), editor)

    def test_sighup_and_sigterm_in_the_editor_save_the_edit(self):
        for sig in (signal.SIGHUP, signal.SIGTERM):
            with temp_dir() as root:
                d = game_dir(root)
                with Session([os.path.join(d, "V2CFG")], cwd=d) as s:
                    self.edit_poll_time(s)
                    self.assertEqual(game_field(read_game(d), "poll_ms"), 100)
                    os.kill(s.program_pid("V2CFG"), sig)
                    self.assertEqual(s.wait_exit(), 0)
                    self.assertTrue(s.terminal_sane(), s.stty_after_exit()["raw_text"])
                    self.assertIn("Saving changes.  Thanks for using this product.", s.text())
                self.check_saved(d)

    def test_a_value_still_being_typed_is_not_saved(self):
        # "gb12" without Enter, then the connection drops (SIGHUP, or the
        # terminal itself goes): the field keeps its old value, and what was
        # confirmed before it is saved.
        for drop in ("sighup", "terminal"):
            with temp_dir() as root:
                d = game_dir(root)
                s = Session([os.path.join(d, "V2CFG")], cwd=d)
                try:
                    s.wait_for("VALE II: CONFIGURE 100")
                    s.send_text("GA")
                    s.wait_for("VALE II OPTION EDITOR")
                    s.send_text("vim")
                    s.send_keys("Enter")
                    s.wait_for("editor: vim", row=5)
                    s.send_text("b12")
                    s.wait_for("poll: 12", row=6)
                    pid = s.program_pid("V2CFG")
                    if drop == "sighup":
                        os.kill(pid, signal.SIGHUP)
                        self.assertEqual(s.wait_exit(), 0)
                        self.assertTrue(s.terminal_sane())
                    else:
                        s._tmux("kill-server", check=False)
                    deadline = time.time() + 10
                    while alive(pid) and time.time() < deadline:
                        time.sleep(0.05)
                    self.assertFalse(alive(pid), drop)
                finally:
                    s.kill()
                self.check_saved(d, poll=100, editor=b"vim")

    def test_closed_terminal_saves_and_ends(self):
        # The SSH link drops: the terminal itself goes away, the program's
        # output fails, and it must still save and end, never hang.
        with temp_dir() as root:
            d = game_dir(root)
            s = Session([os.path.join(d, "V2CFG")], cwd=d)
            try:
                self.edit_poll_time(s)
                pid = s.program_pid("V2CFG")
                s._tmux("kill-server", check=False)
                deadline = time.time() + 10
                while alive(pid) and time.time() < deadline:
                    time.sleep(0.05)
                self.assertFalse(alive(pid), "V2CFG still running after the hang-up")
            finally:
                s.kill()
            self.check_saved(d)


if __name__ == "__main__":
    BIN = bin_dir_from_argv()
    unittest.main(argv=[sys.argv[0]], verbosity=2)

"""The terminal backend in a real terminal (tmux at 80 x 25): colours, the
chooser bar, a terminal too small, resizing, keys as terminals send them,
the speed of long output, and the terminal restored on every way out."""

import os
import re
import select
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from vale_e2e import Session, temp_dir, bin_dir_from_argv  # noqa: E402

BIN = None


def demo(*args):
    return [os.path.join(BIN, "tools", "consoledemo")] + list(args)


class MenuOnATerminal(unittest.TestCase):
    def test_colours_bar_and_quit(self):
        with temp_dir() as d, Session(demo("menu"), cwd=d) as s:
            s.wait_for("(Q)uit & Save")
            s.wait_stable()
            self.assertEqual(s.row(3), " " * 17 + "   VALE II: CONFIGURE 100")
            self.assertEqual(s.pc_attr(21, 3), 0x1F)   # white on blue
            self.assertEqual(s.pc_attr(17, 3), 0x07)   # the seventeen spaces on black
            self.assertEqual(s.pc_attr(3, 5), 0x02)    # "(" green
            self.assertEqual(s.pc_attr(4, 5), 0x0F)    # "G" white
            self.assertEqual(s.pc_attr(4, 12), 0x04)   # "Q" red
            self.assertTrue(s.row(5).startswith("√ (G)ame Options"))
            self.assertFalse(s.cursor()[2], "cursor hidden while the chooser waits")
            s.send_keys("Up")
            s.wait_for("√ (Q)uit", row=12)
            self.assertEqual(s.row(5), "  (G)ame Options")
            s.send_keys("Down")
            s.wait_for("√ (G)ame", row=5)
            s.send_text("q")
            self.assertEqual(s.wait_exit(), 0)
            self.assertIn("  Saving changes.  Thanks for using this product.", s.text())
            self.assertTrue(s.terminal_sane(), s.stty_after_exit()["raw_text"])

    def test_small_terminal_shows_a_notice_and_redraws_when_big_again(self):
        with temp_dir() as d, Session(demo("menu"), cwd=d) as s:
            s.wait_for("(Q)uit & Save")
            s.resize(60, 20)
            screen = s.wait_for("Terminal 60 x 20 is too small: 80 x 25 needed")
            lines = screen.split("\n")
            self.assertIn("VALE II: CONFIGURE", lines[2])
            self.assertTrue(lines[4].startswith("√ (G)ame"))
            self.assertEqual(lines[19], "Terminal 60 x 20 is too small: 80 x 25 needed")
            s.send_keys("Down")  # keys work while the terminal is small
            s.wait_for("√ (S)etup", row=6)
            s.resize(80, 25)
            s.wait_for("(Q)uit & Save")
            s.wait_stable()
            self.assertNotIn("too small", s.text())
            self.assertTrue(s.row(6).startswith("√ (S)etup"))
            self.assertEqual(s.row(4), "")
            s.send_keys("Escape")
            self.assertEqual(s.wait_exit(), 0)

    def test_monochrome_and_eight_colour_terminals(self):
        for term, title_sgr in (("xterm-mono", "\x1b[1m\x1b[7m"), ("linux", None),
                                ("no-such-terminal", None)):
            with temp_dir() as d, Session(demo("menu"), cwd=d, term=term) as s:
                s.wait_for("(Q)uit & Save")
                s.wait_stable()
                if title_sgr:
                    row3 = s.ansi().split("\n")[2]
                    self.assertTrue("\x1b[1m" in row3 and "\x1b[7m" in row3, repr(row3))
                else:
                    self.assertEqual(s.pc_attr(21, 3), 0x1F, term)
                s.send_text("q")
                self.assertEqual(s.wait_exit(), 0, term)
                self.assertTrue(s.terminal_sane(), term)
                # The closing line once, whether the screen was reprinted
                # (alternate screen) or stayed (the Linux console has none).
                self.assertEqual(s.text().count("Thanks for using this product."), 1, term)
                self.assertEqual(s.text().count("VALE II: CONFIGURE"), 1, term)


class ChildProgram(unittest.TestCase):
    def test_child_gets_a_normal_terminal_and_the_screen_comes_back(self):
        with temp_dir() as d:
            child = ("stty -a > child.stty; printf 'child was here: '; read line; "
                     "echo \"$line\" > line.txt")
            with Session(demo("child", child), cwd=d) as s:
                s.wait_for("child was here")
                # the normal screen, the cursor shown, and the line typed
                # echoed by the cooked terminal
                self.assertFalse(s.alternate_screen())
                self.assertTrue(s.cursor()[2])
                s.send_text("hello there")
                s.wait_for("child was here: hello there")
                s.send_keys("Enter")
                s.wait_for("started: 0", row=20)
                s.wait_stable()
                self.assertTrue(s.alternate_screen())
                self.assertNotIn("child was here", s.text())
                self.assertTrue(s.row(5).startswith("√ (G)ame Options"))
                self.assertFalse(s.cursor()[2])
                s.send_keys("Down")
                s.wait_for("√ (S)etup", row=6)
                s.send_text("q")
                self.assertEqual(s.wait_exit(), 0)
                self.assertTrue(s.terminal_sane())
            with open(os.path.join(d, "child.stty")) as f:
                mode = f.read().split()
            for flag in ("icanon", "echo", "isig", "opost"):
                self.assertIn(flag, mode)
            with open(os.path.join(d, "line.txt")) as f:
                self.assertEqual(f.read(), "hello there\n")

    def test_program_not_found_is_error_2_and_the_screen_stays(self):
        with temp_dir() as d:
            with Session(demo("run", "vale-no-such-editor", "X.REF"), cwd=d) as s:
                s.wait_for("started: 2", row=20)
                self.assertTrue(s.row(5).startswith("√ (G)ame Options"))
                s.send_text("q")
                self.assertEqual(s.wait_exit(), 0)


class KeysFromTheTerminal(unittest.TestCase):
    def test_keys_as_tmux_sends_them(self):
        with temp_dir() as d, Session(demo("keys"), cwd=d) as s:
            s.wait_for("Press keys")
            s.send_keys("Up")
            s.send_keys("F1")
            s.send_keys("M-x")
            s.send_keys("BSpace")
            s.send_keys("Enter")
            s.send_text("é")
            s.send_keys("Escape")
            s.wait_for("key 27")
            # bracketed paste: only the characters, no Escape from inside it
            s._tmux("set-buffer", "-b", "p", "a\x1b[Ab")
            s._tmux("paste-buffer", "-p", "-b", "p", "-t", s.name)
            s.wait_for("key 98")
            s.send_keys("C-x")
            self.assertEqual(s.wait_exit(), 0)
            keys = [l.strip() for l in s.lines() if l.startswith("key")]
            self.assertEqual(keys, ["key 0 72", "key 0 59", "key 0 45", "key 8", "key 13",
                                    "key 130", "key 27", "key 97", "key 98"])


class BytesOnTheWire(unittest.TestCase):
    def meter(self, keys, *args):
        r = subprocess.run([os.path.join(BIN, "tools", "bytemeter"), "--keys", keys, "--"] +
                           demo(*args), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           timeout=60)
        return r.returncode, r.stdout.decode()

    def test_bel_rings_the_bell_once_per_frame(self):
        code, out = self.meter("q", "bell")
        self.assertEqual(code, 0, out)  # no raw control byte besides the bell
        self.assertRegex(out, r"(?m)^start +\d+ bytes, 1 bell$")
        self.assertIn("exit code 0", out)


class GlyphProbe(unittest.TestCase):
    """Before its first frame the program draws the glyphs of the control
    range on the alternate screen and asks where the cursor is; the clear
    of that frame covers them. The answer is no key."""

    def test_the_probe_comes_before_the_clear_and_its_answer_is_no_key(self):
        master, slave = os.openpty()
        p = subprocess.Popen(demo("keys"), stdin=slave, stdout=slave,
                             stderr=subprocess.DEVNULL, start_new_session=True,
                             env=dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8",
                                      LC_ALL="C.UTF-8"))
        os.close(slave)

        def read_for(seconds):
            out, end = b"", time.monotonic() + seconds
            while time.monotonic() < end:
                r, _, _ = select.select([master], [], [], 0.05)
                if r:
                    out += os.read(master, 65536)
            return out
        try:
            first = read_for(1.0)
            probe = first.find(b"\x1b[6n")
            self.assertGreater(probe, first.find(b"\x1b[?1049h"), first)
            self.assertLess(probe, first.find(b"\x1b[2J"), first)
            self.assertIn("\u263a\u263b\u2665".encode(), first[:probe])
            os.write(master, b"\x1b[1;33Ra")
            after = read_for(0.5).decode("utf-8", "replace")
            self.assertIn("key 97", after)
            self.assertNotIn("key 0", after)
            os.write(master, b"\x18")
            self.assertEqual(p.wait(timeout=5), 0)
        finally:
            if p.poll() is None:
                p.kill()
                p.wait()
            os.close(master)


class LongOutput(unittest.TestCase):
    def test_100_kb_char_by_char_is_fast(self):
        with temp_dir() as d, Session(demo("flood", "100000"), cwd=d) as s:
            self.assertEqual(s.wait_exit(timeout=20), 0)
            m = re.search(r"flood 100000 bytes in (\d+) ms", s.text())
            self.assertIsNotNone(m, s.text())
            self.assertLess(int(m.group(1)), 500)


class StalledTerminal(unittest.TestCase):
    """Nobody reads the terminal (a stalled link): the program blocks in a
    write once the terminal's buffer is full. A signal must still end it:
    a hang-up lets it go on to its end (and save), a fatal signal ends it at
    once, never a handler waiting for ever on the terminal."""

    def stalled_churn(self):
        master, slave = os.openpty()
        p = subprocess.Popen(demo("churn"), stdin=slave, stdout=slave,
                             stderr=subprocess.DEVNULL, start_new_session=True,
                             env=dict(os.environ, TERM="xterm-256color"))
        os.close(slave)
        for _ in range(50):
            with open("/proc/%d/stat" % p.pid) as f:
                state = f.read().split()[2]
            with open("/proc/%d/wchan" % p.pid) as f:
                wchan = f.read()
            if state == "S" and wchan not in ("do_sys_poll", "do_select"):
                return master, p
            time.sleep(0.1)
        p.kill()
        p.wait()
        os.close(master)
        self.fail("the program never blocked on its output")

    def test_a_hang_up_frees_a_program_stuck_on_output(self):
        master, p = self.stalled_churn()
        try:
            p.send_signal(signal.SIGTERM)
            self.assertEqual(p.wait(timeout=5), 0)
        finally:
            if p.poll() is None:
                p.kill()
                p.wait()
            os.close(master)

    def test_a_fatal_signal_ends_a_program_stuck_on_output(self):
        master, p = self.stalled_churn()
        try:
            p.send_signal(signal.SIGINT)
            self.assertEqual(p.wait(timeout=5), -signal.SIGINT)
        finally:
            if p.poll() is None:
                p.kill()
                p.wait()
            os.close(master)


class EveryWayOut(unittest.TestCase):
    def check_signal(self, sig):
        with temp_dir() as d, Session(demo("menu"), cwd=d) as s:
            s.wait_for("(Q)uit & Save")
            os.kill(s.program_pid("consoledemo"), sig)
            self.assertEqual(s.wait_exit(), 128 + sig, "signal %d" % sig)
            self.assertTrue(s.terminal_sane(), s.stty_after_exit()["raw_text"])
            # back on the normal screen, with the cursor shown
            self.assertTrue(s.cursor()[2])
            self.assertFalse(s.alternate_screen())

    def test_hang_up_and_shutdown_quit_as_the_quit_key_does(self):
        for sig in (signal.SIGHUP, signal.SIGTERM):
            with temp_dir() as d, Session(demo("menu"), cwd=d) as s:
                s.wait_for("(Q)uit & Save")
                os.kill(s.program_pid("consoledemo"), sig)
                self.assertEqual(s.wait_exit(), 0, sig)
                self.assertIn("  Saving changes.  Thanks for using this product.", s.text())
                self.assertTrue(s.terminal_sane(), s.stty_after_exit()["raw_text"])

    def test_a_second_signal_during_the_save_ends_at_once(self):
        with temp_dir() as d, Session(demo("menu", "5000"), cwd=d) as s:
            s.wait_for("(Q)uit & Save")
            pid = s.program_pid("consoledemo")
            os.kill(pid, signal.SIGHUP)
            # told twice at once (shell and kernel, or TERM and HUP at a
            # shutdown): still the one hang-up
            os.kill(pid, signal.SIGTERM)
            time.sleep(1.5)
            self.assertFalse(s.exited())
            start = time.time()
            os.kill(pid, signal.SIGTERM)
            self.assertEqual(s.wait_exit(), 128 + signal.SIGTERM)
            self.assertLess(time.time() - start, 2)
            self.assertTrue(s.terminal_sane(), s.stty_after_exit()["raw_text"])

    def test_every_signal_that_ends_the_program_restores_the_terminal(self):
        for sig in (signal.SIGINT, signal.SIGQUIT, signal.SIGUSR1, signal.SIGUSR2,
                    signal.SIGALRM, signal.SIGVTALRM, signal.SIGPROF, signal.SIGIO,
                    signal.SIGXCPU, signal.SIGPWR, signal.SIGSYS, signal.SIGTRAP,
                    signal.SIGRTMIN + 3, signal.SIGRTMAX):
            self.check_signal(sig)

    def test_sigpipe_does_not_end_the_program(self):
        with temp_dir() as d, Session(demo("menu"), cwd=d) as s:
            s.wait_for("(Q)uit & Save")
            os.kill(s.program_pid("consoledemo"), signal.SIGPIPE)
            s.send_keys("Down")
            s.wait_for("√ (S)etup", row=6)
            s.send_text("q")
            self.assertEqual(s.wait_exit(), 0)

    def test_return_from_main_without_halt(self):
        with temp_dir() as d, Session(demo("return"), cwd=d) as s:
            self.assertEqual(s.wait_exit(), 4)
            self.assertTrue(s.terminal_sane())
            self.assertIn("VALE II: CONFIGURE", s.text())

    def test_crash(self):
        with temp_dir() as d, Session(demo("crash"), cwd=d) as s:
            self.assertEqual(s.wait_exit(), 128 + signal.SIGSEGV)
            self.assertTrue(s.terminal_sane())

    def test_runtime_error_is_readable_after_the_end(self):
        with temp_dir() as d, Session(demo("error", "5"), cwd=d) as s:
            self.assertEqual(s.wait_exit(), 5)
            screen = s.text()
            self.assertIn("VALE II: CONFIGURE", screen)   # the last screen, again
            self.assertIn("Runtime error 5", screen)
            self.assertTrue(s.terminal_sane())

    def test_ctrl_c_is_a_key_not_a_signal(self):
        with temp_dir() as d, Session(demo("keys"), cwd=d) as s:
            s.wait_for("Press keys")
            s.send_keys("C-c")
            s.wait_for("key 3")
            s.send_keys("C-x")
            self.assertEqual(s.wait_exit(), 0)


if __name__ == "__main__":
    BIN = bin_dir_from_argv()
    unittest.main(argv=[sys.argv[0]], verbosity=2)

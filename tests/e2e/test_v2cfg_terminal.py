"""The programs on terminals that are not a UTF-8 xterm, and the life around
them: a stop and continue, the locale's character set, a terminal that
cannot place the cursor, light themes, and the screen during a pause."""

import fcntl
import os
import select
import shutil
import signal
import struct
import subprocess
import sys
import termios
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from vale_e2e import Session, bin_dir_from_argv, game_field, get, make_game, stty_sane, temp_dir  # noqa: E402

BIN = None


def game_dir(root):
    """A sample game (makegame) with V2CFG copied in."""
    return make_game(os.path.join(root, "game"), BIN, "V2CFG")


def pid_of_program(path):
    """The pid of the running program started from `path` (each test runs
    its own copy, so this is the one of this test)."""
    path = os.path.realpath(path)
    for _ in range(100):
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    exe = os.readlink("/proc/%s/exe" % entry)
                except OSError:
                    continue
                if exe == path:
                    return int(entry)
        time.sleep(0.05)
    raise AssertionError("no process of %s" % path)


def job_control_shell(d):
    """An interactive shell with job control in `d` (as a sysop's login
    shell is); no line editing, so the shell reads its lines in the
    terminal's own cooked mode. Its prompt is "$ "."""
    return Session(["bash", "--norc", "--noprofile", "--noediting", "-i"], cwd=d,
                   env={"PS1": "$ "})


def start_under_shell(s, d):
    """Starts ./V2CFG from the shell's prompt; its pid once the menu shows."""
    s.wait_for("$")
    s.send_text("./V2CFG")
    s.send_keys("Enter")
    s.wait_for("(Q)uit & Save")
    return pid_of_program(os.path.join(d, "V2CFG"))


def quit_and_leave_shell(s):
    s.send_text("q")
    s.wait_for("Thanks for using this product")
    s.send_text("exit")
    s.send_keys("Enter")
    s.wait_exit()


def process_state(pid):
    with open("/proc/%d/stat" % pid) as f:
        return f.read().split()[2]


def wait_gone(pid, timeout=5):
    """Until the process has ended (a zombie or reaped)."""
    deadline = time.time() + timeout
    while True:
        try:
            if process_state(pid) == "Z":
                return
        except FileNotFoundError:
            return
        if time.time() > deadline:
            raise AssertionError("process %d still running" % pid)
        time.sleep(0.02)


def wait_state(pid, state, timeout=5):
    deadline = time.time() + timeout
    while process_state(pid) != state:
        if time.time() > deadline:
            raise AssertionError("process %d not in state %s" % (pid, state))
        time.sleep(0.02)


def on_pty(argv, cwd, env, keys=(), settle=0.5, timeout=10, then_signal=None):
    """Runs a program on a pseudo-terminal of 80 x 25 and returns
    (exit code, every byte it wrote to the terminal, its standard error).
    Each key is sent once the output has been quiet for `settle` seconds;
    after the keys, `then_signal` (if given) is sent the same way."""
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    environment = dict(os.environ, TERM="xterm-256color")
    environment.update(env)
    p = subprocess.Popen(argv, cwd=cwd, env=environment, stdin=slave, stdout=slave,
                         stderr=subprocess.PIPE, start_new_session=True)
    os.close(slave)
    out = bytearray()
    pending = list(keys)
    deadline = time.time() + timeout
    last = time.time()
    while time.time() < deadline:
        r, _, _ = select.select([master], [], [], 0.05)
        if r:
            try:
                data = os.read(master, 65536)
            except OSError:
                data = b""
            if not data:
                break
            out += data
            last = time.time()
        elif p.poll() is not None:
            break
        elif pending and time.time() - last >= settle:
            os.write(master, pending.pop(0))
            last = time.time()
        elif then_signal and time.time() - last >= settle:
            p.send_signal(then_signal)
            then_signal = None
            last = time.time()
    try:
        code = p.wait(timeout=max(0.1, deadline - time.time()))
    except subprocess.TimeoutExpired:
        p.kill()
        code = p.wait()
    err = p.stderr.read()
    os.close(master)
    return code, bytes(out), err


def plain(data):
    """The bytes without their CSI sequences."""
    out = bytearray()
    i = 0
    while i < len(data):
        if data[i:i + 2] == b"\x1b[":
            j = i + 2
            while j < len(data) and 0x20 <= data[j] <= 0x3F:
                j += 1
            i = j + 1
            continue
        out.append(data[i])
        i += 1
    return bytes(out)


def sgr_backgrounds(data):
    """The background colours (40-47, 49, 100-107) named in the SGR
    sequences of data; a reset (empty or 0) counts as 49."""
    found = []
    i = 0
    while True:
        i = data.find(b"\x1b[", i)
        if i < 0:
            return found
        j = i + 2
        while j < len(data) and (0x30 <= data[j] <= 0x3F):
            j += 1
        if j < len(data) and data[j:j + 1] == b"m":
            for p in data[i + 2:j].split(b";"):
                if p in (b"", b"0"):
                    found.append(49)
                elif 40 <= int(p) <= 49 or 100 <= int(p) <= 107:
                    found.append(int(p))
        i = j


class StopAndContinue(unittest.TestCase):
    def check_screen_back_and_a_key_works(self, s):
        s.wait_for("(Q)uit & Save")
        s.wait_stable()
        self.assertTrue(s.alternate_screen())
        self.assertIn("VALE II: CONFIGURE", s.row(3))
        self.assertTrue(s.row(5).startswith("\u221a (G)ame Options"), s.text())
        self.assertTrue(s.row(12).startswith("  (Q)uit & Save"), s.text())
        s.send_keys("Down")
        s.wait_for("\u221a (S)etup", row=6)
        self.assertFalse(s.pane_stty()["echo"], "raw mode again")

    def test_stopped_with_sigtstp_and_brought_back_with_fg(self):
        with temp_dir() as root:
            d = game_dir(root)
            with job_control_shell(d) as s:
                pid = start_under_shell(s, d)
                os.kill(pid, signal.SIGTSTP)
                wait_state(pid, "T")
                s.wait_for("Stopped")
                mode = s.pane_stty()
                self.assertTrue(stty_sane(mode), mode["raw_text"])
                self.assertFalse(s.alternate_screen())
                self.assertTrue(s.cursor()[2], "cursor shown while stopped")
                s.send_text("fg")
                s.send_keys("Enter")
                self.check_screen_back_and_a_key_works(s)
                # and once more, continued from outside this time
                os.kill(pid, signal.SIGTSTP)
                s.wait_for("Stopped")
                self.assertFalse(s.alternate_screen())
                s.send_text("fg")
                s.send_keys("Enter")
                s.wait_for("(Q)uit & Save")
                s.wait_stable()
                self.assertTrue(s.row(6).startswith("\u221a (S)etup"), s.text())
                quit_and_leave_shell(s)

    def test_ctrl_z_stops_it_as_sigtstp_does_and_ctrl_c_is_ignored(self):
        with temp_dir() as root:
            d = game_dir(root)
            with job_control_shell(d) as s:
                pid = start_under_shell(s, d)
                menu = s.wait_stable()
                s.send_keys("C-c")
                s.send_keys("C-\\")
                time.sleep(0.3)
                self.assertIn(process_state(pid), ("S", "R"))
                self.assertEqual(s.text(), menu)
                s.send_keys("C-z")
                wait_state(pid, "T")
                s.wait_for("Stopped")
                self.assertTrue(stty_sane(s.pane_stty()))
                self.assertFalse(s.alternate_screen())
                s.send_text("fg")
                s.send_keys("Enter")
                self.check_screen_back_and_a_key_works(s)
                quit_and_leave_shell(s)

    def test_continued_in_the_background_then_brought_back_with_fg(self):
        # `bg` continues it in the background, where it leaves the terminal
        # to the shell and waits: a line typed to the shell stays the
        # shell's. `fg` then brings the full screen back before any key.
        with temp_dir() as root:
            d = game_dir(root)
            with job_control_shell(d) as s:
                pid = start_under_shell(s, d)
                for typed in ("echo typed to the shell", None):
                    os.kill(pid, signal.SIGTSTP)
                    wait_state(pid, "T")
                    s.wait_for("Stopped")
                    s.send_text("bg")
                    s.send_keys("Enter")
                    s.wait_for("./V2CFG &")
                    if typed:
                        s.send_text(typed)
                        s.send_keys("Enter")
                        s.wait_for("typed to the shell\n$")
                        self.assertIn(process_state(pid), ("S", "R"))
                        self.assertFalse(s.alternate_screen())
                        self.assertTrue(stty_sane(s.pane_stty()))
                    s.send_text("fg")
                    s.send_keys("Enter")
                    self.check_screen_back_and_a_key_works(s)
                    s.send_keys("Up")
                    s.wait_for("\u221a (G)ame", row=5)
                quit_and_leave_shell(s)

    def test_ended_by_sigterm_while_continued_in_the_background(self):
        # Stopped in an edit, continued with `bg`, then told to end (kill,
        # shutdown): it saves as a quit would and ends, with the terminal
        # the shell's all along.
        with temp_dir() as root:
            d = game_dir(root)
            with job_control_shell(d) as s:
                pid = start_under_shell(s, d)
                s.send_text("gb")
                s.wait_for("(B) Milliseconds")
                s.send_text("640")
                s.send_keys("Enter")
                s.wait_for("poll: 640")
                os.kill(pid, signal.SIGTSTP)
                wait_state(pid, "T")
                s.wait_for("Stopped")
                s.send_text("bg")
                s.send_keys("Enter")
                s.wait_for("./V2CFG &")
                os.kill(pid, signal.SIGTERM)
                s.wait_for("Thanks for using this product", timeout=5)
                # The shell tells of the job at its next prompt, once it
                # has ended: the last lines come before its end.
                wait_gone(pid)
                s.send_keys("Enter")
                s.wait_for("Done", timeout=5)
                self.assertTrue(stty_sane(s.pane_stty()))
                self.assertEqual(game_field(get(d, "GAME.DAT"), "poll_ms"), 640)
                s.send_text("exit")
                s.send_keys("Enter")
                s.wait_exit()

    def test_started_in_the_background_waits_without_spinning(self):
        # With SIGTTOU ignored the start does not stop it in the background,
        # where every read of the terminal fails: its key wait must wait,
        # not spin, and a SIGTERM there still ends it.
        with temp_dir() as root:
            d = game_dir(root)
            with job_control_shell(d) as s:
                s.wait_for("$")
                s.send_text("trap '' TTOU; ./V2CFG &")
                s.send_keys("Enter")
                pid = pid_of_program(os.path.join(d, "V2CFG"))
                time.sleep(0.5)

                def cpu_ns():
                    with open("/proc/%d/schedstat" % pid) as f:
                        return int(f.read().split()[0])
                before = cpu_ns()
                time.sleep(1.0)
                self.assertLess(cpu_ns() - before, 50_000_000)  # under 5 % of the second
                self.assertIn(process_state(pid), ("S", "R"))
                os.kill(pid, signal.SIGTERM)
                deadline = time.time() + 5
                while os.path.exists("/proc/%d" % pid) and process_state(pid) != "Z":
                    self.assertLess(time.time(), deadline, "still running after SIGTERM")
                    time.sleep(0.05)

    def test_sigtstp_that_cannot_stop_leaves_the_program_working(self):
        # Started straight from the terminal, V2CFG's process group is
        # orphaned: the kernel does not stop it, and the program takes the
        # terminal again at once.
        with temp_dir() as root:
            d = game_dir(root)
            with Session([os.path.join(d, "V2CFG")], cwd=d) as s:
                s.wait_for("(Q)uit & Save")
                pid = pid_of_program(os.path.join(d, "V2CFG"))
                os.kill(pid, signal.SIGTSTP)
                time.sleep(0.3)
                self.assertEqual(process_state(pid) in ("S", "R"), True)
                self.check_screen_back_and_a_key_works(s)
                s.send_text("q")
                self.assertEqual(s.wait_exit(), 0)
                self.assertTrue(s.terminal_sane())


class CharacterSets(unittest.TestCase):
    def test_c_locale_gets_plain_ascii(self):
        with temp_dir() as root:
            d = game_dir(root)
            code, out, _ = on_pty([os.path.join(d, "V2CFG")], d,
                                  {"LANG": "C", "LC_ALL": "C"}, keys=[b"\x1b[B", b"q"])
            self.assertEqual(code, 0)
            self.assertEqual([b for b in out if b > 127], [])
            self.assertIn(b"> (G)ame Options", plain(out))
            self.assertIn(b"\x1b[6H>", out)  # Down moved the bar
        # and on a real terminal of that locale
        with temp_dir() as root:
            d = game_dir(root)
            with Session([os.path.join(d, "V2CFG")], cwd=d,
                         env={"LANG": "C", "LC_ALL": "C"}) as s:
                s.wait_for("(Q)uit & Save")
                self.assertTrue(s.row(5).startswith("> (G)ame Options"), s.text())
                s.send_text("q")
                self.assertEqual(s.wait_exit(), 0)

    def test_cp437_sends_the_raw_bytes(self):
        for env, args in (({"VALE_CHARSET": "cp437"}, []), ({}, ["--cp437"])):
            with temp_dir() as root:
                d = game_dir(root)
                code, out, _ = on_pty([os.path.join(d, "V2CFG")] + args, d, env,
                                      keys=[b"q"])
                self.assertEqual(code, 0)
                self.assertIn(b"\xfb (G)ame Options", plain(out))
                self.assertNotIn("\u221a".encode(), out)
                # typed bytes are CP437 too: \x82 is e-acute in the editor path
            with temp_dir() as root:
                d = game_dir(root)
                code, out, _ = on_pty([os.path.join(d, "V2CFG")] + args, d, env,
                                      keys=[b"G", b"A", b"caf\x82", b"\r", b"q", b"q"])
                self.assertEqual(code, 0)
                self.assertEqual(game_field(get(d, "GAME.DAT"), "editor_path"), b"caf\x82")


class PasteIsText(unittest.TestCase):
    def test_a_pasted_line_end_stays_inside_the_field(self):
        with temp_dir() as root:
            d = game_dir(root)
            with Session([os.path.join(d, "V2CFG")], cwd=d) as s:
                s.wait_for("(Q)uit & Save")
                s.send_text("GA")
                s.wait_for("VALE II OPTION EDITOR")
                s._tmux("set-buffer", "-b", "p", "ab\rcd\nD0\x1b[Bq")
                s._tmux("paste-buffer", "-p", "-b", "p", "-t", s.name)
                s.wait_for("editor: abcdD0q", row=5)
                self.assertIn("Days of inactivity until deletion: 15", s.row(7))
                s.send_keys("Enter")
                s.wait_for("\u221a", row=5)
                s.send_text("Q")
                s.wait_for("(Q)uit & Save")
                s.send_text("Q")
                self.assertEqual(s.wait_exit(), 0)
            self.assertEqual(game_field(get(d, "GAME.DAT"), "editor_path"), b"abcdD0q")


    def test_a_paste_where_a_command_key_is_awaited_does_nothing(self):
        # "ry" pasted at the main menu would reset the game and answer its
        # question; pasted at the question, "y" would answer it.
        with temp_dir() as root:
            d = game_dir(root)
            trader = os.path.join(d, "TRADER.DAT")
            self.assertTrue(os.path.exists(trader))
            with Session([os.path.join(d, "V2CFG")], cwd=d) as s:
                s.wait_for("(Q)uit & Save")
                menu = s.wait_stable()
                s._tmux("set-buffer", "-b", "p", "ry")
                s._tmux("paste-buffer", "-p", "-b", "p", "-t", s.name)
                self.assertEqual(s.wait_stable(), menu)
                s.send_text("R")
                s.wait_for("Do it? [N]")
                s._tmux("set-buffer", "-b", "p", "y")
                s._tmux("paste-buffer", "-p", "-b", "p", "-t", s.name)
                time.sleep(0.3)
                self.assertNotIn("RESETTING", s.text())
                s.send_text("n")
                s.wait_for("(Q)uit & Save")
                s.send_text("q")
                self.assertEqual(s.wait_exit(), 0)
            self.assertTrue(os.path.exists(trader))


class AltKeys(unittest.TestCase):
    def test_alt_is_asked_as_an_esc_prefix_and_given_back_on_every_way_out(self):
        # xterm's metaSendsEscape (1036) is saved and set at start, and
        # restored however the program ends: a quit, a signal, a stop.
        ways = (([b"q"], None), ([], signal.SIGTERM), ([], signal.SIGHUP),
                ([b"\x1a", b"q"], None))
        for keys, sig in ways:
            with temp_dir() as root:
                d = game_dir(root)
                code, out, _ = on_pty([os.path.join(d, "V2CFG")], d, {}, keys=keys,
                                      then_signal=sig)
                self.assertEqual(code, 0, (keys, sig))
                start = out.find(b"\x1b[?1036s\x1b[?1036h")
                self.assertGreaterEqual(start, 0)
                self.assertLess(start, out.find(b"VALE II: CONFIGURE"))
                self.assertEqual(out.count(b"\x1b[?1036s"), out.count(b"\x1b[?1036r"))
                self.assertGreater(out.rfind(b"\x1b[?1036r"), out.rfind(b"\x1b[?1036h"))

    def test_alt_digits_in_the_8_bit_form_set_the_background(self):
        # A stock xterm sends Alt-3 as U+00B3 (C2 B3) and Alt-5 as ESC 5 once
        # metaSendsEscape is on: both set the cell's background.
        with temp_dir() as root:
            d = game_dir(root)
            with Session([os.path.join(d, "V2CFG")], cwd=d) as s:
                s.wait_for("(Q)uit & Save")
                s.send_text("W")
                s.wait_for("Enter to edit/create map.", row=24)
                s.send_keys("Enter")
                s.wait_for("Block: 1", row=21)
                s.send_keys("Enter")
                s.wait_for("Map editor - ? for help", row=24)
                s.send_hex(b"\xc2\xb3")
                s.send_keys("Right")
                s.send_hex(b"\x1b5")
                s.send_keys("Right")
                s.wait_for("X: 3 Y: 1", row=21)
                s.wait_stable()
                self.assertEqual(s.pc_attr(1, 1) & 0x70, 0x30, s.text())
                self.assertEqual(s.pc_attr(2, 1) & 0x70, 0x50, s.text())


class DumbTerminal(unittest.TestCase):
    def test_refused_with_a_message_naming_term(self):
        with temp_dir() as root:
            d = game_dir(root)
            before = {n: open(os.path.join(d, n), "rb").read() for n in os.listdir(d)
                      if os.path.isfile(os.path.join(d, n))}
            code, out, err = on_pty([os.path.join(d, "V2CFG")], d, {"TERM": "dumb"})
            self.assertEqual(code, 1)
            self.assertNotIn(b"\x1b", out)
            self.assertIn(b"TERM=dumb", err)
            self.assertIn(b"V2CFG: ", err)
            after = {n: open(os.path.join(d, n), "rb").read() for n in os.listdir(d)
                     if os.path.isfile(os.path.join(d, n))}
            self.assertEqual(before, after)


class LightThemes(unittest.TestCase):
    def test_stream_programs_use_the_terminals_own_background(self):
        with temp_dir() as root:
            d = game_dir(root)
            for argv in ([os.path.join(BIN, "CLEARON")], [os.path.join(BIN, "MODINST"), "TOWER"]):
                code, out, err = on_pty(argv, d, {})
                self.assertIn(b"\x1b[", out, argv)  # in colour on a terminal
                backgrounds = set(sgr_backgrounds(out))
                self.assertLessEqual(backgrounds, {49, 41, 42, 43, 44, 45, 46, 47}, argv)
                self.assertNotIn(40, backgrounds, argv)

    def test_screen_printed_again_after_the_end(self):
        with temp_dir() as root:
            d = game_dir(root)
            code, out, _ = on_pty([os.path.join(d, "V2CFG")], d, {}, keys=[b"q"])
            self.assertEqual(code, 0)
            full, _, reprint = out.rpartition(b"\x1b[?1049l")
            self.assertIn(40, sgr_backgrounds(full))  # the full screen keeps its black
            self.assertIn(b"Thanks for using this product", reprint)
            self.assertIn(44, sgr_backgrounds(reprint))  # the blue title bar stays blue
            self.assertNotIn(40, sgr_backgrounds(reprint))


class PausesShowTheScreen(unittest.TestCase):
    def test_start_up_line_shows_while_a_node_holds_game_dat(self):
        with temp_dir() as root:
            d = game_dir(root)
            holder = subprocess.Popen([os.path.join(BIN, "tools", "sharehold"),
                                       os.path.join(d, "GAME.DAT"), "11", "3"],
                                      stdout=subprocess.PIPE)
            self.assertEqual(holder.stdout.readline().strip(), b"HELD")
            try:
                with Session([os.path.join(d, "V2CFG")], cwd=d) as s:
                    s.wait_for("Initializing Varibles", timeout=2.5)
                    self.assertEqual(holder.poll(), None, "shown while the node holds it")
                    s.wait_for("(Q)uit & Save", timeout=15)
                    s.send_text("q")
                    self.assertEqual(s.wait_exit(), 0)
            finally:
                holder.wait()

    def test_creation_title_shows_during_its_pause(self):
        with temp_dir() as root:
            d = os.path.join(root, "game")
            os.mkdir(d)
            shutil.copy(os.path.join(BIN, "V2CFG"), os.path.join(d, "V2CFG"))
            code, out, _ = on_pty([os.path.join(d, "V2CFG")], d, {}, settle=1.0,
                                  keys=[b" ", b" ", b"q"])
            self.assertEqual(code, 0)
            title = out.find(b"** CREATING THE GAME.DAT FILE **")
            more = out.find(b"MORE")
            self.assertGreaterEqual(title, 0)
            self.assertLess(title, more)


if __name__ == "__main__":
    BIN = bin_dir_from_argv()
    unittest.main(argv=[sys.argv[0]], verbosity=2)

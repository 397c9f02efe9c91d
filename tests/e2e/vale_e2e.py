"""Driving the real programs in tmux at 80 x 25, as a sysop would.

    from vale_e2e import Session, temp_dir
    with temp_dir() as d, Session([bin_dir + "/V2CFG"], cwd=d) as s:
        s.wait_for("VALE II: CONFIGURE")
        s.send_keys("Down")          # tmux key names: Up, Down, Enter, Escape, F1, BSpace...
        s.send_text("q")             # literal text
        code = s.wait_exit()
        assert "Thanks for using" in s.text()
        assert s.stty_after_exit()["echo"]

Every session runs on its own tmux server (a socket in its temporary dir),
so tests never disturb each other or a tmux the developer is using.
"""

import contextlib
import os
import re
import shlex
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest

COLUMNS = 80
ROWS = 25


@contextlib.contextmanager
def temp_dir(prefix="vale-e2e-"):
    """A fresh temporary directory, removed afterwards."""
    d = tempfile.mkdtemp(prefix=prefix)
    try:
        yield d
    finally:
        shutil.rmtree(d, ignore_errors=True)


def bin_dir_from_argv():
    """The build's bin/ directory: the first argument of the test script."""
    if len(sys.argv) < 2:
        sys.exit("usage: %s BUILD/bin" % sys.argv[0])
    return os.path.abspath(sys.argv[1])


def unittest_main():
    """Runs the unittest cases of the calling script: BUILD/bin [NAME...], the
    bin/ directory (bin_dir_from_argv), then the tests to run when not all
    (Class or Class.test_name, as unittest takes them)."""
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)


def make_game(d, bin_dir, program=None):
    """The sample game of tools/makegame in d (made if need be), with a copy of
    the program named (such as "V2CFG") beside its files; returns d."""
    os.makedirs(d, exist_ok=True)
    subprocess.run([os.path.join(bin_dir, "tools", "makegame"), d], check=True,
                   stdout=subprocess.DEVNULL)
    if program:
        shutil.copy(os.path.join(bin_dir, program), os.path.join(d, program))
    return d


class Session:
    """One program in a detached tmux session at exactly 80 x 25."""

    def __init__(self, argv, cwd, term="xterm-256color", env=None,
                 columns=COLUMNS, rows=ROWS):
        self.argv = list(argv)
        self.cwd = cwd
        self._state = tempfile.mkdtemp(prefix="vale-tmux-")
        self.socket = os.path.join(self._state, "sock")
        self.rc_file = os.path.join(self._state, "rc")
        self.stty_file = os.path.join(self._state, "stty")
        self.name = "vale"
        command = " ".join(shlex.quote(a) for a in self.argv)
        # After the program ends: its exit code and the terminal's mode as
        # the shell finds it, then the pane stays so its text can be read.
        wrapper = ("%s; echo $? > %s; stty -a > %s 2>&1; exec sleep 100000" %
                   (command, shlex.quote(self.rc_file), shlex.quote(self.stty_file)))
        environment = {"TERM": term, "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}
        if env:
            environment.update(env)
        exports = " ".join("%s=%s" % (k, shlex.quote(v)) for k, v in environment.items())
        self._tmux("-f", "/dev/null", "new-session", "-d", "-s", self.name,
                   "-x", str(columns), "-y", str(rows), "-c", cwd,
                   "env %s sh -c %s" % (exports, shlex.quote(wrapper)))
        self._tmux("set-option", "-t", self.name, "status", "off")
        self._tmux("resize-window", "-t", self.name, "-x", str(columns), "-y", str(rows),
                   check=False)

    # -- tmux ------------------------------------------------------------
    def _tmux(self, *args, check=True):
        r = subprocess.run(["tmux", "-S", self.socket] + list(args),
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if check and r.returncode != 0:
            raise RuntimeError("tmux %s failed: %s" % (" ".join(args), r.stderr.decode()))
        return r.stdout.decode("utf-8", "replace")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.kill()
        return False

    def kill(self):
        """Ends the tmux server of this session and removes its files."""
        self._tmux("kill-server", check=False)
        shutil.rmtree(self._state, ignore_errors=True)

    # -- keys ------------------------------------------------------------
    def send_keys(self, *keys):
        """tmux key names (Up, Down, Left, Right, Home, End, PPage, NPage,
        IC, DC, Enter, Escape, BSpace, Tab, F1..F12, C-c, M-x) or plain words."""
        self._tmux("send-keys", "-t", self.name, *keys)

    def send_text(self, text):
        """Literal text, each character a key."""
        self._tmux("send-keys", "-t", self.name, "-l", text)

    def send_hex(self, data):
        """Raw bytes (e.g. an escape sequence tmux has no name for)."""
        self._tmux("send-keys", "-t", self.name, "-H", *["%02x" % b for b in data])

    def resize(self, columns, rows):
        self._tmux("resize-window", "-t", self.name, "-x", str(columns), "-y", str(rows))

    # -- screen ----------------------------------------------------------
    def text(self):
        """The pane as 25 lines of text (trailing spaces dropped)."""
        out = self._tmux("capture-pane", "-p", "-t", self.name)
        lines = out.split("\n")[:ROWS]
        while len(lines) < ROWS:
            lines.append("")
        return "\n".join(l.rstrip() for l in lines)

    def lines(self):
        return self.text().split("\n")

    def row(self, n):
        """Row n (1-based) as text."""
        return self.lines()[n - 1]

    def ansi(self):
        """The pane with its attributes as SGR escape sequences (capture -e).
        -N keeps the blanks at the end of what a row holds: a row whose rest
        was erased (EL) would otherwise lose its last coloured blanks."""
        return self._tmux("capture-pane", "-p", "-e", "-N", "-t", self.name)

    def cells(self):
        """The pane as rows of (character, Style) pairs, from capture -e."""
        return parse_sgr_screen(self.ansi())

    def pc_attr(self, column, row):
        """The PC attribute byte shown at (column, row), 1-based."""
        grid = self.cells()
        line = grid[row - 1] if row - 1 < len(grid) else []
        style = line[column - 1][1] if column - 1 < len(line) else Style()
        return style.pc_attr()

    def cursor(self):
        """(column, row) of the cursor, 1-based, and whether it is shown."""
        out = self._tmux("display-message", "-p", "-t", self.name,
                         "#{cursor_x} #{cursor_y} #{cursor_flag}").split()
        return int(out[0]) + 1, int(out[1]) + 1, out[2] == "1"

    def wait_for(self, needle, timeout=10.0, row=None):
        """Waits until the text (or a regex, when given compiled) appears on
        the screen (or on one row); returns the screen text."""
        deadline = time.time() + timeout
        while True:
            screen = self.text()
            hay = screen if row is None else (screen.split("\n") + [""] * ROWS)[row - 1]
            found = needle.search(hay) if hasattr(needle, "search") else needle in hay
            if found:
                return screen
            if time.time() > deadline:
                raise AssertionError("timed out waiting for %r; screen:\n%s" % (needle, screen))
            time.sleep(0.05)

    def wait_stable(self, quiet=0.3, timeout=10.0):
        """Waits until the screen has not changed for `quiet` seconds."""
        deadline = time.time() + timeout
        last, since = None, time.time()
        while time.time() < deadline:
            now = self.ansi()
            if now != last:
                last, since = now, time.time()
            elif time.time() - since >= quiet:
                return self.text()
            time.sleep(0.05)
        return self.text()

    # -- the end ---------------------------------------------------------
    def exited(self):
        return os.path.exists(self.rc_file) and os.path.getsize(self.rc_file) > 0

    def wait_exit(self, timeout=10.0):
        """Waits for the program to end and returns its exit code."""
        deadline = time.time() + timeout
        while not self.exited():
            if time.time() > deadline:
                raise AssertionError("program did not end; screen:\n%s" % self.text())
            time.sleep(0.05)
        # the wrapper writes stty right after the code
        for _ in range(100):
            if os.path.exists(self.stty_file) and os.path.getsize(self.stty_file) > 0:
                break
            time.sleep(0.02)
        with open(self.rc_file) as f:
            return int(f.read().strip())

    def stty_after_exit(self):
        """The terminal mode after the program ended, as a dict of stty
        flags: {"echo": True, "icanon": True, ...}, plus "raw_text"."""
        with open(self.stty_file) as f:
            return parse_stty(f.read())

    def terminal_sane(self):
        """True when the terminal is back in its normal (cooked, echoing) mode."""
        return stty_sane(self.stty_after_exit())

    # -- while it runs ---------------------------------------------------
    def pane_value(self, name):
        """A tmux format variable of the pane, e.g. "alternate_on", "pane_tty"."""
        return self._tmux("display-message", "-p", "-t", self.name, "#{%s}" % name).strip()

    def program_pid(self, name):
        """The pid of the program called name that the pane's shell started."""
        shell = self.pane_value("pane_pid")
        for _ in range(100):
            for entry in os.listdir("/proc"):
                if not entry.isdigit():
                    continue
                try:
                    with open("/proc/%s/stat" % entry) as f:
                        fields = f.read().split()
                except OSError:
                    continue
                if fields[3] == shell and name in fields[1]:
                    return int(entry)
            time.sleep(0.05)
        raise AssertionError("no %s process found" % name)

    def alternate_screen(self):
        """True while the program has the terminal on its alternate screen."""
        return self.pane_value("alternate_on") == "1"

    def pane_stty(self):
        """The mode of the pane's terminal now (as stty_after_exit gives it)."""
        r = subprocess.run(["stty", "-a", "-F", self.pane_value("pane_tty")],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        return parse_stty(r.stdout.decode())


def parse_stty(raw):
    """stty -a output as a dict of flags, plus "raw_text"."""
    flags = {"raw_text": raw}
    for word in raw.replace(";", " ").split():
        if re.fullmatch(r"-?[a-z0-9]+", word):
            if word.startswith("-"):
                flags[word[1:]] = False
            else:
                flags[word] = True
    return flags


def stty_sane(flags):
    """True for a terminal in its normal (cooked, echoing) mode."""
    return all(flags.get(k) for k in ("icanon", "echo", "isig", "opost", "icrnl"))


class Style:
    """Attributes of one captured cell."""

    def __init__(self):
        self.fg = None     # 0-15 in ANSI order (None: default)
        self.bg = None     # 0-15 in ANSI order (None: default)
        self.bold = False
        self.blink = False
        self.reverse = False

    def copy(self):
        s = Style()
        s.fg, s.bg, s.bold, s.blink, s.reverse = self.fg, self.bg, self.bold, self.blink, self.reverse
        return s

    def __eq__(self, other):
        return vars(self) == vars(other)

    def __repr__(self):
        return "Style(%r)" % vars(self)

    def pc_attr(self):
        """The PC attribute byte this style shows (default colours: light grey
        on black; bold brightens a normal foreground)."""
        def pc(ansi):  # ANSI order red-green-blue -> PC order blue-green-red
            low = ansi & 7
            return ((low & 1) << 2) | (low & 2) | ((low & 4) >> 2) | (ansi & 8)
        fg = 7 if self.fg is None else pc(self.fg)
        bg = 0 if self.bg is None else pc(self.bg) & 7
        if self.bold:
            fg |= 8
        if self.reverse:
            fg, bg = bg, fg & 7
        return (0x80 if self.blink else 0) | (bg << 4) | fg


def _apply_sgr(style, params):
    i = 0
    while i < len(params):
        p = params[i]
        if p == 0:
            style.__init__()
        elif p == 1:
            style.bold = True
        elif p == 22:
            style.bold = False
        elif p == 5:
            style.blink = True
        elif p == 25:
            style.blink = False
        elif p == 7:
            style.reverse = True
        elif p == 27:
            style.reverse = False
        elif 30 <= p <= 37:
            style.fg = p - 30
        elif 90 <= p <= 97:
            style.fg = p - 90 + 8
        elif p == 39:
            style.fg = None
        elif 40 <= p <= 47:
            style.bg = p - 40
        elif 100 <= p <= 107:
            style.bg = p - 100 + 8
        elif p == 49:
            style.bg = None
        elif p in (38, 48) and i + 2 < len(params) and params[i + 1] == 5:
            n = params[i + 2]
            if n < 16:
                if p == 38:
                    style.fg = n
                else:
                    style.bg = n
            i += 2
        i += 1


def parse_sgr_screen(captured):
    """Rows of (character, Style) from capture-pane -e output."""
    rows = []
    style = Style()
    for line in captured.split("\n")[:ROWS]:
        cells = []
        i = 0
        while i < len(line):
            if line[i] == "\x1b":
                m = re.match(r"\x1b\[([0-9;:]*)m", line[i:])
                if m:
                    text = m.group(1).replace(":", ";")
                    params = [int(x) if x else 0 for x in text.split(";")] if text else [0]
                    _apply_sgr(style, params)
                    i += m.end()
                    continue
                m = re.match(r"\x1b[\[\]][^a-zA-Z\x07]*[a-zA-Z\x07]?", line[i:])
                i += m.end() if m else 1
                continue
            cells.append((line[i], style.copy()))
            i += 1
        rows.append(cells)
    while len(rows) < ROWS:
        rows.append([])
    return rows


def run(argv, cwd, stdin=b"", timeout=30, env=None):
    """Runs a program without a terminal; returns (code, stdout, stderr) as
    bytes. The locale is UTF-8 unless env says otherwise (it picks the
    character set of the output)."""
    env = dict(os.environ, LC_ALL="C.UTF-8") if env is None else env
    r = subprocess.run(argv, cwd=cwd, input=stdin, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, timeout=timeout, env=env)
    return r.returncode, r.stdout, r.stderr


# -- files and checks shared by the tests of the command-line programs --------

# A leak checker cannot work under a tracer: sanitizer builds run without it there.
UNDER_STRACE = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")


def put(d, name, data):
    """Writes a file of the game directory (text is written as CP437)."""
    with open(os.path.join(d, name), "wb") as f:
        f.write(data.encode("cp437") if isinstance(data, str) else data)


def get(d, name):
    """The bytes of a file of the game directory; None when it is no file."""
    p = os.path.join(d, name)
    if not os.path.isfile(p):
        return None
    with open(p, "rb") as f:
        return f.read()


def check(cond, what, screen=None):
    """Fails with `what` (and the screen, when given) unless cond holds."""
    if not cond:
        raise AssertionError(what + ("" if screen is None else "\nscreen:\n" + screen))


# -- GAME.DAT ---------------------------------------------------------------------

# One record of 2222 bytes. The fields V2CFG edits, by name, as the game
# record declares them (shell/gamerecord.h asserts each offset); every other
# byte is the game's own. editor_path is a length byte and 60 characters.
GAME_SIZE = 2222
GAME_FIELDS = {
    "inactive_days": (8, "<i"),
    "editor_path": (162, 60),
    "poll_ms": (223, "<i"),
    "extra_setting": (227, "<i"),
    "buffer_keys": (231, "<B"),
}


def game_field_span(name):
    """(first, end) of the bytes of a field of GAME.DAT."""
    at, kind = GAME_FIELDS[name]
    return at, at + (1 + kind if isinstance(kind, int) else struct.calcsize(kind))


def game_field(data, name):
    """A field of GAME.DAT's bytes: a number, or the bytes of a string."""
    at, kind = GAME_FIELDS[name]
    if isinstance(kind, int):
        return bytes(data[at + 1:at + 1 + data[at]])
    return struct.unpack_from(kind, data, at)[0]


def set_game_field(buf, name, value):
    """Sets a field in a bytearray of GAME.DAT (a string as bytes or text)."""
    at, kind = GAME_FIELDS[name]
    if isinstance(kind, int):
        value = value.encode("cp437") if isinstance(value, str) else value
        assert len(value) <= kind, "%s holds %d characters" % (name, kind)
        buf[at] = len(value)
        buf[at + 1:at + 1 + len(value)] = value
    else:
        struct.pack_into(kind, buf, at, value)


def expect_eq(got, want, what=""):
    if got != want:
        g, w = repr(got), repr(want)
        if len(g) > 2000 or len(w) > 2000:  # file contents: say where they part
            i = next((k for k in range(min(len(g), len(w))) if g[k] != w[k]), min(len(g), len(w)))
            g, w = "...%s..." % g[max(0, i - 60):i + 60], "...%s..." % w[max(0, i - 60):i + 60]
        raise AssertionError("%s\n--- got:\n%s\n--- want:\n%s" % (what, g, w))

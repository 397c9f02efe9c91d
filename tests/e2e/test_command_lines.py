"""The command lines of V2CFG, MODINST and CLEARON: --help, --version and
usage errors touch nothing; V2CFG finds its game directory from GAMEDIR, from
the path it was started by (a link not followed) when that directory holds
GAME.DAT, or else from the current directory; closed, full or broken standard descriptors never put
text into a data file or stop a save; cmake --install and the man pages; a
build without GoogleTest.

    python3 test_command_lines.py BUILD/bin
"""

import os
import re
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from vale_e2e import (  # noqa: E402
    GAME_SIZE, Session, bin_dir_from_argv, check, expect_eq, game_field, game_field_span, get, make_game, run,
    temp_dir, unittest_main)

BIN = bin_dir_from_argv()
PROGRAMS = ["V2CFG", "MODINST", "CLEARON"]
PLAYER = 1193


def prog(name):
    return os.path.join(BIN, name)


def snapshot(root):
    """Every entry under root: relative path -> bytes, "dir" or "link:TARGET"."""
    out = {}
    for here, dirs, files in os.walk(root):
        for name in dirs + files:
            p = os.path.join(here, name)
            rel = os.path.relpath(p, root)
            if os.path.islink(p):
                out[rel] = "link:" + os.readlink(p)
            elif os.path.isdir(p):
                out[rel] = "dir"
            else:
                with open(p, "rb") as f:
                    out[rel] = f.read()
    return out


def diff(before, after):
    """The names whose entries differ between two snapshots."""
    return sorted(k for k in set(before) | set(after) if before.get(k) != after.get(k))


def outside_of(root, sub):
    """The snapshot of root without its subdirectory sub."""
    return {k: v for k, v in snapshot(root).items()
            if k != sub and not k.startswith(sub + os.sep)}


def shell(command, cwd, *args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL):
    """Runs `command` (sh syntax, the program as "$0") without a terminal."""
    r = subprocess.run(["sh", "-c", command] + list(args), cwd=cwd, stdin=subprocess.DEVNULL,
                       stdout=stdout, stderr=stderr, timeout=60)
    assert r.returncode >= 0, "%s: killed by signal %d" % (command, -r.returncode)
    return r.returncode


# -- help, version, usage errors ----------------------------------------------

class HelpVersionAndUsageErrors(unittest.TestCase):
    def test_help_and_version_touch_nothing(self):
        # Each program in a game directory of its own, as a copy beside the game
        # files: V2CFG used to start and create GAME.DAT there, MODINST to look
        # for "--help.rud", CLEARON to run the whole reset.
        with temp_dir() as d:
            make_game(d, BIN)
            for name in PROGRAMS:
                shutil.copy(prog(name), os.path.join(d, name))
            before = snapshot(d)
            for name in PROGRAMS:
                for option in ["--help", "-h"]:
                    code, out, err = run(["./" + name, option], cwd=d)
                    expect_eq((code, err), (0, b""), "%s %s" % (name, option))
                    check(out.startswith(b"Usage: " + name.encode()), "%s %s: %r" % (name, option, out))
                    check(b"--cp437" in out, "%s %s names --cp437" % (name, option))
                code, out, err = run(["./" + name, "--version"], cwd=d)
                expect_eq((code, out, err), (0, name.encode() + b" 1.00\n", b""), name + " --version")
            expect_eq(diff(before, snapshot(d)), [], "files changed by --help or --version")

    def test_usage_errors_touch_nothing(self):
        cases = [
            ["CLEARON", "x"],              # CLEARON takes no argument
            ["CLEARON", "TRADER.DAT"],
            ["CLEARON", "--bogus"],
            ["CLEARON", "--", "--help"],
            ["MODINST", "--bogus", "TOWER"],
            ["V2CFG", "--bogus"],
            ["V2CFG", ".", "."],
        ]
        with temp_dir() as d:
            make_game(d, BIN)
            before = snapshot(d)
            for argv in cases:
                code, out, err = run([prog(argv[0])] + argv[1:], cwd=d)
                what = " ".join(argv)
                expect_eq((code, out), (2, b""), what)
                lines = err.decode().split("\n")
                check(lines[0].startswith(argv[0] + ": ") and lines[1].startswith("Usage: " + argv[0]),
                      "%s: %r" % (what, err))
            expect_eq(diff(before, snapshot(d)), [], "files changed by a usage error")

    def test_clearon_help_keeps_the_player_file(self):
        with temp_dir() as d:
            make_game(d, BIN)
            trader = get(d, "TRADER.DAT")
            check(any(trader[r * PLAYER + 118] for r in range(len(trader) // PLAYER)),
                  "the sample game has a player on now")
            code, out, err = run([prog("CLEARON"), "--help"], cwd=d)
            expect_eq(code, 0, "exit code")
            expect_eq(get(d, "TRADER.DAT"), trader, "TRADER.DAT")
            check(os.path.exists(os.path.join(d, "UPDATE.TMP")), "UPDATE.TMP stays")

    def test_game_directory_that_is_no_directory(self):
        with temp_dir() as d:
            open(os.path.join(d, "plain"), "w").close()
            for arg, message in [("missing", "V2CFG: missing: no such directory\n"),
                                 ("plain", "V2CFG: plain is not a directory\n"),
                                 ("plain/sub", "V2CFG: plain/sub: no such directory\n")]:
                before = snapshot(d)
                code, out, err = run([prog("V2CFG"), arg], cwd=d)
                expect_eq((code, out, err.decode()), (1, b"", message), arg)
                expect_eq(diff(before, snapshot(d)), [], "files changed for " + arg)

    def test_cp437_option_of_the_stream_programs(self):
        # The name MODINST cannot find is echoed through the writer, so its CP437
        # byte 0xB1 (a shade) shows which character set the stream speaks.
        name = b"NO\xb1SUCH"
        utf8 = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        utf8.pop("VALE_CHARSET", None)
        with temp_dir() as d:
            for args, shown in [([], "NO\u2592SUCH".encode()), (["--cp437"], name)]:
                code, out, _ = run([prog("MODINST").encode()] + [a.encode() for a in args] + [name],
                                   cwd=d, env=utf8)
                expect_eq(code, 1, "MODINST %s: exit code" % args)
                check(b"Cannot find " + shown + b".rud." in out, "MODINST %s: %r" % (args, out))
            code, out, _ = run([prog("CLEARON"), "--cp437"], cwd=d, env=utf8)
            expect_eq((code, b"No trader.dat file, aborting." in out), (0, True), "CLEARON --cp437")
            expect_eq(os.listdir(d), [], "files made")


# -- where V2CFG finds the game ------------------------------------------------

def edit_poll_time(s, value):
    """In the main menu: sets game option B, then quits with Q (saving)."""
    s.wait_for("VALE II: CONFIGURE 100")
    s.send_text("G")
    s.wait_for("VALE II OPTION EDITOR")
    s.send_text("B%d" % value)
    s.send_keys("Enter")
    s.wait_for("(B) Milliseconds between each poll: %d" % value, row=6)
    s.send_text("Q")
    s.wait_for("VALE II: CONFIGURE 100")
    s.send_text("Q")
    code = s.wait_exit()
    check(code == 0, "exit code %d" % code, s.text())


def poll_time(d):
    return game_field(get(d, "GAME.DAT"), "poll_ms")


def create_and_quit(s):
    """First start in an empty game directory: the two creation messages,
    then Q."""
    s.wait_for("** CREATING THE GAME.DAT FILE **")
    s.wait_for("[MORE]")
    s.send_text(" ")
    s.wait_for("Creating ITEMS.DAT file from scratch.")
    s.send_text(" ")
    s.wait_for("VALE II: CONFIGURE 100")
    s.send_text("Q")
    code = s.wait_exit()
    check(code == 0, "exit code %d" % code, s.text())


class WhereV2CFGFindsTheGame(unittest.TestCase):
    def test_game_directory_argument(self):
        bin_before = sorted(os.listdir(BIN))
        with temp_dir() as root:
            game = make_game(os.path.join(root, "game"), BIN)
            elsewhere = os.path.join(root, "elsewhere")
            os.mkdir(elsewhere)
            for arg, value in [(game, 250), ("../game", 300), ("../game/", 350)]:
                before = snapshot(game)
                with Session([prog("V2CFG"), arg], cwd=elsewhere) as s:
                    edit_poll_time(s, value)
                expect_eq(poll_time(game), value, "option B saved in GAMEDIR " + arg)
                expect_eq(diff(before, snapshot(game)), ["GAME.DAT"], "files changed for " + arg)
                expect_eq(os.listdir(elsewhere), [], "files in the current directory")
        expect_eq(sorted(os.listdir(BIN)), bin_before, "files beside the binary")

    def test_symlinked_program_works_on_its_directory(self):
        bin_before = sorted(os.listdir(BIN))
        with temp_dir() as root:
            game = make_game(os.path.join(root, "game"), BIN)
            elsewhere = os.path.join(root, "elsewhere")
            os.mkdir(elsewhere)
            os.symlink(prog("V2CFG"), os.path.join(game, "V2CFG"))
            # Started as ../game/V2CFG from elsewhere: edits the game in game/.
            with Session(["../game/V2CFG"], cwd=elsewhere) as s:
                edit_poll_time(s, 420)
            expect_eq(poll_time(game), 420, "option B saved beside the link")
            expect_eq(os.listdir(elsewhere), [], "files in the current directory")
            # Started as ./V2CFG inside it: edits that game.
            with Session(["./V2CFG"], cwd=game) as s:
                edit_poll_time(s, 430)
            expect_eq(poll_time(game), 430, "option B saved beside the link")
        expect_eq(sorted(os.listdir(BIN)), bin_before, "files beside the binary")

    def test_started_by_the_path_of_a_folder_without_a_game_works_on_the_current_directory(self):
        # /usr/local/bin/V2CFG, or ../build/bin/V2CFG from inside a game: the
        # program's folder holds no GAME.DAT, so the current directory is the
        # game, and a first run names the directory it settled on.
        bin_before = sorted(os.listdir(BIN))
        with temp_dir() as root:
            game = make_game(os.path.join(root, "game"), BIN)
            with Session([os.path.relpath(prog("V2CFG"), game)], cwd=game) as s:
                edit_poll_time(s, 440)
            expect_eq(poll_time(game), 440, "option B saved in the current directory")
            fresh = os.path.join(root, "fresh")
            os.mkdir(fresh)
            with Session([prog("V2CFG")], cwd=fresh) as s:
                s.wait_for("** CREATING THE GAME.DAT FILE **")
                s.wait_for("in " + os.path.realpath(fresh), row=4)
                s.wait_for("[MORE]")
                s.send_text(" ")
                s.wait_for("Creating ITEMS.DAT file from scratch.")
                s.send_text(" ")
                s.wait_for("VALE II: CONFIGURE 100")
                s.send_text("Q")
                expect_eq(s.wait_exit(), 0)
            expect_eq(sorted(os.listdir(fresh)), ["GAME.DAT", "ITEMS.DAT"], "files in the current directory")
        expect_eq(sorted(os.listdir(BIN)), bin_before, "files beside the binary")

    def test_found_through_path_works_on_the_current_directory(self):
        bin_before = sorted(os.listdir(BIN))
        with temp_dir() as root:
            game = make_game(os.path.join(root, "game"), BIN)
            path = BIN + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin")
            with Session(["V2CFG"], cwd=game, env={"PATH": path}) as s:
                edit_poll_time(s, 510)
            expect_eq(poll_time(game), 510, "option B saved in the current directory")
        expect_eq(sorted(os.listdir(BIN)), bin_before, "files beside the binary")


# -- standard descriptors --------------------------------------------------------

def cleared(data):
    out = bytearray(data[:len(data) // PLAYER * PLAYER])
    for base in range(0, len(out), PLAYER):
        out[base + 118] = out[base + 119] = out[base + 122] = out[base + 123] = 0
    return bytes(out)


# Redirections of the stream programs' descriptors: closed, a full device,
# a pipe without a reader (sh's "exec" keeps the shell's own output out).
REDIRECTIONS = [">&-", "2>&-", "<&- >&- 2>&-", ">&- 2>&-", ">/dev/full", ">/dev/full 2>/dev/full"]


def broken_pipe_run(argv, cwd):
    """Runs argv with standard output and error on a pipe whose reader is gone."""
    r, w = os.pipe()
    os.close(r)
    try:
        p = subprocess.run(argv, cwd=cwd, stdin=subprocess.DEVNULL, stdout=w, stderr=w, timeout=60)
    finally:
        os.close(w)
    assert p.returncode >= 0, "%s: killed by signal %d" % (argv, -p.returncode)
    return p.returncode


class StandardDescriptors(unittest.TestCase):
    def test_stream_programs_with_closed_full_or_broken_output(self):
        with temp_dir() as root:
            template = make_game(os.path.join(root, "template"), BIN)
            # What a run with ordinary descriptors leaves: the reference.
            reference = {}
            for name, args in [("CLEARON", []), ("MODINST", ["TOWER"])]:
                d = os.path.join(root, "ref-" + name)
                shutil.copytree(template, d)
                code, _, _ = run([prog(name)] + args, cwd=d)
                expect_eq(code, 0, name + " reference run")
                reference[name] = snapshot(d)
                shutil.rmtree(d)
            trader = get(template, "TRADER.DAT")
            expect_eq(reference["CLEARON"]["TRADER.DAT"], cleared(trader), "reference TRADER.DAT")
            check("TOWER.sav" in reference["MODINST"], "reference install made TOWER.sav")

            runs = [(name, args, redirect) for name, args in [("CLEARON", []), ("MODINST", ["TOWER"])]
                    for redirect in REDIRECTIONS + ["broken pipe"]]
            for name, args, redirect in runs:
                d = os.path.join(root, "game")
                shutil.copytree(template, d)
                outside = outside_of(root, "game")
                argv = [prog(name)] + args
                if redirect == "broken pipe":
                    code = broken_pipe_run(argv, d)
                else:
                    code = shell('exec "$0" "$@" ' + redirect, d, *argv)
                what = "%s %s" % (" ".join([name] + args), redirect)
                expect_eq(code, 0, what + ": exit code")
                expect_eq(diff(reference[name], snapshot(d)), [], what + ": files that differ")
                expect_eq(diff(outside, outside_of(root, "game")), [],
                          what + ": changed outside the game directory")
                shutil.rmtree(d)

    def test_v2cfg_with_closed_descriptors(self):
        with temp_dir() as root:
            game = make_game(os.path.join(root, "game"), BIN)
            original = get(game, "GAME.DAT")
            program = prog("V2CFG")
            # Without a terminal on 0 or 1 it refuses, and creates nothing.
            for redirect in ["<&-", ">&-", "<&- >&- 2>&-"]:
                before = snapshot(root)
                code = shell('exec "$0" ' + redirect, game, program)
                expect_eq(code, 1, redirect + ": exit code")
                expect_eq(diff(before, snapshot(root)), [], redirect + ": files changed")
            # With standard error closed it runs; its reports never reach GAME.DAT.
            before = snapshot(root)
            with Session(["sh", "-c", 'exec "$0" "$1" 2>&-', program, game], cwd=game) as s:
                edit_poll_time(s, 640)
            saved = get(game, "GAME.DAT")
            expect_eq(len(saved), GAME_SIZE, "GAME.DAT size")
            b, e = game_field_span("poll_ms")
            expect_eq(saved[:b] + saved[e:], original[:b] + original[e:], "GAME.DAT apart from B")
            expect_eq(poll_time(game), 640, "option B")
            expect_eq(diff(before, snapshot(root)), [os.path.join("game", "GAME.DAT")], "files changed")


# -- install ---------------------------------------------------------------------

class Install(unittest.TestCase):
    def test_install_puts_programs_and_man_pages_in_place(self):
        build = os.path.dirname(BIN)
        with temp_dir() as prefix:
            r = subprocess.run(["cmake", "--install", build, "--prefix", prefix],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            check(r.returncode == 0, "cmake --install: %s" % r.stdout.decode())
            for name in PROGRAMS:
                exe = os.path.join(prefix, "bin", name)
                check(os.access(exe, os.X_OK), exe + " installed")
                code, out, _ = run([exe, "--version"], cwd=prefix)
                expect_eq((code, out), (0, name.encode() + b" 1.00\n"), "installed " + name)
                page = os.path.join(prefix, "share", "man", "man1", name + ".1")
                check(os.path.isfile(page), page + " installed")
                # The page is valid man(7) roff: groff renders it without a warning.
                g = subprocess.run(["groff", "-man", "-Tutf8", "-ww", page],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                expect_eq(g.stderr.decode(), "", name + ".1: groff warnings")
                text = re.sub(".\b", "", g.stdout.decode())  # overstruck bold
                check("NAME" in text and "SYNOPSIS" in text and "--help" in text.replace("\u2010", "-"),
                      name + ".1 sections: " + text[:400])
            # Installed once, V2CFG runs on a game named on its command line.
            with temp_dir() as game:
                with Session([os.path.join(prefix, "bin", "V2CFG"), game], cwd=prefix) as s:
                    create_and_quit(s)
                expect_eq(sorted(os.listdir(game)), ["GAME.DAT", "ITEMS.DAT"], "game created in GAMEDIR")

    def test_debian_package_installs_the_programs_and_their_pages(self):
        # cpack -G DEB from the build tree (here into a scratch directory), then
        # the package unpacked into a scratch root: the programs run from there.
        build = os.path.dirname(BIN)
        with temp_dir() as scratch:
            out = os.path.join(scratch, "out")
            r = subprocess.run(["cpack", "-G", "DEB", "--config", os.path.join(build, "CPackConfig.cmake"),
                                "-B", out], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            check(r.returncode == 0, "cpack: %s" % r.stdout.decode())
            debs = [f for f in os.listdir(out) if f.endswith(".deb")]
            expect_eq(len(debs), 1, "one package: %r" % debs)
            deb = os.path.join(out, debs[0])
            info = subprocess.run(["dpkg-deb", "-f", deb, "Package", "Version", "Depends"],
                                  stdout=subprocess.PIPE, check=True).stdout.decode()
            check("Package: vale2-tools" in info and "Version: 1.00" in info, info)
            check(re.search(r"(?m)^Depends: .*libc6 \(>= [0-9.]+\)", info), "libc6 declared: " + info)
            files = subprocess.run(["dpkg-deb", "-c", deb], stdout=subprocess.PIPE, check=True).stdout.decode()
            root = os.path.join(scratch, "root")
            subprocess.run(["dpkg", "-x", deb, root], check=True)
            for name in PROGRAMS:
                check("./usr/bin/%s\n" % name in files and "./usr/share/man/man1/%s.1" % name in files,
                      name + " and its page in the package:\n" + files)
                code, out_text, _ = run([os.path.join(root, "usr", "bin", name), "--version"], cwd=scratch)
                expect_eq((code, out_text), (0, name.encode() + b" 1.00\n"), "unpacked " + name)
                check(os.path.isfile(os.path.join(root, "usr", "share", "man", "man1", name + ".1")), name + ".1")

    def test_configures_without_googletest(self):
        # A machine without GoogleTest still builds the programs: the tests are
        # left out with a one-line notice.
        source = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
        with temp_dir() as build:
            r = subprocess.run(["cmake", "-S", source, "-B", build,
                                "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON"],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
            check(r.returncode == 0, "configure: %s" % r.stderr.decode())
            notices = [line for line in r.stderr.decode().splitlines() if "GoogleTest" in line]
            expect_eq(notices, ["GoogleTest not found (Debian: libgtest-dev): the tests are left out"],
                      "notice")
            check(not os.path.exists(os.path.join(build, "tests")), "tests left out")
            check(os.path.isfile(os.path.join(build, "shell", "Makefile")), "programs configured")


if __name__ == "__main__":
    unittest_main()

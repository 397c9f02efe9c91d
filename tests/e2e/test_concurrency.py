"""Our programs against each other: random pairs of CLEARON, MODINST
installs and uninstalls of two modules, and a node that writes players
under the lock protocol, started at the same moment, round after round.
After every round each file is checked against what the runs reported.

    python3 test_concurrency.py BUILD/bin

VALE_CONCURRENCY_ROUNDS (default 40) and VALE_CONCURRENCY_SECONDS (default
30) bound the run; VALE_PROGRAMS_DIR runs the MODINST and CLEARON of
another build (the tools stay those of BUILD/bin). A round that finds a
fault counts it, starts the directory afresh and goes on, so that one run
tells how often each fault occurs.
"""

import os
import random
import struct
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from vale_e2e import UNDER_STRACE, bin_dir_from_argv, get, put, temp_dir, unittest_main  # noqa: E402

BIN = bin_dir_from_argv()
PROGRAMS = os.path.abspath(os.environ.get("VALE_PROGRAMS_DIR", BIN))
MODINST = os.path.join(PROGRAMS, "MODINST")
CLEARON = os.path.join(PROGRAMS, "CLEARON")
NODEWRITE = os.path.join(BIN, "tools", "nodewrite")
ROUNDS = int(os.environ.get("VALE_CONCURRENCY_ROUNDS", "40"))
SECONDS = float(os.environ.get("VALE_CONCURRENCY_SECONDS", "30"))

SCREEN = 11451
PLAYER = 1193
PLAYERS = 40
MARKS = (118, 119, 122, 123)   # onNow, battling, busy (16 bits)
NODE_BYTE = 40                 # a byte of the player's record no program of ours changes
BASE_SCREENS = 40              # MAP.DAT records 1..40 on blocks 1..40
LINES = 12                     # screen lines of each module


def pstring(text, size):
    data = text.encode("cp437")[:size]
    return bytes([len(data)]) + data + bytes(size - len(data))


def screen(name):
    rnd = random.Random(name)
    return pstring(name, 30) + bytes(rnd.randrange(256) for _ in range(SCREEN - 31))


def world(blocks):
    block_map = [0] * 1600
    for b, r in blocks.items():
        block_map[b - 1] = r
    return (pstring("VALE II:  Far Reach, by Ewan K. Tolkmann", 60) + struct.pack("<1600h", *block_map) +
            bytes((i * 7) & 255 for i in range(974)) + bytes(1600) + bytes((i * 3 + 1) & 255 for i in range(396)))


def block_of(w, b):
    return struct.unpack_from("<h", w, 61 + (b - 1) * 2)[0]


BASE = [screen("Map %d" % i) for i in range(1, BASE_SCREENS + 1)]


class Module:
    """Half of its lines replace screens of the world, half add screens."""

    def __init__(self, name, replaced, added):
        self.name = name
        self.blocks = list(replaced) + list(added)
        self.replaced = list(replaced)
        self.screens = [screen("%s %d" % (name, i + 1)) for i in range(len(self.blocks))]

    def write(self, d):
        put(d, self.name + ".dat", b"".join(self.screens))
        lines = ["IGMNAME: Module %s" % self.name]
        lines += ["REPLACESCREEN: %d %d SHOW" % (b, i + 1) for i, b in enumerate(self.blocks)]
        put(d, self.name + ".rud", "\r\n".join(lines) + "\r\n")


MODULES = {
    "A": Module("A", range(1, LINES // 2 + 1), range(101, 101 + LINES // 2)),
    "B": Module("B", range(21, 21 + LINES // 2), range(201, 201 + LINES // 2)),
}
OTHER_LINE = b"  `0Other\r\n"


def players():
    rnd = random.Random(7)
    data = bytearray(rnd.randrange(256) for _ in range(PLAYERS * PLAYER))
    for p in range(PLAYERS):
        for m in MARKS:
            data[p * PLAYER + m] = 1
        data[p * PLAYER + NODE_BYTE] = 0
    return bytes(data)


class Game:
    """The game directory and what the runs so far say it must hold."""

    def __init__(self, d):
        self.d = d
        for n in os.listdir(d):
            os.remove(os.path.join(d, n))
        put(d, "MAP.DAT", b"".join(BASE))
        put(d, "WORLD.DAT", world({b: b for b in range(1, BASE_SCREENS + 1)}))
        put(d, "TRADER.DAT", players())
        put(d, "3rdparty.dat", OTHER_LINE)
        for m in MODULES.values():
            m.write(d)
        self.installed = {name: False for name in MODULES}
        self.cleared = False
        self.node = [0] * PLAYERS
        self.reports = {}

    def faults(self):
        """What the files say against what the runs reported."""
        found = []
        t = get(self.d, "TRADER.DAT")
        if t is None or len(t) != PLAYERS * PLAYER:
            found.append("TRADER.DAT holds %s bytes, not %d players" % (None if t is None else len(t), PLAYERS))
        else:
            for p in range(PLAYERS):
                if t[p * PLAYER + NODE_BYTE] != self.node[p]:
                    found.append("player %d lost the node's write" % (p + 1))
                if self.cleared and any(t[p * PLAYER + m] for m in MARKS):
                    found.append("player %d still marked on after CLEARON" % (p + 1))
        w, mp = get(self.d, "WORLD.DAT"), get(self.d, "MAP.DAT")
        if w is None or mp is None or len(mp) % SCREEN:
            found.append("WORLD.DAT or MAP.DAT lost or cut")
            return found
        recs = [mp[i:i + SCREEN] for i in range(0, len(mp), SCREEN)]

        def shows(b):
            r = block_of(w, b)
            return recs[r - 1] if 1 <= r <= len(recs) else None

        for name, m in MODULES.items():
            for i, b in enumerate(m.blocks):
                s = shows(b)
                if self.installed[name] and s != m.screens[i]:
                    found.append("module %s installed, block %d lost its screen" % (name, b))
                elif not self.installed[name] and b in m.replaced and s != BASE[b - 1]:
                    found.append("module %s removed, block %d not restored" % (name, b))
                elif not self.installed[name] and b not in m.replaced and s not in (None, m.screens[i]):
                    found.append("module %s removed, block %d shows another screen" % (name, b))
            if os.path.exists(os.path.join(self.d, name + ".sav")) != self.installed[name]:
                found.append("module %s: backup file disagrees with the runs" % name)
        for b in range(1, BASE_SCREENS + 1):
            if all(b not in m.blocks for m in MODULES.values()) and shows(b) != BASE[b - 1]:
                found.append("block %d, no module's, changed" % b)
        listed = sorted((get(self.d, "3rdparty.dat") or b"").split(b"\r\n"))
        want = sorted([OTHER_LINE[:-2]] + [("  `0Module %s" % n).encode() for n in MODULES if self.installed[n]] + [b""])
        if listed != want:
            found.append("3rdparty.dat lists %r" % listed)
        known = {"TRADER.DAT", "WORLD.DAT", "MAP.DAT", "3rdparty.dat"}
        for n in MODULES:
            known |= {n + ".rud", n + ".dat", n + ".sav"}
        left = sorted(set(os.listdir(self.d)) - known)
        if left:
            found.append("files left behind: %s" % " ".join(left))
        return found


def start(game, action, round_no):
    if action == "CLEARON":
        argv = [CLEARON]
    elif action == "node":
        p = round_no % PLAYERS
        value = (round_no * 7 + 3) % 255 + 1
        argv = [NODEWRITE, "TRADER.DAT", str(p * PLAYER + NODE_BYTE), "%02x" % value]
        return subprocess.Popen(argv, cwd=game.d, stdout=subprocess.PIPE, stderr=subprocess.PIPE), (p, value)
    else:
        argv = [MODINST, action]
    return subprocess.Popen(argv, cwd=game.d, stdout=subprocess.PIPE, stderr=subprocess.PIPE), None


def finish(game, action, proc, extra, faults):
    out, err = proc.communicate(timeout=60)
    out = out.decode("utf-8", "replace")
    if proc.returncode != 0:
        faults.append("%s failed, exit %d: %s" % (action, proc.returncode,
                                                   err.decode("utf-8", "replace").strip().replace("\n", " / ")))
        return
    if action == "CLEARON":
        if "Done!" not in out:
            faults.append("CLEARON exit 0 without Done!")
        game.cleared = True
    elif action == "node":
        game.node[extra[0]] = extra[1]
    elif "has been installed." in out:
        game.reports.setdefault(action, []).append(True)
    elif "removed" in out:
        game.reports.setdefault(action, []).append(False)
    else:
        faults.append("MODINST %s: neither installed nor removed" % action)


def settle(game, faults):
    """Runs of one module in one round alternate, in whatever order they
    got to it: the reports must say so, and the last one holds."""
    for name, said in game.reports.items():
        was = game.installed[name]
        installs = sum(said)
        want = (len(said) + (0 if was else 1)) // 2
        if installs != want:
            faults.append("MODINST %s: %d runs reported %d installs" % (name, len(said), installs))
        game.installed[name] = was ^ (len(said) % 2 == 1)
    game.reports = {}


class UpdatersTakeTurns(unittest.TestCase):
    def test_random_pairs(self):
        actions = ["CLEARON", "A", "B", "node"]
        rnd = random.Random(int(os.environ.get("VALE_CONCURRENCY_SEED", "15")))
        counts = {}
        rounds = failed = 0
        deadline = time.time() + SECONDS
        with temp_dir() as d:
            game = Game(d)
            while rounds < ROUNDS and time.time() < deadline:
                rounds += 1
                pair = [rnd.choice(actions), rnd.choice(actions)]
                procs = [(a,) + start(game, a, rounds * 2 + i) for i, a in enumerate(pair)]
                faults = []
                for a, p, extra in procs:
                    finish(game, a, p, extra, faults)
                settle(game, faults)
                faults += game.faults()
                if faults:
                    failed += 1
                    for f in faults:
                        kind = f.split(",")[0].split(":")[0]
                        counts[kind] = counts.get(kind, 0) + 1
                    print("  round %d (%s + %s): %s" % (rounds, pair[0], pair[1], "; ".join(faults[:4])))
                    game = Game(d)
        print("  %d rounds, %d with a fault" % (rounds, failed))
        for k, v in sorted(counts.items()):
            print("    %4d x %s" % (v, k))
        assert rounds >= min(ROUNDS, 10), "only %d rounds in the time given" % rounds
        assert failed == 0, "%d of %d rounds lost or misreported an update" % (failed, rounds)

    def test_second_updater_waits_saying_so(self):
        # Another program updating the world (the lock holder tool stands for a
        # MODINST or the world map editor): MODINST waits with one line, then
        # installs; a node's read of the world is never in its way.
        with temp_dir() as d:
            game = Game(d)
            holder = subprocess.Popen([os.path.join(BIN, "tools", "sharehold"), "WORLD.DAT", "update", "1.5"], cwd=d,
                                      stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
            assert holder.stdout.readline().strip() == b"HELD"
            node = subprocess.run([os.path.join(BIN, "tools", "sharehold"), "WORLD.DAT", "20", "0"], cwd=d,
                                  stdout=subprocess.PIPE, timeout=10)
            assert node.stdout.strip() == b"HELD", node.stdout
            began = time.time()
            p, _ = start(game, "A", 0)
            out, _ = p.communicate(timeout=30)
            holder.wait()
            waited = time.time() - began
            assert p.returncode == 0 and 0.3 < waited < 10, (p.returncode, waited)
            out = out.decode()
            assert out.count("  Waiting for WORLD.DAT, being updated by another program...\n") == 1, out
            assert "has been installed." in out, out


def slow_rename(argv):
    """argv under strace, every rename held up 300 ms at its start: the
    moment between a finished scratch file and its rename made long."""
    return ["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=rename,renameat,renameat2",
            "-e", "inject=rename,renameat,renameat2:delay_enter=300000"] + argv


class SecondRunDuringARename(unittest.TestCase):
    def test_second_run_while_the_first_renames(self):
        # The first run is slowed at its renames, the second starts while the
        # first is between its scratch file and its rename: it must wait, and
        # neither may take or truncate the other's scratch file.
        import shutil
        if not shutil.which("strace"):
            print("  (strace missing: test skipped)")
            return
        faults = []
        with temp_dir() as d:
            for first, second in (("CLEARON", "CLEARON"), ("A", "B")):
                game = Game(d)
                if first == "A":  # two uninstalls at once: both lines go from the list
                    for name in ("A", "B"):
                        p, extra = start(game, name, 0)
                        finish(game, name, p, extra, faults)
                        settle(game, faults)
                argv = [CLEARON] if first == "CLEARON" else [MODINST, first]
                p1 = subprocess.Popen(slow_rename(argv), cwd=d, env=UNDER_STRACE, stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE)
                time.sleep(0.25)
                p2, extra = start(game, second, 1)
                finish(game, first, p1, None, faults)
                finish(game, second, p2, extra, faults)
                settle(game, faults)
                faults += ["%s + %s: %s" % (first, second, f) for f in game.faults()]
        assert not faults, "; ".join(faults[:6])


if __name__ == "__main__":
    unittest_main()

"""The game's nodes under dosemu2 against our real programs: the dosemu2 node
model (dosemu_node.py) holds or tries files while sharehold, CLEARON,
MODINST and V2CFG run beside it, all on a private lock root
(VALE_DOSEMU2_ROOT). Verdicts between the model and sharehold follow the
matrix observed between two real dosemu2 instances, both ways.

    python3 test_dosemu2_nodes.py BUILD/bin
"""

import json
import os
import random
import shutil
import stat
import struct
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import dosemu_node  # noqa: E402
from dosemu_node import HoldProcess, lock_leftovers, taken_locks, try_op  # noqa: E402
from vale_e2e import Session, bin_dir_from_argv, expect_eq, get, put, temp_dir, unittest_main  # noqa: E402

BIN = bin_dir_from_argv()
V2CFG = os.path.join(BIN, "V2CFG")
MODINST = os.path.join(BIN, "MODINST")
CLEARON = os.path.join(BIN, "CLEARON")
MAKEGAME = os.path.join(BIN, "tools", "makegame")
SHAREHOLD = os.path.join(BIN, "tools", "sharehold")

PLAYER = 1193
OURS = ("20", "11", "02", "40", "41", "12", "create")
# The locks each of our modes holds while its file is open, as dosemu2 names them.
OUR_LOCKS = {
    "20": ["open", "noncompat", "R", "denyW"],
    "11": ["open", "noncompat", "W", "denyR", "denyW"],
    "02": ["open", "compat", "R", "W"],
    "40": ["open", "noncompat", "R"],
    "41": ["open", "noncompat", "W"],
    "12": ["open", "noncompat", "R", "W", "denyR", "denyW"],
    "create": ["open", "compat", "R", "W"],
}
WAIT_TRADER = "  Waiting for TRADER.DAT, held by another program...\n"
CONTENT = bytes(range(256)) * 4


def matrix():
    shared = os.path.join(HERE, "..", "..", "..", "shared", "dosemu2-share-matrix.json")
    path = shared if os.path.exists(shared) else os.path.join(HERE, "data", "dosemu2-share-matrix.json")
    with open(path) as f:
        return json.load(f)


def op_of(ours):
    """Our mode as the matrix names it."""
    return "C" if ours == "create" else "O" + ours


def lock_env(d):
    root = os.path.join(d, "locks")
    return root, dict(os.environ, LC_ALL="C.UTF-8", VALE_DOSEMU2_ROOT=root)


def players(n, seed):
    """n random player records, record 1 on now, battling and busy."""
    rnd = random.Random(seed)
    data = bytearray(rnd.randrange(256) for _ in range(n * PLAYER))
    data[118], data[119] = 1, 1
    struct.pack_into("<h", data, 122, 1)
    return bytes(data)


def cleared(data):
    out = bytearray(data)
    for base in range(0, len(out), PLAYER):
        out[base + 118] = out[base + 119] = out[base + 122] = out[base + 123] = 0
    return bytes(out)


def our_try(cwd, name, mode, env):
    """sharehold opening the file once: OK, or its error (ERR5)."""
    r = subprocess.run([SHAREHOLD, name, mode, "0"], cwd=cwd, env=env, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, timeout=30)
    out = r.stdout.decode().strip()
    return "OK" if out == "HELD" else out


class OurHold:
    """sharehold holding a file until released or killed."""

    def __init__(self, cwd, name, mode, env):
        self.p = subprocess.Popen([SHAREHOLD, name, mode], cwd=cwd, env=env, stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE)
        self.line = self.p.stdout.readline().decode().strip()

    def release(self):
        self.p.stdin.close()
        expect_eq(self.p.wait(timeout=10), 0, "sharehold's exit")
        self.p.stdout.close()

    def kill(self):
        self.p.kill()
        self.p.wait()
        self.p.stdin.close()
        self.p.stdout.close()


def check_members(root, pid):
    """Every lock directory under the root holds exactly one member of pid,
    LCK..<pid>_<6>, mode 0600: a link of the one member that the run keeps
    locked in its staging directory, LCK..<pid>.<6> in the root."""
    staging = [n for n in os.listdir(root) if n.startswith("LCK..%d." % pid)]
    assert len(staging) == 1, os.listdir(root)
    own = os.listdir(os.path.join(root, staging[0]))
    assert len(own) == 1, own
    inode = os.stat(os.path.join(root, staging[0], own[0])).st_ino
    for folder in ("dosemu2_ex", "dosemu2_sh"):
        if not os.path.isdir(os.path.join(root, folder)):
            continue
        for lock in os.listdir(os.path.join(root, folder)):
            members = os.listdir(os.path.join(root, folder, lock))
            prefix = "LCK..%d_" % pid
            assert len(members) == 1 and members[0] == own[0] and members[0].startswith(prefix) and \
                len(members[0]) == len(prefix) + 6, (lock, members)
            st = os.stat(os.path.join(root, folder, lock, members[0]))
            expect_eq(stat.S_IMODE(st.st_mode), 0o600, lock)
            expect_eq(st.st_ino, inode, lock)


class ShareMatrixWithANode(unittest.TestCase):
    def test_the_matrix_between_a_node_and_our_modes_both_ways(self):
        m = matrix()
        wrong = []
        with temp_dir() as d:
            root, env = lock_env(d)
            game = os.path.join(d, "game")
            os.mkdir(game)
            path = os.path.join(game, "SHARE.DAT")
            put(game, "SHARE.DAT", CONTENT)
            _, key, _ = dosemu_node.resolve(game, "SHARE.DAT")
            # the node holds, we try
            for first in m["first_ops"]:
                put(game, "SHARE.DAT", CONTENT)
                node = HoldProcess(game, "SHARE.DAT", first, env=env)
                expect_eq(node.verdict, "OK", first)
                for ours in OURS:
                    want = "OK" if m["rows"][first][op_of(ours)] == "OK" else "ERR5"
                    got = our_try(game, "SHARE.DAT", ours, env)
                    if got != want:
                        wrong.append("node %s, then our %s: %s, want %s" % (first, ours, got, want))
                    if ours == "create":
                        if got != "OK" and get(game, "SHARE.DAT") != CONTENT:
                            wrong.append("node %s: our refused create changed the file" % first)
                        put(game, "SHARE.DAT", CONTENT)
                node.release()
                if lock_leftovers(root):
                    wrong.append("after node %s: left in the root: %s" % (first, lock_leftovers(root)))
            # we hold, the node tries
            for ours in OURS:
                put(game, "SHARE.DAT", CONTENT)
                holder = OurHold(game, "SHARE.DAT", ours, env)
                expect_eq(holder.line, "HELD", ours)
                expect_eq(taken_locks(root, key), OUR_LOCKS[ours], "the locks of our %s" % ours)
                check_members(root, holder.p.pid)
                for second in m["first_ops"] + ["D", "R"]:
                    want = m["rows"][op_of(ours)][second]
                    got = try_op(game, "SHARE.DAT", second, env=env)
                    if got != want:
                        wrong.append("our %s, then node %s: %s, want %s" % (ours, second, got, want))
                    if not os.path.exists(path):
                        wrong.append("our %s, then node %s: the file is gone" % (ours, second))
                        put(game, "SHARE.DAT", CONTENT)
                holder.release()
                if lock_leftovers(root):
                    wrong.append("after our %s: left in the root: %s" % (ours, lock_leftovers(root)))
        assert not wrong, "\n".join(wrong)


def clearon(d, env, timeout=60):
    r = subprocess.run([CLEARON], cwd=d, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       timeout=timeout)
    return r.returncode, r.stdout.decode(), r.stderr.decode()


class ClearonBesideNodes(unittest.TestCase):
    def test_clearon_waits_for_a_node_writing_the_players(self):
        # A node that writes a player (at byte 40 of record 2) keeps CLEARON
        # waiting: refused at its open (read-write deny none), or admitted to read
        # beside a compatibility opener but never replacing the file while the
        # node has it open. When the node lets go, the run clears the players
        # with the node's write in them.
        for mode in ("O42", "O02", "O12"):
            with temp_dir() as d:
                root, env = lock_env(d)
                data = players(5, seed=1)
                put(d, "TRADER.DAT", data)
                put(d, "UPDATE.TMP", b"1234567")
                path = os.path.join(d, "TRADER.DAT")
                node = HoldProcess(d, "TRADER.DAT", mode, "--write-every", "40", "--write-at", str(PLAYER + 40),
                                   "--write-data", "2a", env=env)
                expect_eq(node.verdict, "OK", mode)
                time.sleep(0.2)
                written = bytearray(data)
                written[PLAYER + 40] = 0x2A
                inode = os.stat(path).st_ino
                p = subprocess.Popen([CLEARON], cwd=d, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                end = time.time() + 2.0
                while time.time() < end:
                    assert p.poll() is None, "%s: CLEARON ended while the node held the file" % mode
                    expect_eq(os.stat(path).st_ino, inode, "%s: TRADER.DAT replaced while held" % mode)
                    expect_eq(get(d, "TRADER.DAT"), bytes(written), mode)
                    time.sleep(0.05)
                rest = node.release()
                assert rest.startswith("WROTE ") and int(rest.split()[1]) > 10, rest
                out, err = p.communicate(timeout=30)
                out = out.decode()
                expect_eq(p.returncode, 0, "%s: %s" % (mode, err.decode()))
                assert WAIT_TRADER in out and out.endswith("Done!  I've also deleted the UPDATE.TMP file.\n\n"), out
                expect_eq(get(d, "TRADER.DAT"), cleared(bytes(written)), mode)
                expect_eq(sorted(os.listdir(d)), ["TRADER.DAT", "locks"], mode)

    def test_clearon_stops_on_a_node_that_keeps_the_players_past_the_retry(self):
        # Denying all, or open in compatibility mode (CLEARON reads, but its
        # replacement stays refused): after the access retry the run ends with
        # error 5 and every file as it was.
        for mode in ("O12", "O02"):
            with temp_dir() as d:
                root, env = lock_env(d)
                data = players(3, seed=2)
                put(d, "TRADER.DAT", data)
                put(d, "UPDATE.TMP", b"1234567")
                node = HoldProcess(d, "TRADER.DAT", mode, env=env)
                expect_eq(node.verdict, "OK", mode)
                start = time.time()
                code, out, err = clearon(d, env)
                waited = time.time() - start
                node.release()
                expect_eq((code, err), (5, "Runtime error 5\nCLEARON: TRADER.DAT is held by another program "
                                           "(DOS error 5, access denied)\n"), mode)
                assert WAIT_TRADER in out, out
                assert 9 <= waited < 20, waited
                expect_eq((get(d, "TRADER.DAT"), get(d, "UPDATE.TMP")), (data, b"1234567"), mode)
                expect_eq(sorted(os.listdir(d)), ["TRADER.DAT", "UPDATE.TMP", "locks"], mode)
                # The stop leaves no lock taken. What it leaves in the root is a
                # dead holder's members, which the next joiner collects.
                _, key, _ = dosemu_node.resolve(d, "TRADER.DAT")
                expect_eq(taken_locks(root, key), [], mode)
                expect_eq(try_op(d, "TRADER.DAT", "O02", env=env), "OK", mode)
                expect_eq(lock_leftovers(root), [], mode)

    def test_clearon_keeps_the_update_file_a_node_has_open(self):
        # The delete of UPDATE.TMP is refused while a node has it open (a
        # tolerated reader beside nobody, a reader denying none): the players are
        # cleared and the file stays as it was.
        for mode in ("O00", "O40"):
            with temp_dir() as d:
                root, env = lock_env(d)
                data = players(2, seed=6)
                put(d, "TRADER.DAT", data)
                put(d, "UPDATE.TMP", b"1234567")
                node = HoldProcess(d, "UPDATE.TMP", mode, env=env)
                expect_eq(node.verdict, "OK", mode)
                code, out, err = clearon(d, env)
                node.release()
                expect_eq((code, err), (0, ""), mode)
                assert out.endswith("Done!  Players cleared, but UPDATE.TMP is still there.\n\n"), out
                expect_eq((get(d, "TRADER.DAT"), get(d, "UPDATE.TMP")), (cleared(data), b"1234567"), mode)
                expect_eq(lock_leftovers(root), [], mode)


def snapshot(d):
    return {n: get(d, n) for n in os.listdir(d) if os.path.isfile(os.path.join(d, n))}


class OtherProgramsBesideNodes(unittest.TestCase):
    def test_modinst_waits_while_a_node_reads_the_world(self):
        # A node reading WORLD.DAT (read deny write, or compatibility read) lets
        # MODINST read it, but the new WORLD.DAT waits until the node closes it;
        # then the install ends as it does with no node.
        with temp_dir() as d:
            reference = os.path.join(d, "reference")
            subprocess.run([MAKEGAME, reference], check=True, stdout=subprocess.DEVNULL)
            template = snapshot(reference)
            root, env = lock_env(d)
            r = subprocess.run([MODINST, "TOWER"], cwd=reference, env=env, stdout=subprocess.PIPE, timeout=60)
            expect_eq(r.returncode, 0)
            after = snapshot(reference)
            assert after["WORLD.DAT"] != template["WORLD.DAT"]
            for mode in ("O20", "O00"):
                game = os.path.join(d, "game-" + mode)
                os.mkdir(game)
                for n, data in template.items():
                    put(game, n, data)
                path = os.path.join(game, "WORLD.DAT")
                inode = os.stat(path).st_ino
                node = HoldProcess(game, "WORLD.DAT", mode, env=env)
                expect_eq(node.verdict, "OK", mode)
                p = subprocess.Popen([MODINST, "TOWER"], cwd=game, env=env, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE)
                end = time.time() + 2.0
                while time.time() < end:
                    assert p.poll() is None, "%s: MODINST ended while the node read WORLD.DAT" % mode
                    expect_eq(os.stat(path).st_ino, inode, "%s: WORLD.DAT replaced while read" % mode)
                    expect_eq(get(game, "WORLD.DAT"), template["WORLD.DAT"], mode)
                    time.sleep(0.05)
                node.release()
                out, err = p.communicate(timeout=30)
                expect_eq(p.returncode, 0, "%s: %s" % (mode, err.decode()))
                lines = out.decode().split("\n")
                assert "  Waiting for WORLD.DAT, held by another program..." in lines, lines
                expect_eq([t for t in lines if t and "Waiting" not in t],
                          [t for t in r.stdout.decode().split("\n") if t], mode)
                expect_eq(snapshot(game), after, mode)
            expect_eq(lock_leftovers(root), [])

    def test_v2cfg_quit_waits_for_a_node_holding_the_game_record(self):
        line = "GAME.DAT is held by another program.  Waiting... (Esc gives up)"
        with temp_dir() as d:
            root, env = lock_env(d)
            game = os.path.join(d, "game")
            subprocess.run([MAKEGAME, game], check=True, stdout=subprocess.DEVNULL)
            before = get(game, "GAME.DAT")
            inode = os.stat(os.path.join(game, "GAME.DAT")).st_ino
            with Session([V2CFG, game], cwd=game, env={"VALE_DOSEMU2_ROOT": root}) as s:
                s.wait_for("(Q)uit & Save")
                node = HoldProcess(game, "GAME.DAT", "O12", env=env)
                try:
                    expect_eq(node.verdict, "OK")
                    s.send_text("q")
                    s.wait_for(line, timeout=15)
                    time.sleep(0.5)
                    assert not s.exited(), s.text()
                    expect_eq(os.stat(os.path.join(game, "GAME.DAT")).st_ino, inode, "GAME.DAT replaced while held")
                    expect_eq(get(game, "GAME.DAT"), before)
                finally:
                    node.release()
                expect_eq(s.wait_exit(timeout=10), 0)
                assert "Saving changes." in s.text(), s.text()
            expect_eq(lock_leftovers(root), [])

    def test_a_killed_holder_keeps_nobody_waiting(self):
        with temp_dir() as d:
            root, env = lock_env(d)
            data = players(3, seed=3)
            put(d, "TRADER.DAT", data)
            _, key, _ = dosemu_node.resolve(d, "TRADER.DAT")
            # a node killed while it denies all: CLEARON runs at once
            node = HoldProcess(d, "TRADER.DAT", "O12", env=env)
            expect_eq(node.verdict, "OK")
            node.kill()
            expect_eq(taken_locks(root, key), [])
            start = time.time()
            code, out, err = clearon(d, env)
            expect_eq((code, err), (0, ""))
            assert "Waiting" not in out and time.time() - start < 3, out
            expect_eq(get(d, "TRADER.DAT"), cleared(data))
            expect_eq(taken_locks(root, key), [])
            # one of ours killed while it denies all: the node opens at once and
            # collects every member the dead holder left
            ours = OurHold(d, "TRADER.DAT", "11", env)
            expect_eq(ours.line, "HELD")
            pid = ours.p.pid
            ours.kill()
            expect_eq(taken_locks(root, key), [])
            expect_eq(try_op(d, "TRADER.DAT", "O12", env=env), "OK")
            # What stays is the dead run's staging directory with its member;
            # once it is a minute old the next run of ours removes it.
            left = lock_leftovers(root)
            assert len(left) == 2 and left[0].startswith("LCK..%d." % pid), left
            old = time.time() - 120
            os.utime(os.path.join(root, left[0]), (old, old))
            expect_eq(our_try(d, "TRADER.DAT", "40", env), "OK")
            expect_eq(lock_leftovers(root), [])

    def test_a_linked_game_directory_and_the_other_letter_case_hold_the_same_file(self):
        cases = [
            # (name on disk, the node's drive and name, our directory and name)
            ("TRADER.DAT", "link", "TRADER.DAT", "real", "TRADER.DAT"),
            ("TRADER.DAT", "real", "TRADER.DAT", "link", "TRADER.DAT"),
            ("TRADER.DAT", "real", "trader.dat", "real", "TRADER.DAT"),
            ("trader.dat", "real", "TRADER.DAT", "real", "TRADER.DAT"),
            ("trader.dat", "link", "trader.dat", "real", "Trader.Dat"),
        ]
        for case in cases:
            disk, node_dir, node_name, our_dir, our_name = case
            with temp_dir() as d:
                root, env = lock_env(d)
                dirs = {"real": os.path.join(d, "srv", "game"), "link": os.path.join(d, "game")}
                os.makedirs(dirs["real"])
                os.symlink(dirs["real"], dirs["link"])
                put(dirs["real"], disk, CONTENT)
                ours = os.path.join(dirs[our_dir], our_name)
                node = HoldProcess(dirs[node_dir], node_name, "O12", env=env)
                expect_eq(node.verdict, "OK", case)
                expect_eq(our_try(d, ours, "40", env), "ERR5", case)
                node.release()
                holder = OurHold(d, ours, "11", env)
                expect_eq(holder.line, "HELD", case)
                expect_eq(try_op(dirs[node_dir], node_name, "O40", env=env), "E20", case)
                holder.release()
                expect_eq(os.listdir(dirs["real"]), [disk], case)
                expect_eq(lock_leftovers(root), [], case)
        # CLEARON in the linked directory, the player file in lower case on disk
        with temp_dir() as d:
            root, env = lock_env(d)
            real, link = os.path.join(d, "srv", "game"), os.path.join(d, "game")
            os.makedirs(real)
            os.symlink(real, link)
            data = players(2, seed=4)
            put(real, "trader.dat", data)
            node = HoldProcess(real, "TRADER.DAT", "O12", env=env)
            p = subprocess.Popen([CLEARON], cwd=link, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            time.sleep(1.5)
            assert p.poll() is None
            node.release()
            out, _ = p.communicate(timeout=30)
            expect_eq(p.returncode, 0)
            assert WAIT_TRADER.replace("TRADER.DAT", "trader.dat") in out.decode(), out
            expect_eq(get(real, "trader.dat"), cleared(data))
            expect_eq(os.listdir(real), ["trader.dat"])

    def test_clearon_keeps_a_node_write_made_while_it_waits(self):
        # dosemu2 admits a compatibility open beside another one: CLEARON must
        # not read the players while a compatibility node has the file open and
        # then replace it, throwing away what the node wrote meanwhile.
        with temp_dir() as d:
            root, env = lock_env(d)
            data = players(3, seed=5)
            put(d, "TRADER.DAT", data)
            node = HoldProcess(d, "TRADER.DAT", "O02", "--write-every", "1000", "--write-at", str(PLAYER + 40),
                               "--write-data", "77", env=env)
            expect_eq(node.verdict, "OK")
            p = subprocess.Popen([CLEARON], cwd=d, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            time.sleep(2.0)
            rest = node.release()
            assert rest.strip() != "WROTE 0", rest
            out, _ = p.communicate(timeout=30)
            expect_eq(p.returncode, 0)
            written = bytearray(data)
            written[PLAYER + 40] = 0x77
            expect_eq(get(d, "TRADER.DAT"), cleared(bytes(written)), "the node's write is kept")


if __name__ == "__main__":
    unittest_main()

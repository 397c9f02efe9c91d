"""The dosemu2 node model (dosemu_node.py) against itself: one process holds
the file in each first operation of the observed matrix, another tries
every second operation, and each verdict must be the observed one. Then the
lock directories themselves: what a holder keeps, what a clean release
leaves (nothing but the root), a killed holder's locks free at once and its
members collected by the next joiner, and the key of a file.

    python3 test_dosemu_model.py [BUILD/bin]
"""

import json
import os
import signal
import stat
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import dosemu_node  # noqa: E402
from vale_e2e import expect_eq, temp_dir, unittest_main  # noqa: E402

NODE = os.path.join(HERE, "dosemu_node.py")
CONTENT = b"Far Reach player records\r\n" * 8


def matrix():
    """The observed verdicts: the shared folder beside the checkout, else the
    copy kept with the tests."""
    shared = os.path.join(HERE, "..", "..", "..", "shared", "dosemu2-share-matrix.json")
    path = shared if os.path.exists(shared) else os.path.join(HERE, "data", "dosemu2-share-matrix.json")
    with open(path) as f:
        return json.load(f)


def Held(env, d, name, op, *extra):
    return dosemu_node.HoldProcess(d, name, op, *extra, env=env)


def attempt(env, d, name, op, *extra):
    return dosemu_node.try_op(d, name, op, *extra, env=env)


def setup(d, name="TRADER.DAT"):
    game = os.path.join(d, "game")
    os.makedirs(game, exist_ok=True)
    with open(os.path.join(game, name), "wb") as f:
        f.write(CONTENT)
    root = os.path.join(d, "root")
    return game, root, dict(os.environ, VALE_DOSEMU2_ROOT=root)


leftovers = dosemu_node.lock_leftovers


class ModelVerdicts(unittest.TestCase):
    def test_the_model_reproduces_the_observed_matrix(self):
        m = matrix()
        seconds = list(m["rows"][m["first_ops"][0]])
        wrong = []
        with temp_dir() as d:
            game, root, env = setup(d)
            for first in m["first_ops"]:
                holder = Held(env, game, "TRADER.DAT", first)
                expect_eq(holder.verdict, "OK", "hold %s" % first)
                for second in seconds:
                    got = attempt(env, game, "TRADER.DAT", second)
                    if got != m["rows"][first][second]:
                        wrong.append("%s then %s: %s, observed %s" % (first, second, got, m["rows"][first][second]))
                    assert os.path.exists(os.path.join(game, "TRADER.DAT")), (first, second)
                expect_eq(holder.release(), "WROTE 0\n")
                expect_eq(leftovers(root), [], "the root after %s and its tries" % first)
        assert not wrong, "\n".join(wrong)

    def test_refused_creates_keep_the_file_unless_destructive(self):
        m = matrix()
        with temp_dir() as d:
            game, root, env = setup(d)
            path = os.path.join(game, "TRADER.DAT")
            for first in m["first_ops"]:
                for destructive in (False, True):
                    setup(d)
                    holder = Held(env, game, "TRADER.DAT", first)
                    extra = ["--destructive-create"] if destructive else []
                    got = attempt(env, game, "TRADER.DAT", "C", *extra)
                    expect_eq(got, m["rows"][first]["C"], "create under %s" % first)
                    if got == "OK":
                        expect_eq(os.path.getsize(path), 0, "an admitted create truncates")
                    elif destructive:
                        expect_eq(not os.path.exists(path), m["file_destroyed_by_refused_create"][first],
                                  "dosemu2's create under %s destroys the file" % first)
                    else:
                        with open(path, "rb") as f:
                            expect_eq(f.read(), CONTENT, "a refused create under %s" % first)
                    holder.release()
            expect_eq(leftovers(root), [])

    def test_free_file_delete_rename_and_create(self):
        with temp_dir() as d:
            game, root, env = setup(d)
            expect_eq(attempt(env, game, "TRADER.DAT", "R", "UPDATE.TMP"), "OK")
            expect_eq(sorted(os.listdir(game)), ["update.tmp"])
            setup(d)
            expect_eq(attempt(env, game, "trader.dat", "R", "update.tmp"), "E05", "onto an existing name")
            expect_eq(attempt(env, game, "UPDATE.TMP", "D"), "OK")
            expect_eq(attempt(env, game, "UPDATE.TMP", "D"), "E02", "a missing file")
            expect_eq(attempt(env, game, "NEW.DAT", "C"), "OK")
            expect_eq(sorted(os.listdir(game)), ["TRADER.DAT", "new.dat"])
            expect_eq(attempt(env, game, "GONE.DAT", "O00"), "E02")
            # the new name's mutex: a rename waits while another holds it
            _, new_key, _ = dosemu_node.resolve(game, "MOVED.DAT")
            holder = subprocess.Popen([sys.executable, "-c", MUTEX_HOLDER, root, new_key],
                                      stdout=subprocess.PIPE, env=env, cwd=HERE)
            expect_eq(holder.stdout.readline().strip(), b"in")
            renamer = subprocess.Popen([sys.executable, NODE, "try", game, "TRADER.DAT", "R", "MOVED.DAT"],
                                       stdout=subprocess.PIPE, env=env)
            time.sleep(0.5)
            expect_eq(renamer.poll(), None, "the rename waits for the new name's mutex")
            holder.kill()
            holder.wait()
            expect_eq(renamer.communicate(timeout=10)[0].strip(), b"OK")
            expect_eq(sorted(os.listdir(game)), ["moved.dat", "new.dat"])
            holder.stdout.close()


MUTEX_HOLDER = """
import sys, time, dosemu_node
dosemu_node.join(sys.argv[1], "dosemu2_ex", sys.argv[2], True)
print("in", flush=True)
time.sleep(60)
"""


class ModelLocks(unittest.TestCase):
    def test_what_a_holder_keeps(self):
        with temp_dir() as d:
            game, root, env = setup(d)
            _, key, _ = dosemu_node.resolve(game, "TRADER.DAT")
            holder = Held(env, game, "TRADER.DAT", "O12")
            expect_eq(holder.verdict, "OK")
            expect_eq(dosemu_node.taken_locks(root, key), ["open", "noncompat", "R", "W", "denyR", "denyW"])
            expect_eq(os.listdir(root), ["dosemu2_sh"], "the mutex is left once the open is done")
            names = sorted(os.listdir(os.path.join(root, "dosemu2_sh")))
            expect_eq(names, sorted([key] + ["%s.%s" % (key, r) for r in ("noncompat", "R", "W", "denyR", "denyW")]))
            for n in names:
                members = os.listdir(os.path.join(root, "dosemu2_sh", n))
                expect_eq(len(members), 1, n)
                prefix = "LCK..%d_" % holder.p.pid
                assert members[0].startswith(prefix) and len(members[0]) == len(prefix) + 6, members
                mode = os.stat(os.path.join(root, "dosemu2_sh", n, members[0])).st_mode
                expect_eq(stat.S_IMODE(mode), 0o600, n)
            # a tolerated open takes "open" only
            node = dosemu_node.Node(root)
            holder.release()
            compat = Held(env, game, "TRADER.DAT", "O00")
            before = dosemu_node.taken_locks(root, key)
            h = node.open(game, "TRADER.DAT", 0x40)
            assert isinstance(h, dosemu_node.Handle), h
            expect_eq([lk.name for lk in h.locks], [key])
            expect_eq(dosemu_node.taken_locks(root, key), before)
            h.close()
            compat.release()
            expect_eq(leftovers(root), [])

    def test_a_killed_holder_frees_its_locks_at_once(self):
        with temp_dir() as d:
            game, root, env = setup(d)
            _, key, _ = dosemu_node.resolve(game, "TRADER.DAT")
            holder = Held(env, game, "TRADER.DAT", "O12")
            expect_eq(holder.verdict, "OK")
            holder.kill()
            expect_eq(dosemu_node.taken_locks(root, key), [])
            stale = [p for p in leftovers(root) if "LCK.." in p]
            expect_eq(len(stale), 6, "the dead holder's members stay")
            # the next joiner of the same locks collects them
            again = Held(env, game, "TRADER.DAT", "O12")
            expect_eq(again.verdict, "OK")
            mine = [p for p in leftovers(root) if "LCK.." in p]
            expect_eq(len(mine), 6)
            assert not set(mine) & set(stale), mine
            again.release()
            expect_eq(leftovers(root), [])
            # a killed holder of the mutex blocks nobody
            holder = subprocess.Popen([sys.executable, "-c", MUTEX_HOLDER, root, key],
                                      stdout=subprocess.PIPE, env=env, cwd=HERE)
            expect_eq(holder.stdout.readline().strip(), b"in")
            holder.send_signal(signal.SIGKILL)
            holder.wait()
            holder.stdout.close()
            expect_eq(attempt(env, game, "TRADER.DAT", "D"), "OK")
            expect_eq(leftovers(root), [])

    def test_sigterm_leaves_every_lock(self):
        with temp_dir() as d:
            game, root, env = setup(d)
            holder = Held(env, game, "TRADER.DAT", "O22", "--write-every", "20", "--write-at", "3",
                          "--write-data", "2a2a")
            expect_eq(holder.verdict, "OK")
            time.sleep(0.3)
            holder.p.send_signal(signal.SIGTERM)
            rest = holder.p.stdout.read().decode()
            expect_eq(holder.p.wait(timeout=10), 0)
            holder.p.stdin.close()
            assert rest.startswith("WROTE ") and int(rest.split()[1]) >= 5, rest
            with open(os.path.join(game, "TRADER.DAT"), "rb") as f:
                expect_eq(f.read(), CONTENT[:3] + b"**" + CONTENT[5:])
            expect_eq(leftovers(root), [])

    def test_the_key_of_a_file(self):
        with temp_dir() as d:
            real = os.path.join(d, "srv", "game")
            os.makedirs(real)
            os.symlink(real, os.path.join(d, "link"))
            open(os.path.join(real, "TRADER.DAT"), "wb").close()
            open(os.path.join(real, "Both.dat"), "wb").close()
            open(os.path.join(real, "both.dat"), "wb").close()
            os.mkdir(os.path.join(real, "Sub"))
            os.symlink("TRADER.DAT", os.path.join(real, "ALIAS.DAT"))
            base = os.path.realpath(real).replace("/", "\\")
            for drive, name, key, exists in [
                    (real, "TRADER.DAT", "\\TRADER.DAT", True),
                    (os.path.join(d, "link"), "e:\\trader.dat", "\\TRADER.DAT", True),
                    (real, "BOTH.DAT", "\\both.dat", True),
                    (real, "NEW.DAT", "\\new.dat", False),
                    (real, "sub\\NEW.DAT", "\\Sub\\new.dat", False),
                    (real, "alias.dat", "\\ALIAS.DAT", True)]:
                got = dosemu_node.resolve(drive, name)
                expect_eq(got[1:], (base + key, exists), "%s on %s" % (name, drive))
            # through the link and in the other case, the same locks
            env = dict(os.environ, VALE_DOSEMU2_ROOT=os.path.join(d, "root"))
            holder = Held(env, os.path.join(d, "link"), "trader.dat", "O12")
            expect_eq(attempt(env, real, "TRADER.DAT", "O40"), "E20")
            holder.release()


if __name__ == "__main__":
    unittest_main()

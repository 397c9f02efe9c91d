#!/usr/bin/env python3
"""A model of one dosemu2 node's file sharing, for tests: it opens, creates,
deletes and renames files of a mapped drive by dosemu2's lock scheme (lock
directories under /tmp/dosemu2_<uid>, or under $VALE_DOSEMU2_ROOT when set),
so our programs can be tried against a node without dosemu2 itself.

As a module:

    node = Node()
    h = node.open(drive_dir, "TRADER.DAT", 0x20)   # a Handle, or an int code
    ...
    h.close()
    node.delete(drive_dir, "UPDATE.TMP")           # 0, or a code

Codes are DOS error numbers: 0x20 sharing violation (a refused open), 5
access denied (a refused create or rename), 2 file not found (also a
refused delete: the file is kept).

As a command (one line of output, flushed):

    dosemu_node.py hold DRIVE_DIR DOSNAME OP [--destructive-create]
                   [--write-every MS [--write-at OFFSET] [--write-data HEX]]
        OP is Omm (mm: the open mode byte in hex, 00..42) or C (create).
        Prints OK and keeps the file open, with all its locks, until its
        standard input ends or it gets SIGTERM; then it leaves every lock,
        prints "WROTE n" (the number of writes done) and exits 0. A refused
        operation prints its code (E20, E05, E02) and exits 0 at once.
        --write-every: every MS milliseconds the node writes DATA at OFFSET
        (default offset 0; default data: the byte found there at that moment,
        so the file keeps its content), as a node rewriting a record does.
    dosemu_node.py try DRIVE_DIR DOSNAME OP [NEWNAME] [--destructive-create]
        OP as above, or D (delete) or R (rename to NEWNAME, by default a
        fresh name). Does it once, prints OK or the code, releases at once.
    dosemu_node.py taken DRIVE_DIR DOSNAME
        Prints the locks of the file that are taken now (ex, open, compat,
        noncompat, R, W, denyR, denyW), space-separated, or "-" for none.

--destructive-create reproduces dosemu2's own create: it truncates the file
before it checks, and deletes it when the create is refused. By default a
create checks first and never touches a held file.

A file created by the node gets its lower-case name on disk, which is also
the name its key takes.
"""

import errno
import fcntl
import os
import random
import select
import signal
import string
import sys
import time

ROOT_ENV = "VALE_DOSEMU2_ROOT"

E_NOT_FOUND = 0x02
E_ACCESS = 0x05
E_INVALID_ACCESS = 0x0C
E_SHARING = 0x20

ROLES = ("compat", "noncompat", "R", "W", "denyR", "denyW")

_rnd = random.SystemRandom()


def _six():
    return "".join(_rnd.choice(string.ascii_letters + string.digits) for _ in range(6))


def lock_root():
    """The lock root: $VALE_DOSEMU2_ROOT when set, else /tmp/dosemu2_<uid>.
    Made with mode 0755 when missing, never removed."""
    root = os.environ.get(ROOT_ENV) or "/tmp/dosemu2_%d" % os.getuid()
    try:
        os.mkdir(root, 0o755)
    except FileExistsError:
        pass
    return root


# -- the key of a file -------------------------------------------------------

def _disk_name(directory, name):
    """The entry of directory that a DOS name opens: the name as on disk, the
    lower-case one when several cases exist; None when there is none."""
    try:
        entries = os.listdir(directory)
    except OSError:
        return None
    found = sorted(e for e in entries if e.lower() == name.lower())
    if not found:
        return None
    lower = name.lower()
    return lower if lower in found else found[0]


def _dos_parts(dosname):
    name = dosname.replace("/", "\\")
    if len(name) >= 2 and name[1] == ":":
        name = name[2:]
    return [p for p in name.split("\\") if p]


def resolve(drive_dir, dosname):
    """(Linux path, key, exists) of a DOS name on the drive that maps
    drive_dir. The drive's root is resolved through links; each name below
    it is the name on disk, or its lower-case form when it does not exist."""
    path = os.path.realpath(drive_dir)
    exists = True
    for part in _dos_parts(dosname):
        on_disk = _disk_name(path, part) if exists else None
        if on_disk is None:
            exists = False
            on_disk = part.lower()
        path = os.path.join(path, on_disk)
    return path, path.replace("/", "\\"), exists


# -- lock directories --------------------------------------------------------

class Lock:
    """One joined lock: the member file (exclusive flock) inside the lock
    directory, and a descriptor of the directory with its flock."""

    def __init__(self, root, folder, name, member_fd, member_name, dir_fd):
        self.root, self.folder, self.name = root, folder, name
        self.member_fd, self.member_name, self.dir_fd = member_fd, member_name, dir_fd

    @property
    def path(self):
        return os.path.join(self.root, self.folder, self.name)

    def leave(self):
        """Deletes the member, removes the lock directory (fails while others
        remain), drops the directory's flock, removes the folder."""
        if self.dir_fd is None:
            return
        try:
            os.unlink(os.path.join(self.path, self.member_name))
        except OSError:
            pass
        os.close(self.member_fd)
        try:
            os.rmdir(self.path)
        except OSError:
            pass
        os.close(self.dir_fd)
        self.dir_fd = None
        try:
            os.rmdir(os.path.join(self.root, self.folder))
        except OSError:
            pass


def _collect_dead(lock_dir, mine):
    """Deletes every member of a lock directory whose holder has died (its
    flock can be taken shared without blocking)."""
    try:
        entries = os.listdir(lock_dir)
    except OSError:
        return
    for e in entries:
        if not e.startswith("LCK..") or e == mine:
            continue
        p = os.path.join(lock_dir, e)
        try:
            fd = os.open(p, os.O_RDONLY | os.O_NOFOLLOW)
        except OSError:
            continue
        try:
            fcntl.flock(fd, fcntl.LOCK_SH | fcntl.LOCK_NB)
        except OSError:
            os.close(fd)
            continue
        try:
            os.unlink(p)
        except OSError:
            pass
        os.close(fd)


def join(root, folder, name, exclusive):
    """Joins the lock folder/name: shared (roles, "open") or exclusive (the
    mutex, waiting for it). Returns a Lock."""
    stage = os.path.join(root, "%s.%s" % (name, _six()))
    os.mkdir(stage, 0o770)
    member = "LCK..%d_%s" % (os.getpid(), _six())
    member_fd = os.open(os.path.join(stage, member), os.O_RDWR | os.O_CREAT | os.O_EXCL, 0o600)
    fcntl.flock(member_fd, fcntl.LOCK_EX)
    folder_path = os.path.join(root, folder)
    lock_dir = os.path.join(folder_path, name)
    while True:
        try:
            os.mkdir(folder_path, 0o775)
        except FileExistsError:
            pass
        try:
            os.rename(stage, lock_dir)
            break
        except OSError as e:
            if e.errno == errno.ENOENT:      # the folder vanished meanwhile
                continue
            if e.errno not in (errno.EEXIST, errno.ENOTEMPTY):
                raise
        try:
            os.rename(os.path.join(stage, member), os.path.join(lock_dir, member))
        except FileNotFoundError:            # the lock directory went meanwhile
            continue
        os.rmdir(stage)
        break
    _collect_dead(lock_dir, member)
    dir_fd = os.open(lock_dir, os.O_RDONLY | os.O_DIRECTORY)
    fcntl.flock(dir_fd, fcntl.LOCK_EX if exclusive else fcntl.LOCK_SH)
    return Lock(root, folder, name, member_fd, member, dir_fd)


def taken(root, folder, name):
    """True when a fresh descriptor of the lock directory cannot get an
    exclusive flock without blocking. Leaves nothing behind."""
    try:
        fd = os.open(os.path.join(root, folder, name), os.O_RDONLY | os.O_DIRECTORY)
    except OSError:
        return False
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        return False
    except OSError as e:
        if e.errno in (errno.EWOULDBLOCK, errno.EAGAIN):
            return True
        raise
    finally:
        os.close(fd)


def taken_locks(root, key):
    """The names of the locks of a key taken now: ex, open and the roles."""
    out = []
    if taken(root, "dosemu2_ex", key):
        out.append("ex")
    if taken(root, "dosemu2_sh", key):
        out.append("open")
    out += [r for r in ROLES if taken(root, "dosemu2_sh", "%s.%s" % (key, r))]
    return out


# -- the node ----------------------------------------------------------------

class Handle:
    """An open file of the node: its descriptor and the locks it holds."""

    def __init__(self, fd, path, key, locks):
        self.fd, self.path, self.key, self.locks = fd, path, key, locks

    def close(self):
        if self.fd is None:
            return
        os.close(self.fd)
        self.fd = None
        for lock in reversed(self.locks):
            lock.leave()
        self.locks = []


def _mode_parts(mode):
    access = mode & 0x0F
    share = (mode >> 4) & 7
    if share >= 5:
        share = 4
    reads, writes = access in (0, 2), access in (1, 2)
    return access, share, reads, writes, share in (1, 3), share in (1, 2)


class Node:
    """One dosemu2 instance. destructive_create: a create truncates before it
    checks and deletes the file when refused, as dosemu2 does."""

    def __init__(self, root=None, destructive_create=False):
        self.root = root or lock_root()
        self.destructive_create = destructive_create

    def _taken_role(self, key, role):
        return taken(self.root, "dosemu2_sh", "%s.%s" % (key, role))

    def _take_roles(self, key, roles):
        return [join(self.root, "dosemu2_sh", "%s.%s" % (key, r), False) for r in roles]

    def _mutex(self, key):
        return join(self.root, "dosemu2_ex", key, True)

    def _compat_roles(self, key, reads, writes):
        """The roles an admitted compatibility open takes, or None when it is
        not admitted (a sharing-mode opener has the file)."""
        if self._taken_role(key, "noncompat"):
            return None
        return ["compat"] + (["R"] if reads else []) + (["W"] if writes else [])

    def _decide(self, key, mode):
        """("admit", roles), ("tolerate", []) or ("refuse", None)."""
        _, share, reads, writes, deny_r, deny_w = _mode_parts(mode)
        t = lambda role: self._taken_role(key, role)  # noqa: E731
        read_only = reads and not writes
        if share == 0:
            roles = self._compat_roles(key, reads, writes)
            if roles is not None:
                return "admit", roles
            if read_only and not t("denyR") and not t("W"):
                return "tolerate", []
            return "refuse", None
        if (t("compat") or (reads and t("denyR")) or (writes and t("denyW"))
                or (deny_r and t("R")) or (deny_w and t("W"))):
            if read_only and not deny_r and t("compat") and not t("W"):
                return "tolerate", []
            return "refuse", None
        roles = (["noncompat"] + (["R"] if reads else []) + (["W"] if writes else [])
                 + (["denyR"] if deny_r else []) + (["denyW"] if deny_w else []))
        return "admit", roles

    def open(self, drive_dir, dosname, mode):
        """Opens an existing file in DOS mode byte `mode`: a Handle, or a code."""
        access = mode & 0x0F
        if access > 2:
            return E_INVALID_ACCESS
        path, key, exists = resolve(drive_dir, dosname)
        if not exists:
            return E_NOT_FOUND
        mutex = self._mutex(key)
        try:
            try:
                fd = os.open(path, (os.O_RDONLY, os.O_WRONLY, os.O_RDWR)[access])
            except FileNotFoundError:
                return E_NOT_FOUND
            except OSError:
                return E_ACCESS
            verdict, roles = self._decide(key, mode)
            if verdict == "refuse":
                os.close(fd)
                return E_SHARING
            locks = self._take_roles(key, roles)
            locks.append(join(self.root, "dosemu2_sh", key, False))
            return Handle(fd, path, key, locks)
        finally:
            mutex.leave()

    def create(self, drive_dir, dosname):
        """Creates (or truncates) a file, read-write in compatibility mode:
        a Handle, or a code."""
        path, key, _ = resolve(drive_dir, dosname)
        mutex = self._mutex(key)
        try:
            flags = os.O_RDWR | os.O_CREAT | os.O_TRUNC
            fd = None
            if self.destructive_create:
                try:
                    fd = os.open(path, flags, 0o644)
                except OSError:
                    return E_ACCESS
            roles = self._compat_roles(key, True, True)
            if roles is None:
                if fd is not None:
                    os.close(fd)
                    try:
                        os.unlink(path)
                    except OSError:
                        pass
                return E_ACCESS
            if fd is None:
                try:
                    fd = os.open(path, flags, 0o644)
                except OSError:
                    return E_ACCESS
            locks = self._take_roles(key, roles)
            locks.append(join(self.root, "dosemu2_sh", key, False))
            return Handle(fd, path, key, locks)
        finally:
            mutex.leave()

    def delete(self, drive_dir, dosname):
        """Deletes a file: 0, or a code (2 while the file is open anywhere,
        the file kept)."""
        path, key, exists = resolve(drive_dir, dosname)
        if not exists:
            return E_NOT_FOUND
        mutex = self._mutex(key)
        try:
            if taken(self.root, "dosemu2_sh", key):
                return E_NOT_FOUND
            try:
                os.unlink(path)
            except FileNotFoundError:
                return E_NOT_FOUND
            except OSError:
                return E_ACCESS
            return 0
        finally:
            mutex.leave()

    def rename(self, drive_dir, dosname, newname):
        """Renames a file: 0, or a code (5 while it is open anywhere or when
        the new name exists)."""
        path, key, exists = resolve(drive_dir, dosname)
        if not exists:
            return E_NOT_FOUND
        new_path, new_key, _ = resolve(drive_dir, newname)
        mutexes = [self._mutex(key)]
        try:
            if new_key != key:
                mutexes.append(self._mutex(new_key))
            if os.path.lexists(new_path) or taken(self.root, "dosemu2_sh", key):
                return E_ACCESS
            try:
                os.rename(path, new_path)
            except OSError:
                return E_ACCESS
            return 0
        finally:
            for m in reversed(mutexes):
                m.leave()


# -- for tests: a node in a process of its own ----------------------------------

class HoldProcess:
    """A node process holding a file (the hold command); verdict is its first
    line (OK or a code)."""

    def __init__(self, drive_dir, dosname, op, *extra, env=None):
        import subprocess
        self.p = subprocess.Popen([sys.executable, os.path.abspath(__file__), "hold", drive_dir, dosname, op]
                                  + list(extra), stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)
        self.verdict = self.p.stdout.readline().decode().strip()

    def release(self):
        """Ends the hold by closing its input; returns what it printed after
        its verdict ("WROTE n")."""
        self.p.stdin.close()
        rest = self.p.stdout.read().decode()
        code = self.p.wait(timeout=10)
        self.p.stdout.close()
        if code != 0:
            raise AssertionError("the node ended with %d" % code)
        return rest

    def kill(self):
        self.p.kill()
        self.p.wait()
        self.p.stdin.close()
        self.p.stdout.close()


def try_op(drive_dir, dosname, op, *extra, env=None):
    """Runs the try command once; returns its verdict (OK or a code)."""
    import subprocess
    r = subprocess.run([sys.executable, os.path.abspath(__file__), "try", drive_dir, dosname, op] + list(extra),
                       env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
    if r.returncode != 0:
        raise AssertionError("try %s %s: exit %d: %s" % (dosname, op, r.returncode, r.stderr.decode()))
    return r.stdout.decode().strip()


def lock_leftovers(root):
    """Every path under a lock root, relative to it."""
    out = []
    for base, dirs, files in os.walk(root):
        out += [os.path.relpath(os.path.join(base, n), root) for n in dirs + files]
    return sorted(out)


# -- the command line --------------------------------------------------------

def parse_op(op):
    """("open", mode), ("create",), ("delete",) or ("rename",) of an OP word."""
    op = op.upper()
    if op.startswith("O") and len(op) == 3:
        return "open", int(op[1:], 16)
    return {"C": ("create",), "D": ("delete",), "R": ("rename",)}[op]


def code_text(code):
    return "OK" if code == 0 else "E%02X" % code


def perform(node, drive_dir, dosname, op, newname=None):
    """Performs one operation: (code, Handle or None)."""
    kind = parse_op(op)
    if kind[0] == "open":
        r = node.open(drive_dir, dosname, kind[1])
    elif kind[0] == "create":
        r = node.create(drive_dir, dosname)
    elif kind[0] == "delete":
        return node.delete(drive_dir, dosname), None
    else:
        return node.rename(drive_dir, dosname, newname or "REN%s.TMP" % _six()[:5]), None
    return (r, None) if isinstance(r, int) else (0, r)


class _Stop(Exception):
    pass


def _stop(signum, frame):
    raise _Stop()


def _hold(handle, every_ms, at, data):
    """Keeps the handle until stdin ends or SIGTERM; returns the writes done."""
    writes = 0
    next_write = time.monotonic() + every_ms / 1000.0 if every_ms else None
    try:
        signal.pthread_sigmask(signal.SIG_UNBLOCK, [signal.SIGTERM])
        while True:
            timeout = None if next_write is None else max(0.0, next_write - time.monotonic())
            ready, _, _ = select.select([sys.stdin.buffer], [], [], timeout)
            if ready and not os.read(sys.stdin.fileno(), 4096):
                break
            if next_write is not None and time.monotonic() >= next_write:
                chunk = data if data is not None else (os.pread(handle.fd, 1, at) or b"\0")
                os.pwrite(handle.fd, chunk, at)
                writes += 1
                next_write += every_ms / 1000.0
    except _Stop:
        pass
    signal.pthread_sigmask(signal.SIG_BLOCK, [signal.SIGTERM])
    return writes


def main(argv):
    import argparse
    p = argparse.ArgumentParser(prog="dosemu_node.py", description="A dosemu2 node's file sharing.")
    p.add_argument("command", choices=("hold", "try", "taken"))
    p.add_argument("drive_dir")
    p.add_argument("dosname")
    p.add_argument("op", nargs="?")
    p.add_argument("newname", nargs="?")
    p.add_argument("--destructive-create", action="store_true")
    p.add_argument("--write-every", type=int, metavar="MS")
    p.add_argument("--write-at", type=int, default=0, metavar="OFFSET")
    p.add_argument("--write-data", metavar="HEX")
    a = p.parse_args(argv)
    node = Node(destructive_create=a.destructive_create)
    if a.command == "taken":
        _, key, _ = resolve(a.drive_dir, a.dosname)
        print(" ".join(taken_locks(node.root, key)) or "-", flush=True)
        return 0
    if a.op is None:
        p.error("OP is missing")
    if a.command == "hold" and parse_op(a.op)[0] not in ("open", "create"):
        p.error("hold takes an open or a create")
    kind = parse_op(a.op)
    if a.write_every and kind[0] == "open" and kind[1] & 0x0F == 0:
        p.error("--write-every needs an open with write access")
    # SIGTERM waits while locks are joined or left, so that it always finds
    # the node either holding everything or holding nothing.
    signal.signal(signal.SIGTERM, _stop)
    signal.pthread_sigmask(signal.SIG_BLOCK, [signal.SIGTERM])
    code, handle = perform(node, a.drive_dir, a.dosname, a.op, a.newname)
    print(code_text(code), flush=True)
    if handle is None:
        return 0
    writes = 0
    if a.command == "hold":
        data = bytes.fromhex(a.write_data) if a.write_data else None
        writes = _hold(handle, a.write_every, a.write_at, data)
    handle.close()
    if a.command == "hold":
        try:
            print("WROTE %d" % writes, flush=True)
        except BrokenPipeError:
            pass
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

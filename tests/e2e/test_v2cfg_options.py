"""V2CFG's game options editor on a real terminal: values edited in place,
GAME.DAT written only when the main menu is left."""

import os
import shutil
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from vale_e2e import Session, bin_dir_from_argv, temp_dir  # noqa: E402


def check(cond, what, screen=None):
    if not cond:
        raise AssertionError(what + ("" if screen is None else "\nscreen:\n" + screen))


def default_game():
    b = bytearray(2222)
    path = b"C:\\WINDOWS\\COMMAND\\EDIT.COM"
    struct.pack_into("<i", b, 8, 15)
    b[162] = len(path)
    b[163:163 + len(path)] = path
    struct.pack_into("<iiB", b, 223, 100, 100, 1)
    return b


def game_dir(root, bin_dir):
    d = os.path.join(root, "game")
    os.mkdir(d)
    shutil.copy(os.path.join(bin_dir, "V2CFG"), os.path.join(d, "V2CFG"))
    game = default_game()
    game[0:8] = b"RESERVED"      # bytes of the game that must survive
    game[2000:2004] = b"KEEP"
    open(os.path.join(d, "GAME.DAT"), "wb").write(game)
    open(os.path.join(d, "ITEMS.DAT"), "wb").write(bytes(20196))
    return d, bytes(game)


def read_game(d):
    return open(os.path.join(d, "GAME.DAT"), "rb").read()


def open_options(s):
    s.wait_for("VALE II: CONFIGURE 100")
    s.send_text("G")
    s.wait_for("VALE II OPTION EDITOR")


def main():
    bin_dir = bin_dir_from_argv()

    # B, 250, Enter: shown at once, written only when the main menu is left.
    with temp_dir() as root:
        d, original = game_dir(root, bin_dir)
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
        check(len(saved) == 2222, "size")
        check(struct.unpack_from("<i", saved, 223)[0] == 250, "250 at offset 223")
        expected = bytearray(original)
        struct.pack_into("<i", expected, 223, 250)
        check(saved == bytes(expected), "nothing else changed")

    # E twice leaves the flag; an editor path typed and saved; Escape leaves.
    with temp_dir() as root:
        d, original = game_dir(root, bin_dir)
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
        check(saved[231] == 1, "bufferKeys as it was")
        check(saved[162] == len("/usr/bin/nano") and saved[163:163 + 13] == b"/usr/bin/nano", "editor path")
        check(struct.unpack_from("<i", saved, 8)[0] == 15, "days unchanged")
        check(saved[0:8] == b"RESERVED" and saved[2000:2004] == b"KEEP", "reserved bytes kept")
    print("ok")


if __name__ == "__main__":
    main()

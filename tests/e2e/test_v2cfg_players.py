"""V2CFG's player and item editors on a real terminal, on the demo game
directory: a gold and an item edited, the files checked after leaving; a
node's write to a player that the sysop pages past survives."""

import os
import shutil
import signal
import struct
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from vale_e2e import Session, bin_dir_from_argv, expect_eq, get, temp_dir, unittest_main  # noqa: E402

BIN = bin_dir_from_argv()
RECORD = 1193
BAR = "\u221a"


def demo(root):
    """The demo directory with V2CFG in it; V2CFG is started by its path
    from another directory, as a sysop may."""
    d = os.path.join(root, "game")
    subprocess.run([os.path.join(BIN, "tools", "makegame"), d], check=True, stdout=subprocess.DEVNULL)
    shutil.copy(os.path.join(BIN, "V2CFG"), os.path.join(d, "V2CFG"))
    elsewhere = os.path.join(root, "elsewhere")
    os.mkdir(elsewhere)
    return d, elsewhere


def record(data, n):
    return data[(n - 1) * RECORD:n * RECORD]


class PlayerEditor(unittest.TestCase):
    def test_edit_gold_and_an_item_then_leave(self):
        with temp_dir() as root:
            d, cwd = demo(root)
            trader, items = get(d, "TRADER.DAT"), get(d, "ITEMS.DAT")
            with Session([os.path.join(d, "V2CFG")], cwd=cwd) as s:
                s.wait_for("VALE II: CONFIGURE 100")
                s.send_text("U")
                s.wait_for("VALE II PLAYER EDITOR  Editing player (1 of 8)", row=3)
                s.wait_for("(on now)", row=4)
                expect_eq(s.row(6), "  (C) Gold (in hand)    : 1,520", "gold shown with commas")
                s.send_text("C")
                s.wait_stable()  # the field, offered with its commas: 1,520
                s.send_text("1,234,567")
                s.send_keys("Enter")
                s.wait_for("(C) Gold (in hand)    : 1,234,567", row=6)
                expect_eq(get(d, "TRADER.DAT"), trader, "nothing written while on the account")
                # The byte variables are named from VARLIST.DAT of the game directory.
                s.send_text("F")
                s.wait_for("Byte variables that are not set to 0...", row=3)
                s.wait_for("(Quest stage)")
                s.send_keys("Enter")
                s.wait_for("VALE II PLAYER EDITOR", row=3)
                s.send_text("Q")
                s.wait_for("VALE II: CONFIGURE 100")
                s.wait_for(BAR + " (U)se Player Editor", row=8)

                s.send_text("I")
                s.wait_for("VALE II ITEM EDITOR  editing item (1 of 99)", row=3)
                s.send_text("]H")
                s.wait_for("editing item (2 of 99)", row=3)
                s.send_text("777")
                s.send_keys("Enter")
                s.wait_for("(H) Gold value        : 777", row=11)
                expect_eq(get(d, "ITEMS.DAT"), items, "ITEMS.DAT untouched before Q")
                s.send_text("*")
                s.wait_for("(cost: 777)")
                s.wait_for("[MORE]")
                s.send_text(" ")
                s.wait_for("VALE II ITEM EDITOR", row=3)
                s.send_text("Q")
                s.wait_for(BAR + " (I)tem Editor", row=10)
                s.send_text("Q")
                expect_eq(s.wait_exit(), 0, "exit code")

            saved = get(d, "TRADER.DAT")
            want = bytearray(trader)
            struct.pack_into("<i", want, 67, 1234567)
            expect_eq(saved, bytes(want), "TRADER.DAT: the gold of account 1 and nothing else")
            want_items = bytearray(items)
            struct.pack_into("<i", want_items, 204 + 77, 777)
            expect_eq(get(d, "ITEMS.DAT"), bytes(want_items), "ITEMS.DAT: the value of item 2 and nothing else")
            listed = get(cwd, "ITEMS.TXT").decode("cp437").split("\r\n")
            expect_eq(listed[1].endswith("(cost: 777)"), True, "ITEMS.TXT in the current directory: " + listed[1])

    def test_a_node_write_survives_the_sysop_paging_past(self):
        with temp_dir() as root:
            d, cwd = demo(root)
            with Session([os.path.join(d, "V2CFG")], cwd=cwd) as s:
                s.wait_for("VALE II: CONFIGURE 100")
                s.send_text("U")
                s.wait_for("Editing player (1 of 8)", row=3)
                s.send_text("]")
                s.wait_for("Editing player (2 of 8)", row=3)
                # While the sysop looks at account 2, its node stores new gold
                # (the node opens, writes and closes, as the game does).
                with open(os.path.join(d, "TRADER.DAT"), "r+b") as f:
                    f.seek(RECORD + 67)
                    f.write(struct.pack("<i", 4242))
                after_node = get(d, "TRADER.DAT")
                s.send_text("]")
                s.wait_for("Editing player (3 of 8)", row=3)
                s.send_text("[[")
                s.wait_for("Editing player (1 of 8)", row=3)
                s.send_text("Q")
                s.wait_for("VALE II: CONFIGURE 100")
                s.send_text("Q")
                expect_eq(s.wait_exit(), 0, "exit code")
            expect_eq(get(d, "TRADER.DAT"), after_node, "the node's gold survives, nothing else written")
            expect_eq(struct.unpack_from("<i", record(after_node, 2), 67)[0], 4242, "node's value")

    def test_a_dropped_connection_keeps_the_edit_of_an_account_and_an_item(self):
        # 31 is confirmed with Enter; 77, typed into the same field again, is
        # still being typed when the connection drops.
        for editor in ("U", "I"):
            with temp_dir() as root:
                d, cwd = demo(root)
                trader, items = get(d, "TRADER.DAT"), get(d, "ITEMS.DAT")
                with Session([os.path.join(d, "V2CFG")], cwd=cwd) as s:
                    s.wait_for("VALE II: CONFIGURE 100")
                    s.send_text(editor)
                    if editor == "U":
                        s.wait_for("Editing player (1 of 8)", row=3)
                        s.send_text("]C")
                        s.wait_for("Editing player (2 of 8)", row=3)
                        s.wait_stable()
                        s.send_text("31")
                        s.send_keys("Enter")
                        s.wait_stable()
                        s.send_text("C77")
                    else:
                        s.wait_for("editing item (1 of 99)", row=3)
                        s.send_text("]]H")
                        s.wait_for("editing item (3 of 99)", row=3)
                        s.wait_stable()
                        s.send_text("31")
                        s.send_keys("Enter")
                        s.wait_stable()
                        s.send_text("H77")
                    s.wait_for("77")
                    s.wait_stable()
                    os.kill(s.program_pid("V2CFG"), signal.SIGHUP)
                    s.wait_exit()
                if editor == "U":
                    want = bytearray(trader)
                    struct.pack_into("<i", want, RECORD + 67, 31)
                    expect_eq(get(d, "TRADER.DAT"), bytes(want), "the typed gold of account 2 is saved")
                else:
                    want = bytearray(items)
                    struct.pack_into("<i", want, 2 * 204 + 77, 31)
                    expect_eq(get(d, "ITEMS.DAT"), bytes(want), "the typed value of item 3 is saved")


if __name__ == "__main__":
    unittest_main()

"""V2CFG's node setup and diagnostics on a real terminal: two nodes set up,
their files checked, the main menu's S line after the next start, and the
list of the players on now."""

import os
import struct
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from vale_e2e import Session, bin_dir_from_argv, check, make_game, put, temp_dir, unittest_main  # noqa: E402

BIN = None
BAR = "\u221a"  # CP437 251
PLAYER = 1193  # one record of TRADER.DAT (players/player_records.h)


def banner(n):
    return "**Ewan Tolk's Node Data System, for node %d" % n


def node_lines(d, n):
    with open(os.path.join(d, "NODE%d.DAT" % n), "rb") as f:
        data = f.read()
    check(data.endswith(b"\r\n"), "NODE%d.DAT ends with CR LF" % n)
    return data.decode("latin-1").split("\r\n")[:-1]


def game_dir(root):
    """The sample game with V2CFG beside it, before any node is set up."""
    d = make_game(os.path.join(root, "game"), BIN, "V2CFG")
    os.remove(os.path.join(d, "NODE1.DAT"))
    return d


def player(handle, battling=0, busy=0):
    """A player record: the handle (a length byte and 25 characters), the
    battling flag at 119 and the 16-bit busy flag at 122; the rest a pattern."""
    rec = bytearray(b"\x55" * PLAYER)
    rec[0] = len(handle)
    rec[1:1 + len(handle)] = handle.encode()
    rec[119] = battling
    struct.pack_into("<h", rec, 122, busy)
    return bytes(rec)


def set_up_two_nodes(d):
    with Session([os.path.join(d, "V2CFG")], cwd=d) as s:
        s.wait_for("VALE II: CONFIGURE 100")
        check(s.row(6) == "  (S)etup Nodes With BBS <= DO THIS FIRST!", "S line before any node", s.text())
        s.send_text("s")
        # The first visit edits node 0, made with the notice.
        s.wait_for("** Creating Node 0's data with Node 1's attributes **")
        s.send_text(" ")
        s.wait_for("EDITING NODE SETUP")
        check(s.row(5) == BAR + " (1) Node Number      : 0", "node 0 first", s.text())
        # Node 1, typed: made from the defaults without a notice.
        s.send_text("1")
        s.send_text("1")  # the first key typed replaces the number
        s.send_keys("Enter")
        s.wait_for("(1) Node Number      : 1", row=5)
        s.send_text("2")
        s.send_text("Board One")
        s.send_keys("Enter")
        s.send_text("3")
        s.wait_for("PICK A BBS TYPE")
        s.send_text("5")
        s.wait_for("DORINFO CHOICE")
        s.send_text("1")
        s.wait_for("(3) BBS Software     : RBBS16+", row=7)
        s.send_text("a")
        s.wait_for("(A) Use Special ANSI Settings?   : Yes!", row=14)
        # ] saves node 1 and makes node 2 as a copy of it.
        s.send_text("]")
        s.wait_for("** Creating Node 2's data with Node 1's attributes **")
        s.send_text(" ")
        s.wait_for("(1) Node Number      : 2", row=5)
        check(s.row(6) == "  (2) BBS Name         : Board One", "node 2 starts as node 1", s.text())
        s.send_text("2")
        s.send_text("Board Two")
        s.send_keys("Enter")
        s.send_text("6")
        s.wait_for("SELECTED LOCKED PORT SPEED")
        s.send_text("9")
        s.wait_for("(6) Locked Port Speed: 115200", row=10)
        s.send_text("q")
        # Back in the main menu with the bar on S.
        s.wait_for(BAR, row=6)
        check(s.row(3).strip() == "VALE II: CONFIGURE 100", "main menu again", s.text())
        s.send_text("q")
        check(s.wait_exit() == 0, "exit code")


def check_node_files(d):
    defaults = ["BBSNAME A Pretty Cool BBS", "BBSTYPE QBBS", ";COMPORT 0", ";FOSSIL", "LOCKBAUD 0", "STATUS ON",
                "STATFORE 3", "STATBACK 7", ";COLOR1", ";NODIRECT", ";UNUSED", "BBSDROP C:\\BBS", ";UNUSED",
                ";UNUSED", ";UNUSED"]
    check(node_lines(d, 0) == [banner(0)] + defaults, "NODE0.DAT: %r" % node_lines(d, 0))
    one = [banner(1)] + defaults
    one[1] = "BBSNAME Board One"
    one[2] = "BBSTYPE RBBS16+"
    one[9] = "COLOR1"
    one[11] = "ALLNODES"
    check(node_lines(d, 1) == one, "NODE1.DAT: %r" % node_lines(d, 1))
    two = [banner(2)] + one[1:]
    two[1] = "BBSNAME Board Two"
    two[5] = "LOCKBAUD 115200"
    check(node_lines(d, 2) == two, "NODE2.DAT: %r" % node_lines(d, 2))


def next_start_and_diagnostics(d):
    put(d, "TRADER.DAT", player("Ann") + player("Bob", 1, 1))
    put(d, "UPDATE.TMP", bytes([12, 7, 0, 0, 0, 0, 0, 255, 3, 0, 0, 0, 0, 0]))
    with Session([os.path.join(d, "V2CFG")], cwd=d) as s:
        s.wait_for("VALE II: CONFIGURE 100")
        check(s.row(6) == "  (S)etup Nodes With BBS", "S line once NODE1.DAT exists", s.text())
        s.send_text("d")
        s.wait_for("Diagnostics finished, everything looks good.")
        check(s.row(4) == "  Ann: X:12 Y:7", "first player on now", s.text())
        check(s.row(5) == "  Bob: X:-1 Y:3 BATTLE BUSY", "second player on now", s.text())
        check(s.pc_attr(23, 5) == 0x04, "BATTLE in red")
        s.wait_for("[MORE]")
        s.send_text(" ")
        s.wait_for(BAR, row=9)
        s.send_text("q")
        check(s.wait_exit() == 0, "exit code")


class NodeSetup(unittest.TestCase):
    def test_two_nodes_set_up_then_the_next_start_and_the_diagnostics(self):
        with temp_dir() as root:
            d = game_dir(root)
            set_up_two_nodes(d)
            check_node_files(d)
            next_start_and_diagnostics(d)


if __name__ == "__main__":
    BIN = bin_dir_from_argv()
    unittest_main()

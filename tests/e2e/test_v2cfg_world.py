"""V2CFG's world editor on a real terminal, on the sample game directory:
a screen created and painted, a hot spot added, the screen extracted, and
the files checked byte for byte."""

import os
import signal
import struct
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from vale_e2e import (  # noqa: E402
    Session, bin_dir_from_argv, check, game_field, make_game, put, set_game_field, temp_dir, unittest_main)

BIN = None
SCREEN = 11451
WORLD = 6231


def demo_dir(root):
    return make_game(os.path.join(root, "demo"), BIN, "V2CFG")


def read(d, name):
    with open(os.path.join(d, name), "rb") as f:
        return f.read()


def cell(record, x, y):
    at = 31 + (x - 1) * 120 + (y - 1) * 6
    return tuple(record[at:at + 6])


def hot_spot(record, i):
    at = 9631 + (i - 1) * 132
    warp_map, x, y, warp_x, warp_y = struct.unpack_from("<hbbbb", record, at)
    ref_name = record[at + 7:at + 7 + record[at + 6]]
    ref_file = record[at + 20:at + 20 + record[at + 19]]
    return warp_map, x, y, warp_x, warp_y, ref_name, ref_file


def open_world(s):
    s.wait_for("VALE II: CONFIGURE 100")
    s.send_text("W")
    s.wait_for("Enter to edit/create map.", row=24)


class PaintAScreen(unittest.TestCase):
    def test_paint_a_new_screen(self):
        with temp_dir() as root:
            d = demo_dir(root)
            map_before = read(d, "MAP.DAT")
            world_before = read(d, "WORLD.DAT")
            with Session([os.path.join(d, "V2CFG")], cwd=d) as s:
                open_world(s)
                # (capture-pane drops the trailing blanks of a row: look left of a screen)
                check(s.pc_attr(40, 10) & 0x70 == 0x10, "a block without a screen blue", s.text())
                check(s.pc_attr(41, 10) & 0x70 == 0x20, "the meadow green", s.text())
                check(s.pc_attr(41, 11) & 0x70 == 0x30, "the hidden cave cyan", s.text())
                s.send_keys("Enter")  # block 1 has no screen: a blank one is made
                s.wait_for("Block: 1 Map: 5", row=21)
                check(s.pc_attr(1, 1) & 0x70 == 0x20, "block 1 green now", s.text())
                s.send_keys("Enter")
                s.wait_for("Map editor - ? for help", row=24)
                s.wait_for("X: 1 Y: 1", row=21)
                s.send_text("g")
                s.send_keys("Right")
                s.send_text("w")
                s.send_keys("Right")
                s.wait_for("X: 3 Y: 1", row=21)
                s.send_keys("Escape")
                s.wait_for("Text entry mode", row=23)
                s.send_text("Hi")
                s.send_keys("Escape")
                s.wait_for("X: 5 Y: 1", row=21)
                s.send_keys("Down")
                s.wait_for("X: 5 Y: 2", row=21)
                check(s.text().splitlines()[0][4] == "\u2193", "the arrow mark above the cursor", s.text())
                s.send_text("m")
                s.wait_for("Hot Spot editing")
                for value in ["", "", "3", "5", "6", "TOWN.REF", "GATE"]:
                    s.send_text(value)
                    s.send_keys("Enter")
                s.wait_for("X: 5 Y: 2", row=21)
                s.send_text("q")
                s.wait_for("Enter to edit/create map.", row=24)
                s.send_text("E")
                s.wait_for("Save/append this map to what file? CRAP.DAT", row=24)
                s.send_text("OUT.DAT")
                s.send_keys("Enter")
                s.wait_for("MAP ADDED AS RECORD 1. (press a key)", row=24)
                s.send_keys("Down")  # a key without a character closes it as well
                s.wait_for("X:1 Y:1  Block: 1 Map: 5", row=21)
                s.send_text("Q")
                s.wait_for("VALE II: CONFIGURE 100")
                s.wait_for("\u221a", row=7)  # the bar on W
                s.send_text("Q")
                check(s.wait_exit() == 0, "exit code")

            mapdat = read(d, "MAP.DAT")
            check(len(mapdat) == 5 * SCREEN, "one screen appended")
            check(mapdat[:4 * SCREEN] == map_before, "the four screens untouched")
            new = mapdat[4 * SCREEN:]
            check(new[0:9] == b"\x08Screen 1", "named for block 1")
            check(cell(new, 1, 1) == (14, 2, 32, 0, 0, 1), "grass at (1, 1)")
            check(cell(new, 2, 1) == (9, 1, 219, 0, 0, 3), "water at (2, 1)")
            check(cell(new, 3, 1)[2] == ord("H") and cell(new, 4, 1)[2] == ord("i"), "the typed text")
            check(cell(new, 5, 1) == (3, 0, 176, 0, 0, 0), "blank after it")
            check(hot_spot(new, 1) == (3, 5, 2, 5, 6, b"GATE", b"TOWN.REF"), "the hot spot")
            check(new[9631 + 132:] == bytes(len(new) - 9631 - 132), "nothing else set")
            world = read(d, "WORLD.DAT")
            check(len(world) == WORLD, "world size")
            check(struct.unpack_from("<h", world, 61)[0] == 5, "block 1 on record 5")
            check(world[:61] + world[63:] == world_before[:61] + world_before[63:], "the rest of the world")
            check(read(d, "OUT.DAT") == new, "the extracted screen")


def set_editor_path(d, path):
    game = bytearray(read(d, "GAME.DAT"))
    set_game_field(game, "editor_path", path.encode())
    put(d, "GAME.DAT", bytes(game))


def recording_editor(root):
    """A stand-in editor that writes its arguments, one a line, and waits for
    a line on its terminal, so the hand-over can be seen."""
    script = os.path.join(root, "ed.sh")
    with open(script, "w") as f:
        f.write('#!/bin/sh\nprintf "%s\\n" "$@" > "$(dirname "$0")/args"\n'
                'echo "EDITING $*"\nread line\n')
    os.chmod(script, 0o755)
    return script


def edit_ref(s, d):
    """In the sample game the meadow (block 41, 10) is screen 1; its hot spot
    at (20, 15) reads MEADOW.REF. The cursor goes there and e is pressed."""
    open_world(s)
    for _ in range(9):
        s.send_keys("Down")
    for _ in range(40):
        s.send_keys("Right")
    s.wait_for("X:41 Y:10", row=21)
    s.send_keys("Enter")
    s.wait_for("Map editor - ? for help", row=24)
    for _ in range(14):
        s.send_keys("Down")
    for _ in range(19):
        s.send_keys("Right")
    s.wait_for("X: 20 Y: 15", row=21)
    s.send_text("e")


def quit_from_screen_editor(s):
    """q leaves the screen editor, Q the world map, Q the main menu."""
    s.send_text("q")
    s.wait_for("Enter to edit/create map.", row=24)
    s.send_text("Q")
    s.wait_for("VALE II: CONFIGURE 100")
    s.send_text("Q")
    check(s.wait_exit() == 0, "exit code")


class ScreenEditorAndExtract(unittest.TestCase):
    def test_e_runs_the_stored_editor_path(self):
        with temp_dir() as root:
            d = demo_dir(root)
            set_editor_path(d, recording_editor(root))
            with Session([os.path.join(d, "V2CFG")], cwd=d) as s:
                edit_ref(s, d)
                s.wait_for("EDITING")
                check("Map editor" not in s.text(), "the terminal is handed over", s.text())
                s.send_keys("Enter")
                s.wait_for("Map editor - ? for help", row=24)
                s.wait_for("X: 20 Y: 15", row=21)
                quit_from_screen_editor(s)
            with open(os.path.join(root, "args")) as f:
                args = f.read()
            check(args == "MEADOW.REF\n", "the file as the only argument: %r" % args)

    def test_e_falls_back_on_EDITOR_with_the_dos_default(self):
        with temp_dir() as root:
            d = demo_dir(root)
            script = recording_editor(root)
            env = {"EDITOR": script + " -n"}
            with Session([os.path.join(d, "V2CFG")], cwd=d, env=env) as s:
                edit_ref(s, d)
                s.wait_for("EDITING")
                s.send_keys("Enter")
                s.wait_for("X: 20 Y: 15", row=21)
                quit_from_screen_editor(s)
            with open(os.path.join(root, "args")) as f:
                args = f.read()
            check(args == "-n\nMEADOW.REF\n", "the words of $EDITOR, then the file: %r" % args)

    def test_e_without_any_editor_shows_the_message(self):
        with temp_dir() as root:
            d = demo_dir(root)
            with Session([os.path.join(d, "V2CFG")], cwd=d, env={"EDITOR": "", "VISUAL": ""}) as s:
                edit_ref(s, d)
                s.wait_for("Error: Dos editor not found, check name and path.", row=24)
                quit_from_screen_editor(s)

    def test_hang_up_in_the_screen_editor_keeps_the_painting(self):
        with temp_dir() as root:
            d = demo_dir(root)
            meadow = read(d, "MAP.DAT")[:SCREEN]
            with Session([os.path.join(d, "V2CFG")], cwd=d) as s:
                open_world(s)
                for _ in range(9):
                    s.send_keys("Down")
                for _ in range(40):
                    s.send_keys("Right")
                s.wait_for("X:41 Y:10", row=21)
                s.send_keys("Enter")
                s.wait_for("Map editor - ? for help", row=24)
                s.send_keys("Escape")
                s.wait_for("Text entry mode", row=23)
                s.send_text("Z")  # typed into the picture; text entry mode stays on
                s.wait_for("X: 2 Y: 1", row=21)
                os.kill(s.program_pid("V2CFG"), signal.SIGHUP)
                check(s.wait_exit() == 0, "exit code")
                check(s.terminal_sane(), "terminal restored")
            saved = read(d, "MAP.DAT")[:SCREEN]
            check(cell(saved, 1, 1)[2] == ord("Z"), "the typed cell saved with the screen")
            check(saved[:31] + saved[37:] == meadow[:31] + meadow[37:], "the rest of the meadow as it was")

    def test_a_long_path_is_offered_whole_and_its_tail_edited(self):
        # The game lies deeper than the 40-wide name field: E offers the whole
        # path, scrolled in the box, and an edit of its tail keeps the rest.
        with temp_dir() as root:
            deep = os.path.join(root, "long_directory_name_for_bbs", "vale_two_game")
            os.makedirs(os.path.dirname(deep))
            os.rename(demo_dir(root), deep)
            # From the directory above, the game's files are named by a path of
            # 51 characters.
            with Session([os.path.join(deep, "V2CFG")], cwd=root) as s:
                open_world(s)
                for _ in range(9):
                    s.send_keys("Down")
                for _ in range(40):
                    s.send_keys("Right")
                s.wait_for("X:41 Y:10", row=21)
                s.send_text("E")
                screen = s.wait_for("what file? ", row=24)
                offered = os.path.relpath(deep, root) + "/CRAP.DAT"
                check(offered[:40] in s.row(24), "the path's beginning in the box", screen)
                s.send_keys("End")
                screen = s.wait_for("/CRAP.DAT", row=24)
                check(len(s.row(24)) <= 80, "the box stays on its row", screen)
                for _ in range(len("CRAP.DAT")):
                    s.send_keys("BSpace")
                s.send_text("OUT.DAT")
                s.send_keys("Enter")
                screen = s.wait_for("MAP ADDED AS RECORD 1", row=24)
            check(os.path.exists(os.path.join(deep, "OUT.DAT")), "written where the whole path says")
            check(len(read(deep, "OUT.DAT")) == SCREEN, "one screen")

    def test_typed_names_that_cannot_be_used_never_end_the_program(self):
        with temp_dir() as root:
            d = demo_dir(root)
            with Session([os.path.join(d, "V2CFG")], cwd=d) as s:
                s.wait_for("VALE II: CONFIGURE 100")
                s.send_text("G")
                s.wait_for("VALE II OPTION EDITOR")
                s.send_text("B250")
                s.send_keys("Enter")
                s.wait_for("(B) Milliseconds between each poll: 250", row=6)
                s.send_text("Q")
                open_world(s)
                # E on a block without a screen, then to a name that cannot be made.
                s.send_text("E")
                s.wait_for("Save/append this map to what file?", row=24)
                s.send_keys("Enter")
                s.wait_for("This block has no map: nothing to extract. (press a key)", row=24)
                s.send_text(" ")
                for _ in range(9):
                    s.send_keys("Down")
                for _ in range(40):
                    s.send_keys("Right")
                s.wait_for("X:41 Y:10", row=21)
                s.send_text("E")
                s.wait_for("Save/append this map to what file?", row=24)
                for _ in range(40):
                    s.send_keys("BSpace")
                s.send_text("/nonexistent/x.dat")
                s.send_keys("Enter")
                s.wait_for("/nonexistent/x.dat: Path not found (press a key)", row=24)
                s.send_text(" ")
                s.wait_for("X:41 Y:10", row=21)
                # L in the screen editor with a file that is not there.
                s.send_keys("Enter")
                s.wait_for("Map editor - ? for help", row=24)
                s.send_text("L")
                s.wait_for("Load map record from what file?", row=24)
                for _ in range(40):
                    s.send_keys("BSpace")
                s.send_text("/nonexistent/y.dat")
                s.send_keys("Enter")
                s.wait_for("That file does not exist. (press a key)", row=24)
                s.send_text(" ")
                s.wait_for("Map editor - ? for help", row=24)
                quit_from_screen_editor(s)
            game = read(d, "GAME.DAT")
            check(game_field(game, "poll_ms") == 250, "the game options edited before were saved")


if __name__ == "__main__":
    BIN = bin_dir_from_argv()
    unittest_main()

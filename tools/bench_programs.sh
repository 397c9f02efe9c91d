#!/usr/bin/env bash
# Benchmark of the two command-line programs (not a timed test):
#   CLEARON on a TRADER.DAT of 100,000 players, side by side with cp of the
#   same file (and cp followed by sync, since CLEARON flushes its new file to
#   the disk before it replaces the old one);
#   MODINST installing and uninstalling a module of 1,000 screen lines, side
#   by side with cp of the bytes it moves (the module's screens and MAP.DAT)
#   and with a dd conv=fsync of the bytes it writes.
# Each figure is the best of three runs.
#
#   tools/bench_programs.sh BUILD/bin [WORK_DIR]
set -euo pipefail
bin=$(cd "${1:?usage: bench_programs.sh BUILD/bin [WORK_DIR]}" && pwd)
work=$(mktemp -d "${2:-${TMPDIR:-/tmp}}/vale-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }
# best_of CMD...: the least wall time of three runs, in seconds.
best_of() {
  local best="" t0 t1 d
  for _ in 1 2 3; do
    t0=$(now)
    "$@"
    t1=$(now)
    d=$(echo "$t1 - $t0" | bc -l)
    if [[ -z $best ]] || (( $(echo "$d < $best" | bc -l) )); then best=$d; fi
  done
  printf '%.3f' "$best"
}
ratio() { printf '%.2f' "$(echo "$1 / $2" | bc -l)"; }

# -- CLEARON ---------------------------------------------------------------
players=100000
python3 - "$work/players.dat" "$players" <<'PY'
import random, sys
path, n = sys.argv[1], int(sys.argv[2])
rnd = random.Random(1)
record = bytearray(rnd.randrange(256) for _ in range(1193 * 64))
with open(path, "wb") as f:
    for i in range(n // 64 + 1):
        count = min(64, n - i * 64)
        if count <= 0:
            break
        for r in range(count):  # every player on now, battling and busy
            base = r * 1193
            record[base + 118] = record[base + 119] = 1
            record[base + 122] = 1
        f.write(record[:count * 1193])
PY
mkdir -p "$work/clearon"
run_clearon() {
  cp "$work/players.dat" "$work/clearon/TRADER.DAT"
  : > "$work/clearon/UPDATE.TMP"
  sync "$work/clearon/TRADER.DAT"
  local t0 t1
  t0=$(now)
  (cd "$work/clearon" && "$bin/CLEARON" > /dev/null)
  t1=$(now)
  echo "$t1 - $t0" | bc -l > "$work/last"
}
clearon_best=""
for _ in 1 2 3; do
  run_clearon
  d=$(cat "$work/last")
  if [[ -z $clearon_best ]] || (( $(echo "$d < $clearon_best" | bc -l) )); then clearon_best=$d; fi
done
clearon_best=$(printf '%.3f' "$clearon_best")
cp_time=$(best_of cp "$work/players.dat" "$work/copy.dat")
cp_sync_time=$(best_of sh -c "cp '$work/players.dat' '$work/copy.dat' && sync '$work/copy.dat'")
size=$(stat -c %s "$work/players.dat")
echo "CLEARON, $players players ($size bytes):"
echo "  CLEARON        ${clearon_best} s"
echo "  cp             ${cp_time} s   CLEARON / cp        = $(ratio "$clearon_best" "$cp_time")"
echo "  cp + sync      ${cp_sync_time} s   CLEARON / cp + sync = $(ratio "$clearon_best" "$cp_sync_time")"

# -- MODINST ---------------------------------------------------------------
lines=1000
mkdir -p "$work/modinst"
python3 - "$work/modinst" "$lines" <<'PY'
import os, random, struct, sys
d, lines = sys.argv[1], int(sys.argv[2])
rnd = random.Random(2)
def screen(name):
    b = name.encode()
    return bytes([len(b)]) + b + bytes(30 - len(b)) + bytes(rnd.randrange(256) for _ in range(11451 - 31))
# MAP.DAT of 500 screens on blocks 1..500; the module replaces those and
# adds screens on blocks 501..1000.
with open(os.path.join(d, "MAP.DAT"), "wb") as f:
    for i in range(500):
        f.write(screen("Map %d" % (i + 1)))
title = b"VALE II:  Far Reach, by Ewan K. Tolkmann"
block_map = [i + 1 if i < 500 else 0 for i in range(1600)]
with open(os.path.join(d, "WORLD.DAT"), "wb") as f:
    f.write(bytes([len(title)]) + title + bytes(60 - len(title)) + struct.pack("<1600h", *block_map) +
            bytes(974) + bytes(1600) + bytes(396))
with open(os.path.join(d, "BIG.dat"), "wb") as f:
    for i in range(lines):
        f.write(screen("Module %d" % (i + 1)))
with open(os.path.join(d, "BIG.rud"), "w") as f:
    f.write("IGMNAME: Big Module\r\n")
    for i in range(lines):
        f.write("REPLACESCREEN: %d %d%s\r\n" % (i + 1, i + 1, " SHOW" if i % 2 else ""))
PY
cp "$work/modinst/MAP.DAT" "$work/map0" && cp "$work/modinst/WORLD.DAT" "$work/world0"
install_best="" uninstall_best=""
for _ in 1 2 3; do
  cp "$work/map0" "$work/modinst/MAP.DAT" && cp "$work/world0" "$work/modinst/WORLD.DAT"
  rm -f "$work/modinst/BIG.sav" "$work/modinst/3rdparty.dat"
  t0=$(now); (cd "$work/modinst" && "$bin/MODINST" BIG > /dev/null); t1=$(now)
  d=$(echo "$t1 - $t0" | bc -l)
  if [[ -z $install_best ]] || (( $(echo "$d < $install_best" | bc -l) )); then install_best=$d; fi
  t0=$(now); (cd "$work/modinst" && "$bin/MODINST" BIG > /dev/null); t1=$(now)
  d=$(echo "$t1 - $t0" | bc -l)
  if [[ -z $uninstall_best ]] || (( $(echo "$d < $uninstall_best" | bc -l) )); then uninstall_best=$d; fi
done
cmp -s "$work/map0" <(head -c "$(stat -c %s "$work/map0")" "$work/modinst/MAP.DAT") ||
  { echo "MODINST benchmark: the uninstall did not restore MAP.DAT" >&2; exit 1; }
install_best=$(printf '%.3f' "$install_best")
uninstall_best=$(printf '%.3f' "$uninstall_best")
move_time=$(best_of sh -c "cp '$work/modinst/BIG.dat' '$work/a' && cp '$work/map0' '$work/b'")
# The bytes an install writes (the backup and the map records: twice the
# module's screens), flushed, as one dd conv=fsync.
cat "$work/modinst/BIG.dat" "$work/modinst/BIG.dat" > "$work/moved"
dd_time=$(best_of dd if="$work/moved" of="$work/c" bs=1M conv=fsync status=none)
echo "MODINST, a module of $lines screen lines (500 replaced, 500 added):"
echo "  install        ${install_best} s   $(printf '%.2f' "$(echo "$install_best * 1000 / $lines" | bc -l)") ms a line"
echo "  uninstall      ${uninstall_best} s   $(printf '%.2f' "$(echo "$uninstall_best * 1000 / $lines" | bc -l)") ms a line"
echo "  cp of the screens moved ${move_time} s   install / cp = $(ratio "$install_best" "$move_time")"
echo "  dd conv=fsync of the $(stat -c %s "$work/moved") bytes written ${dd_time} s   install / dd = $(ratio "$install_best" "$dd_time")"

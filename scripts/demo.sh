#!/usr/bin/env bash
# Builds V2CFG and starts it in demo/, a sample game directory (the program's
# own directory is its game directory).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build
cmake -S . -B build -DVALE_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)" >/dev/null
mkdir -p demo
if [ ! -e demo/GAME.DAT ] && [ -x build/bin/tools/makegame ]; then
  build/bin/tools/makegame demo
fi
cp build/bin/V2CFG build/bin/MODINST build/bin/CLEARON demo/ 2>/dev/null || cp build/bin/V2CFG demo/
cd demo && exec ./V2CFG

#!/usr/bin/env bash
# Builds the programs and starts V2CFG in demo/, a sample game directory that
# keeps its changes between runs (V2CFG started as ./V2CFG works on the
# directory it lies in).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build
echo "Building V2CFG, MODINST and CLEARON in build/ (the first time takes a while)..."
cmake -S . -B build -DVALE_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)"
mkdir -p demo
if [ ! -e demo/GAME.DAT ] && [ -x build/bin/tools/makegame ]; then
  build/bin/tools/makegame demo
fi
cp build/bin/V2CFG build/bin/MODINST build/bin/CLEARON demo/ 2>/dev/null || cp build/bin/V2CFG demo/
cd demo && exec ./V2CFG

#!/usr/bin/env bash
# Installs what is missing, builds the intro and runs it. Escape quits.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/deps.sh"
KVVN_CONFIGURE_ARGS="-DBUILD_TESTING=OFF -DKVVN_BUILD_BENCHMARKS=OFF" \
  "$root/scripts/build.sh" --target kvvn
exec "$root/build/src/shell/kvvn"

#!/usr/bin/env bash
# Installs what is missing, builds the intro and runs it. Escape quits.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/deps.sh"
"$root/scripts/build.sh" --target kvvn
exec "$root/build/src/shell/kvvn"

#!/usr/bin/env bash
# Configures and builds kvvn in build/ (Release). Extra arguments are passed
# to the build, e.g. "--target kvvn"; KVVN_CONFIGURE_ARGS adds arguments to
# the configure step, e.g. "-DBUILD_TESTING=OFF". Video export in
# kvvn-capture is on (KVVN_VIDEO=0 in the environment turns it off).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
video=ON; [ "${KVVN_VIDEO:-1}" = 0 ] && video=OFF
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DKVVN_VIDEO=$video ${KVVN_CONFIGURE_ARGS:-} >/dev/null
cmake --build "$root/build" -j"$(nproc)" "$@"

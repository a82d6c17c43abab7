#!/bin/sh
# Runs a Windows program under Wine, in a Wine prefix of the build's own that
# is made on first use: wine-run.sh PREFIX PROGRAM.exe [ARGUMENTS...]
set -eu
prefix=$1
shift
export WINEPREFIX="$prefix"
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko: the prefix is made offline and quietly.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
wine=$(command -v wine || command -v wine64 || true)
if [ -z "$wine" ]; then
    echo "wine-run.sh: Wine is not installed: install the wine and wine64 packages" >&2
    exit 1
fi
if [ ! -f "$prefix/system.reg" ]; then
    mkdir -p "$prefix"
    # Tests start in parallel; one of them makes the prefix, the others wait.
    flock "$prefix/.lock" sh -c '[ -f "$WINEPREFIX/system.reg" ] || wineboot --init >/dev/null 2>&1; wineserver --wait'
fi
exec "$wine" "$@"

#!/bin/sh
# Runs a command on an X display of its own, a private Xvfb, with a Wine
# prefix that no other test uses, so that the Wine server and Wine's desktop
# process of this run start on that display and end with it:
#   with_private_display.sh PREFIX OUTPUT_FOLDER COMMAND [ARGUMENTS...]
# Nothing it started outlives it: not the Wine processes, not the server.
# The prefix is made here when it is missing, with Wine's own fonts in its
# Fonts folder, as Windows has them (Tahoma above all). OUTPUT_FOLDER is made
# for what the tests leave for people to look at (screenshots).
#
# Run as root, Wine runs as the unprivileged user 65534, as wine-run.sh runs
# it (COMMAND is wine-run.sh): the prefix, the output folder and every Wine
# process of the run then belong to that user.
set -u
prefix=$1
output=$2
shift 2

unprivileged_id=65534

if ! command -v Xvfb >/dev/null 2>&1; then
    echo "with_private_display.sh: Xvfb is not installed: install the xvfb package" >&2
    exit 1
fi
if ! command -v wine >/dev/null 2>&1; then
    echo "with_private_display.sh: Wine is not installed: install the wine and wine64 packages" >&2
    exit 1
fi

as_user() {
    if [ "$(id -u)" -eq 0 ]; then
        setpriv --reuid="$unprivileged_id" --regid="$unprivileged_id" --clear-groups -- "$@"
    else
        "$@"
    fi
}

# One run at a time per prefix.
mkdir -p "$(dirname "$prefix")"
exec 9>"$prefix.lock"
flock 9

mkdir -p "$prefix" "$output"
if [ "$(id -u)" -eq 0 ]; then
    # Where wine-run.sh keeps the prefix when the build folder is closed to
    # the user Wine runs as.
    if ! as_user sh -c '[ -r "$1" ]' sh "$prefix" 2>/dev/null; then
        prefix=${TMPDIR:-/tmp}/syscfg-wine-$(printf '%s' "$prefix" | cksum | cut -d' ' -f1)
        mkdir -p "$prefix"
    fi
    # A prefix that root made once would stay closed to that user.
    if [ "$(stat -c %u "$prefix")" != "$unprivileged_id" ] ||
        { [ -e "$prefix/system.reg" ] && [ "$(stat -c %u "$prefix/system.reg")" != "$unprivileged_id" ]; }; then
        chown -R "$unprivileged_id:$unprivileged_id" "$prefix"
    fi
    chown -R "$unprivileged_id:$unprivileged_id" "$output"
    # Root's own folders are closed to the user Wine runs as.
    export HOME="$prefix"
    unset XDG_RUNTIME_DIR
fi

export WINEPREFIX="$prefix"
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko: the prefix is made offline and quietly.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

# A run that was killed may have left the prefix's server behind, bound to a
# display that is gone.
if [ -f "$prefix/system.reg" ]; then
    as_user wineserver -k 2>/dev/null
    as_user wineserver -w 2>/dev/null
fi

work=$(mktemp -d)
xvfb_pid=
stop() {
    if [ -f "$prefix/system.reg" ]; then
        # Ends whatever Wine process of this run is left, the server last.
        as_user wineserver -k 2>/dev/null
        as_user wineserver -w 2>/dev/null
    fi
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    rm -rf "$work"
}
trap 'stop; exit 1' HUP INT TERM

# Xvfb writes its display number to the -displayfd descriptor once it
# accepts connections. The screen is a laptop's, large enough for the window
# at 192 dots per inch.
Xvfb -displayfd 3 -screen 0 1440x900x24 -nolisten tcp -noreset 3>"$work/display" \
    >/dev/null 2>"$work/xvfb.log" &
xvfb_pid=$!
tries=0
until grep -q '^[0-9][0-9]*$' "$work/display" 2>/dev/null; do
    tries=$((tries + 1))
    if [ "$tries" -gt 300 ] || ! kill -0 "$xvfb_pid" 2>/dev/null; then
        echo "with_private_display.sh: Xvfb did not start:" >&2
        cat "$work/xvfb.log" >&2
        stop
        exit 1
    fi
    sleep 0.1
done
DISPLAY=:$(cat "$work/display")
export DISPLAY

# A prefix is whole once Windows' own DLLs are in it. On a busy machine
# wineboot has been seen to stop after its first files, leaving a prefix in
# which no program starts ("could not load kernel32.dll"): such a prefix is
# made again, its wineboot's output shown.
tries=0
until [ -f "$prefix/drive_c/windows/system32/kernel32.dll" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 3 ]; then
        echo "with_private_display.sh: Wine could not make the prefix $prefix" >&2
        stop
        exit 1
    fi
    if [ -f "$prefix/system.reg" ]; then
        echo "with_private_display.sh: wineboot left $prefix without kernel32.dll; making it again:" >&2
        cat "$work/wineboot.log" >&2 2>/dev/null
        as_user wineserver -k 2>/dev/null
        as_user wineserver -w 2>/dev/null
        find "$prefix" -mindepth 1 -maxdepth 1 -exec rm -rf {} +
    fi
    as_user wineboot --init >"$work/wineboot.log" 2>&1
    as_user wineserver -w
done
# No window manager runs on the private display: Wine then draws the
# windows' frames itself, as Windows does, and hides a window at once
# instead of waiting for a window manager to confirm it.
if ! grep -q '^"Managed"="N"' "$prefix/user.reg" 2>/dev/null; then
    as_user wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    as_user wineserver -w
fi
# The dots per inch that a test gives the programs it starts, left set by a
# run that was killed, would be every later program's.
if awk '/^\[/ { desktop = ($0 ~ /^\[Control Panel\\\\Desktop\]/) }
        desktop && /^"LogPixels"=/ { found = 1 }
        END { exit !found }' "$prefix/user.reg" 2>/dev/null; then
    as_user wine reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f >/dev/null 2>&1
    as_user wineserver -w
fi
# Debian's Wine looks for the fonts of the fonts-wine package where they are
# not; in the prefix's Fonts folder it finds them.
for font in /usr/share/wine/fonts/*.ttf; do
    if [ -e "$font" ] && [ -d "$prefix/drive_c/windows/Fonts" ]; then
        as_user ln -sf "$font" "$prefix/drive_c/windows/Fonts/"
    fi
done

"$@"
status=$?
stop
exit "$status"

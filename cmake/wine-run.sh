#!/bin/sh
# Runs a Windows program under Wine, in a Wine prefix of the build's own that
# is made on first use:
#
#   wine-run.sh PREFIX PROGRAM.exe [ARGUMENTS...]
#   wine-run.sh --init PREFIX     makes the prefix and starts its Wine session
#   wine-run.sh --stop PREFIX     ends every Wine process of the prefix
#
# Run as root, Wine runs as the unprivileged user 65534, whom file permissions
# stop as they stop a Windows user; root would pass every one of them.
#
# With SYSCFG_WINE_DISPLAY=xvfb the program gets an X server of its own (Wine
# draws windows through X), in a prefix of its own whose Wine processes end
# with the program, before the X server does. Such runs must not overlap.
set -eu

unprivileged_id=65534

mode=run
case "${1:-}" in
--init) mode=init; shift ;;
--stop) mode=stop; shift ;;
esac
prefix=$1
shift
case "$prefix" in /*) ;; *) prefix=$PWD/$prefix ;; esac
if [ "$mode" = run ]; then
    program=$1
    shift
    case "$program" in /*) ;; *) program=$PWD/$program ;; esac
fi

wine=$(command -v wine || command -v wine64 || true)
if [ -z "$wine" ]; then
    echo "wine-run.sh: Wine is not installed: install the wine and wine64 packages" >&2
    exit 1
fi
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)

as_user() {
    if [ "$(id -u)" -eq 0 ]; then
        setpriv --reuid="$unprivileged_id" --regid="$unprivileged_id" --clear-groups -- "$@"
    else
        "$@"
    fi
}

# Whether the user that Wine runs as can reach and read `path`.
user_can_read() {
    as_user sh -c '[ -r "$1" ]' sh "$1" 2>/dev/null
}

# As root, the prefix belongs to the unprivileged user, as Wine requires. When
# the build folder is closed to that user (a clone under /root), the prefix
# lives in the shared temporary folder instead, named after the build's.
if [ "$(id -u)" -eq 0 ]; then
    mkdir -p "$prefix"
    if ! user_can_read "$prefix"; then
        prefix=${TMPDIR:-/tmp}/syscfg-wine-$(printf '%s' "$prefix" | cksum | cut -d' ' -f1)
        mkdir -p "$prefix"
    fi
fi

stop_prefix() {
    [ -d "$1" ] || return 0
    WINEPREFIX="$1" as_user "$wineserver" -k >/dev/null 2>&1 || true
    WINEPREFIX="$1" as_user "$wineserver" -w >/dev/null 2>&1 || true
    # A file that a test made unreadable, Wine can neither give its access
    # back nor delete: it cannot open it. Its test folder goes here.
    rm -rf "$1"/drive_c/users/*/Temp/syscfg-test-*
}

if [ "$mode" = stop ]; then
    stop_prefix "$prefix"
    stop_prefix "$prefix-x11"
    exit 0
fi

display=false
if [ "${SYSCFG_WINE_DISPLAY:-}" = xvfb ]; then
    display=true
    prefix=$prefix-x11
    if ! command -v xvfb-run >/dev/null 2>&1; then
        echo "wine-run.sh: xvfb-run is missing: install the xvfb and xauth packages" >&2
        exit 1
    fi
fi

mkdir -p "$prefix"
[ "$(id -u)" -eq 0 ] && chown "$unprivileged_id:$unprivileged_id" "$prefix"

export WINEPREFIX="$prefix"
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko: the prefix is made offline and quietly.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
if [ "$(id -u)" -eq 0 ]; then
    # Root's own folders are closed to the user Wine runs as.
    export HOME="$prefix"
    unset XDG_RUNTIME_DIR
    cd "$prefix"
fi

# A prefix is whole once Windows' own DLLs are in it. On a busy machine
# wineboot has been seen to stop after its first files, leaving a prefix in
# which no program starts ("could not load kernel32.dll"): such a prefix is
# made again, its wineboot's output shown.
if [ ! -f "$prefix/drive_c/windows/system32/kernel32.dll" ]; then
    # Tests start in parallel; one of them makes the prefix, the others wait.
    as_user flock "$prefix/.lock" sh -c '
        whole() { [ -f "$WINEPREFIX/drive_c/windows/system32/kernel32.dll" ]; }
        for try in 1 2 3; do
            whole && exit 0
            if [ -f "$WINEPREFIX/system.reg" ]; then
                echo "wine-run.sh: wineboot left $WINEPREFIX without kernel32.dll; making it again:" >&2
                cat "$WINEPREFIX/.wineboot.log" >&2 2>/dev/null
                wineserver -k 2>/dev/null
                wineserver -w
                find "$WINEPREFIX" -mindepth 1 -maxdepth 1 ! -name .lock -exec rm -rf {} +
            fi
            wineboot --init >"$WINEPREFIX/.wineboot.log" 2>&1
            wineserver --wait
        done
        whole' || { echo "wine-run.sh: Wine could not make the prefix $prefix" >&2; exit 1; }
fi

if [ "$mode" = init ]; then
    # One Wine session for the whole test run, so that each test's program
    # starts in a fraction of a second; it ends a minute after its last
    # program, should --stop never come.
    as_user "$wineserver" -p60 </dev/null >/dev/null 2>&1
    # Wine's own services start with the first program and live as long as
    # the session; started here, they hold no test's output open.
    as_user "$wine" cmd /c exit </dev/null >/dev/null 2>&1 || true
    exit 0
fi

# A program that the user Wine runs as cannot read runs from a copy.
copy=
if ! user_can_read "$program"; then
    copy=$(as_user mktemp -d "$prefix/run-XXXXXX")
    cp "$program" "$copy/"
    program=$copy/$(basename "$program")
    chmod a+r "$program"
fi

status=0
if $display; then
    # Wine's own processes (the desktop among them) end before the X server.
    as_user xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
        sh -c '"$@"; status=$?; "$0" -k; "$0" -w; exit $status' "$wineserver" "$wine" "$program" "$@" ||
        status=$?
else
    as_user "$wine" "$program" "$@" || status=$?
fi
[ -n "$copy" ] && rm -rf "$copy"
exit $status

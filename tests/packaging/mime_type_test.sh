#!/bin/sh
# What a file manager makes of a file named system.cfg once the package is
# installed: the MIME type that its glob gives the file, and the editor's
# desktop entry among the applications for that type ("Open with").
#   mime_type_test.sh MIME_PACKAGE_XML DESKTOP_ENTRY
# The type database is built with update-mime-database into a folder of the
# test, beside the system's own, and asked through GIO, as GNOME's and most
# other file managers ask it. Exits 77 (skipped) where a tool is missing.
set -eu
package=$1
entry=$2
type=application/x-aion-system-cfg

for tool in update-mime-database:shared-mime-info update-desktop-database:desktop-file-utils \
    gio:libglib2.0-bin; do
    if ! command -v "${tool%%:*}" >/dev/null 2>&1; then
        echo "skipped: ${tool%%:*} is not installed (Debian package ${tool#*:})"
        exit 77
    fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/data/mime/packages" "$work/data/applications" "$work/home" "$work/config" \
    "$work/files" "$work/bin"
cp "$package" "$work/data/mime/packages/"
cp "$entry" "$work/data/applications/"

# The test's folders first, then the system's, whose types the others get.
export XDG_DATA_HOME="$work/home"
export XDG_CONFIG_HOME="$work/config"
export XDG_DATA_DIRS="$work/data:/usr/share"
update-mime-database "$work/data/mime"

# GIO offers a desktop entry only when the program it starts is on PATH, as
# the package puts the editor; a stand-in here notes the file it was given.
{
    echo '#!/bin/sh'
    echo "printf '%s\\n' \"\$@\" >\"$work/opened.part\" && mv \"$work/opened.part\" \"$work/opened\""
} >"$work/bin/syscfg-editor"
chmod +x "$work/bin/syscfg-editor"
PATH="$work/bin:$PATH"
# What desktop-file-utils' trigger does when the package installs the entry.
update-desktop-database "$work/data/applications"

failed=0
type_of() {
    gio info -a standard::content-type "$1" | sed -n 's/^ *standard::content-type: //p'
}
# A file as the game stores it: three plain lines, then the complemented rest.
expect() {
    name=$1
    wanted=$2
    printf 'x\r\ny\r\nz\r\n\276\275\302\316\r\n' >"$work/files/$name"
    found=$(type_of "$work/files/$name")
    if [ "$wanted" = yes ] && [ "$found" != "$type" ]; then
        echo "FAILED: $name is $found, not $type"
        failed=1
    elif [ "$wanted" = no ] && [ "$found" = "$type" ]; then
        echo "FAILED: $name is $type, which only files named system.cfg are"
        failed=1
    else
        echo "ok: $name is $found"
    fi
    rm "$work/files/$name"
}
expect system.cfg yes
# Copied from Windows, whose names keep no case.
expect System.cfg yes
expect system.cfg.bak no
expect old-system.cfg no
expect other.cfg no

# "Open with": the desktop entry is registered for the type, and opening
# the file starts the editor with it.
if gio mime "$type" | grep -q "syscfg-editor.desktop"; then
    echo "ok: $type is registered to syscfg-editor.desktop"
else
    echo "FAILED: no application is registered for $type:"
    gio mime "$type"
    failed=1
fi
game="$work/files/Aion Game"
mkdir -p "$game"
printf 'x\r\ny\r\nz\r\n' >"$game/system.cfg"
gio open "$game/system.cfg" || echo "gio open exited $?"
# The stand-in runs apart from gio: wait for its note, up to 20 seconds.
tries=0
until [ -e "$work/opened" ] || [ "$tries" -ge 200 ]; do
    tries=$((tries + 1))
    sleep 0.1
done
if [ "$(cat "$work/opened" 2>/dev/null)" = "$game/system.cfg" ]; then
    echo "ok: opening system.cfg starts syscfg-editor \"$game/system.cfg\""
else
    echo "FAILED: opening system.cfg started no syscfg-editor with it"
    failed=1
fi
exit "$failed"

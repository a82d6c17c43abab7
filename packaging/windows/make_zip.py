"""Writes the Windows zip the same way every time: sorted names, one fixed
time for every entry, no owner or permission bits of this machine, and text
files in CRLF, and with a byte order mark where they are not plain ASCII, so
that Notepad shows them in UTF-8.

    make_zip.py OUTPUT.zip NAME=PATH... [--text NAME=PATH...]

Each NAME=PATH puts the file PATH into the zip as NAME; the ones after
--text are text. Several PATHs joined by "+" are put one after the other.
The time is SOURCE_DATE_EPOCH's, in UTC.
"""

import os
import sys
import time
import zipfile

# A zip entry's time is a local date and time from 1980 on.
EARLIEST_ZIP_TIME = (1980, 1, 1, 0, 0, 0)


def entry_time():
    epoch = int(os.environ["SOURCE_DATE_EPOCH"])
    return max(EARLIEST_ZIP_TIME, time.gmtime(epoch)[:6])


def read(paths, text):
    content = b"".join(open(path, "rb").read() for path in paths.split("+"))
    if not text:
        return content
    lines = content.decode("utf-8").replace("\r\n", "\n").replace("\n", "\r\n")
    mark = "" if lines.isascii() else "\ufeff"
    return (mark + lines).encode("utf-8")


def main(arguments):
    output, entries, text = arguments[0], {}, False
    for argument in arguments[1:]:
        if argument == "--text":
            text = True
            continue
        name, paths = argument.split("=", 1)
        entries[name] = read(paths, text)

    when = entry_time()
    with zipfile.ZipFile(output, "w") as archive:
        for name in sorted(entries):
            info = zipfile.ZipInfo(name, date_time=when)
            info.compress_type = zipfile.ZIP_DEFLATED
            # Made on MS-DOS terms: no Unix owner or mode in the entry.
            info.create_system = 0
            info.external_attr = 0
            archive.writestr(info, entries[name], compresslevel=9)


if __name__ == "__main__":
    main(sys.argv[1:])

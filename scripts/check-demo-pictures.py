#!/usr/bin/env python3
"""Checks the pictures of a game directory (by default the bundled demo) for
what `morvane --lint` does not look at: that every picture the script names
and the ones the engine loads by default have sane PNG or BMP headers, that
animation cells divide the picture width (before and after the engine halves
it on loading) and the cell durations match the cell count, and that the
directory stays well under 1 MB.

    python3 scripts/check-demo-pictures.py [game-directory]

Exit status 0 when nothing is wrong, 1 otherwise.
"""

import os
import re
import struct
import sys

SIZE_LIMIT = 1024 * 1024
DEFAULT_PICTURES = ["cursor0.bmp", "cursor1.bmp", "uoncur.bmp", "uoffcur.bmp", "doncur.bmp", "doffcur.bmp"]


def picture_size(data):
    if data[:8] == b"\x89PNG\r\n\x1a\n" and data[12:16] == b"IHDR":
        return struct.unpack(">II", data[16:24])
    if data[:2] == b"BM" and len(data) >= 26:
        w, h = struct.unpack("<ii", data[18:26])
        return w, abs(h)
    return None


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                              "..", "demo")
    listing = {name.lower(): name for name in os.listdir(root)}
    errors = []

    def check(where, name, cells=1):
        real = listing.get(name.replace("\\", "/").lower())
        if real is None:
            return  # the lint reports missing files
        size = picture_size(open(os.path.join(root, real), "rb").read())
        if size is None:
            errors.append("%s: not a PNG or BMP file: %s" % (where, name))
            return
        w, h = size
        if not (0 < w <= 4096 and 0 < h <= 4096):
            errors.append("%s: absurd picture size %dx%d: %s" % (where, w, h, name))
        elif w % cells or (w // 2) % cells:
            errors.append("%s: %d cells do not divide the width %d of %s" % (where, cells, w, name))

    script = open(os.path.join(root, "0.txt"), "rb").read()
    for no, line in enumerate(script.split(b"\n"), 1):
        for tagged in re.findall(rb'"([^"\n]*)"', line):
            where = "0.txt:%d" % no
            cells = 1
            if tagged.startswith(b":"):
                end = tagged.find(b";")
                if end < 0 or tagged[1:end].lstrip(b" ").startswith(b"s"):
                    continue  # no file, or a text sprite
                m = re.search(rb"/(\d+)", tagged[1:end])
                if m:
                    cells = int(m.group(1))
                    if cells == 0:
                        errors.append("%s: image tag with 0 cells" % where)
                        continue
                    durations = re.match(rb",<([\d,]*)>", tagged[1:end][m.end():])
                    if durations and len(durations.group(1).split(b",")) != cells:
                        errors.append("%s: %d cells but %d durations"
                                      % (where, cells, len(durations.group(1).split(b","))))
                tagged = tagged[end + 1:]
            name = tagged.decode("cp932", "replace")
            if re.search(r"\.(png|bmp|jpg|jpeg)$", name, re.I):
                check(where, name, cells)
    for name in DEFAULT_PICTURES:
        if name not in listing:
            errors.append("%s: missing (the engine loads it by default)" % name)
        else:
            check(name, name, 3 if name.startswith("cursor") else 1)
    total = sum(os.path.getsize(os.path.join(root, f)) for f in os.listdir(root)
                if os.path.isfile(os.path.join(root, f)))
    if total >= SIZE_LIMIT:
        errors.append("the game directory holds %d bytes; keep it under %d" % (total, SIZE_LIMIT))
    for e in errors:
        print("error:", e)
    if errors:
        return 1
    print("demo pictures OK: %d bytes in the game directory" % total)
    return 0


if __name__ == "__main__":
    sys.exit(main())

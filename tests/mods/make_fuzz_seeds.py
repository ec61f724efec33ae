#!/usr/bin/env python3
"""Writes the seed inputs of the mod runtime's fuzz targets.

Regenerate with: python3 tests/mods/make_fuzz_seeds.py fuzz/seeds
(mods_zip: small zipfile archives; mods_inflate: 4-byte little-endian size,
then a raw DEFLATE stream from zlib; mods_manifest and mods_state: our own
small files in the formats' subset). Output is deterministic.
"""
import io
import os
import struct
import sys
import zipfile
import zlib

OUT = sys.argv[1]
SHA = "0123456789abcdef" * 4
TEXT = b"sprite plane window scroll palette " * 12


def put(target, name, data):
    os.makedirs(os.path.join(OUT, target), exist_ok=True)
    with open(os.path.join(OUT, target, name), "wb") as f:
        f.write(data)


def archive(members):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as zf:
        for name, data, method in members:
            info = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
            zf.writestr(info, data, compress_type=method)
    return buf.getvalue()


put("mods_zip", "mixed.zip", archive([("a.txt", TEXT, zipfile.ZIP_DEFLATED), ("dir/", b"", zipfile.ZIP_STORED),
                                      ("dir/b.bin", b"\0\1\2\3", zipfile.ZIP_STORED)]))
put("mods_zip", "backslash.zip", archive([("d\\e.txt", b"x" * 40, zipfile.ZIP_DEFLATED)]))
put("mods_zip", "empty.zip", archive([]))

for level in (0, 1, 6, 9):
    for strategy, data in (("text", TEXT), ("runs", b"\x55" * 600)):
        c = zlib.compressobj(level, zlib.DEFLATED, -15)
        put("mods_inflate", "%s_%d" % (strategy, level), struct.pack("<I", len(data)) + c.compress(data) + c.flush())

put("mods_manifest", "full.toml", ("""format_version = 1
id = "demo"
version = "1.0.0"
name = "Demo" # comment
[[target]]
game_id = "game"
rom_sha256 = "%s"
[[feature]]
id = "f"
name = "F \\"quoted\\""
requires = "demo/g, other/h"
default_enabled = true
[[feature]]
id = "g"
name = "G"
[[option]]
feature = "f"
id = "level"
label = "Level"
type = "integer"
min = -4
max = 8
step = 4
default = 4
[[option]]
feature = "f"
id = "mode"
label = "Mode"
type = "choice"
default = "a"
[[option.choice]]
value = "a"
label = "A"
[[resource]]
feature = "f"
id = "disc"
label = "Disc"
sha256 = "%s"
size = 12
[[external_rom]]
feature = "g"
id = "dir"
label = "Folder"
format = "folder"
[[plugin]]
feature = "f"
id = "p"
""" % (SHA, SHA)).encode())

put("mods_state", "state.toml", b"""format_version = 1

[[package]]
id = "demo"
version = "1.0"

[[feature]]
package_id = "demo"
id = "f"
enabled = true

[feature.values]
speed = "3"

[[resource]]
package_id = "demo"
feature_id = "f"
id = "disc"
path = "/games/disc # 1.bin"

[[resource]]
package_id = "demo"
id = "disc"
path = "x"
""")

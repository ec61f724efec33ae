#!/usr/bin/env python3
"""Independent active-mods identity: identity_reference.py SET.json... prints,
one line per file, the SHA-256 hex of the item sequence for the active set
described in SET.json:
{"game_id", "rom_sha256", "packages": [{"id", "version", "root",
 "features": [{"id", "options": [[id, value]], "resources": [[id, path|null]]}]}]}
Packages and features are listed as the test expects them to be active, in
identity order. Items are an 8-byte little-endian length and the bytes.
"""
import hashlib
import json
import os
import struct
import sys


def item(out, text):
    data = text.encode() if isinstance(text, str) else text
    out += struct.pack("<Q", len(data)) + data


def file_hex(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def content(out, path):
    if os.path.isfile(path):
        item(out, "file")
        item(out, file_hex(path))
        return
    files = {}
    for top, dirs, names in os.walk(path):
        for name in names:
            full = os.path.join(top, name)
            files[os.path.relpath(full, path).replace(os.sep, "/").encode()] = full
    item(out, "directory")
    item(out, str(len(files)))
    for rel in sorted(files):
        item(out, rel)
        item(out, file_hex(files[rel]))


def identity(path):
    with open(path, encoding="utf-8") as f:
        spec = json.load(f)
    out = bytearray()
    item(out, "vb-active-mods-v1")
    item(out, spec["game_id"])
    item(out, spec["rom_sha256"])
    for package in spec["packages"]:
        item(out, "package")
        item(out, package["id"])
        item(out, package["version"])
        content(out, package["root"])
        for feature in package["features"]:
            item(out, "feature")
            item(out, feature["id"])
            for option_id, value in feature.get("options", []):
                item(out, "option")
                item(out, option_id)
                item(out, value)
            for resource_id, path in feature.get("resources", []):
                item(out, "resource")
                item(out, resource_id)
                if path is None:
                    item(out, "unselected")
                else:
                    content(out, path)
    return hashlib.sha256(out).hexdigest()


for set_path in sys.argv[1:]:
    print(identity(set_path))

#!/usr/bin/env python3
"""Builds the ZIP fixtures of the mod runtime tests into one directory.

Run by the build (tests/mods/CMakeLists.txt): make_zip_fixtures.py OUT_DIR.
Archives come from Python's zipfile and, where installed, Info-ZIP's zip.
Every archive NAME.zip that parses gets NAME.list: one line per member from
zipfile.infolist(), tab-separated: name (backslashes as "/"), method, CRC-32,
compressed size, uncompressed size, local header offset, 1 for a directory.
Raw DEFLATE streams from Python's zlib go to NAME.deflate with the original
bytes in NAME.bin. Everything is made from seeded random data and our own text.
"""
import os
import random
import shutil
import struct
import subprocess
import sys
import zipfile
import zlib

OUT = sys.argv[1]


def text_bytes(n, seed):
    rng = random.Random(seed)
    words = ["sprite", "plane", "window", "scroll", "palette", "vblank", "hblank", "dma", "fifo", "z80",
             "ym2612", "psg", "pad", "start", "mode", "\n", "    ", "0x", "42", "ff"]
    out = bytearray()
    while len(out) < n:
        out += rng.choice(words).encode() + b" "
    return bytes(out[:n])


def random_bytes(n, seed):
    return random.Random(seed).randbytes(n)


def write_list(path, zf):
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        for i in zf.infolist():
            name = i.filename.replace("\\", "/")
            f.write("\t".join([name, str(i.compress_type), str(i.CRC), str(i.compress_size), str(i.file_size),
                               str(i.header_offset), "1" if i.is_dir() else "0"]) + "\n")


def listed(name):
    path = os.path.join(OUT, name + ".zip")
    with zipfile.ZipFile(path) as zf:
        write_list(os.path.join(OUT, name + ".list"), zf)


def add(zf, name, data, method=zipfile.ZIP_DEFLATED, level=None, attr=None):
    info = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
    info.compress_type = method
    if attr is not None:
        info.external_attr = attr
    zf.writestr(info, data, compress_type=method, compresslevel=level)


def make(name, members, comment=b""):
    with zipfile.ZipFile(os.path.join(OUT, name + ".zip"), "w") as zf:
        for m in members:
            add(zf, *m) if isinstance(m, tuple) else add(zf, **m)
        zf.comment = comment


def zipfile_archives():
    text = text_bytes(70000, 1)
    members = [
        ("readme.txt", text[:1000], zipfile.ZIP_STORED),
        ("data/level1.txt", text, zipfile.ZIP_DEFLATED, 1),
        ("data/level6.txt", text, zipfile.ZIP_DEFLATED, 6),
        ("data/level9.bin", random_bytes(20000, 2), zipfile.ZIP_DEFLATED, 9),
        ("data/runs.bin", b"\0" * 50000 + b"\x55" * 30000, zipfile.ZIP_DEFLATED, 9),
        ("empty.txt", b"", zipfile.ZIP_STORED),
        ("empty_deflated.txt", b"", zipfile.ZIP_DEFLATED),
        ("folder/", b"", zipfile.ZIP_STORED),
        ("deep/er/still/file.txt", b"deep\n", zipfile.ZIP_DEFLATED, 0),
        ("com10.txt", b"not a device", zipfile.ZIP_STORED),
        ("double//slash.txt", b"two slashes", zipfile.ZIP_STORED),
    ]
    make("mixed", members)
    listed("mixed")
    make("backslash", [("dir\\sub\\file.txt", b"backslash names", zipfile.ZIP_DEFLATED)])
    listed("backslash")
    make("empty", [])
    listed("empty")
    make("long_comment", [("a.txt", b"a")], comment=b"c" * 65535)
    listed("long_comment")
    shutil.copy(os.path.join(OUT, "long_comment.zip"), os.path.join(OUT, "comment_too_far.zip"))
    with open(os.path.join(OUT, "comment_too_far.zip"), "ab") as f:
        f.write(b"x")  # end record now 65,558 bytes from the end
    make("entries_4096", [("f%04d" % i, b"", zipfile.ZIP_STORED) for i in range(4096)])
    listed("entries_4096")
    make("entries_4097", [("f%04d" % i, b"", zipfile.ZIP_STORED) for i in range(4097)])

    unsafe = {
        "parent": "../evil.txt", "inner_parent": "a/../../b", "dot": "a/./b", "absolute": "/etc/x",
        "lead_backslash": "\\lead", "drive": "c:x", "drive_upper": "C:/x", "device_nul": "nul.txt",
        "device_com1": "dir/COM1.log", "device_lpt9": "LPT9", "star": "a*b", "question": "a?b",
        "colon": "a:b", "pipe": "a|b", "lt": "a<b", "quote": "a\"b", "control": "a\x01b", "trailing_dot": "dir./f",
        "trailing_blank": "f ", "too_long": "x" * 513, "double_trailing": "d//", "only_slash": "/",
    }
    for key, name in unsafe.items():
        make("unsafe_" + key, [(name, b"x", zipfile.ZIP_STORED)])
    make("safe_512", [("x" * 512, b"x", zipfile.ZIP_STORED)])
    listed("safe_512")
    make("unsafe_link_attr", [{"name": "link", "data": b"target", "method": zipfile.ZIP_STORED,
                                 "attr": (0o120777 << 16)}])
    make("unsafe_reparse_attr", [{"name": "junction", "data": b"x", "method": zipfile.ZIP_STORED, "attr": 0x400}])
    make("duplicate_case", [("Readme.txt", b"1", zipfile.ZIP_STORED), ("README.TXT", b"2", zipfile.ZIP_STORED)])
    make("duplicate_dir", [("a/", b"", zipfile.ZIP_STORED), ("a", b"2", zipfile.ZIP_STORED)])


def patch_central(path, sizes):
    """Sets the uncompressed size of central entry i to sizes[i]."""
    data = bytearray(open(path, "rb").read())
    at, i = 0, 0
    while True:
        at = data.find(b"PK\x01\x02", at)
        if at < 0 or i >= len(sizes):
            break
        struct.pack_into("<I", data, at + 24, sizes[i])
        at += 46
        i += 1
    open(path, "wb").write(data)


def size_limit_archives():
    for name, sizes in (("total_exact", [0x08000000, 0x08000000]), ("total_over", [0x08000000, 0x08000001])):
        make(name, [("a.bin", b"a", zipfile.ZIP_STORED), ("b.bin", b"b", zipfile.ZIP_STORED)])
        patch_central(os.path.join(OUT, name + ".zip"), sizes)


def bomb_archive(name, copies):
    """Many central entries pointing at one deflated payload of 1 MiB zeros."""
    payload = zlib.compressobj(9, zlib.DEFLATED, -15)
    body = payload.compress(b"\0" * (1 << 20)) + payload.flush()
    crc = zlib.crc32(b"\0" * (1 << 20))
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 8, 0, 0, crc, len(body), 1 << 20, 5, 0) + b"zeros" + body
    central = b""
    for i in range(copies):
        n = ("z%04d" % i).encode()
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 8, 0, 0, crc, len(body), 1 << 20,
                               len(n), 0, 0, 0, 0, 0, 0) + n
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, copies, copies, len(central), len(local), 0)
    open(os.path.join(OUT, name + ".zip"), "wb").write(local + central + end)


def info_zip_archives():
    if not shutil.which("zip"):
        print("make_zip_fixtures: zip not installed; Info-ZIP fixtures skipped", file=sys.stderr)
        return
    tree = os.path.join(OUT, "tree")
    shutil.rmtree(tree, ignore_errors=True)
    os.makedirs(os.path.join(tree, "sub", "deeper"))
    os.makedirs(os.path.join(tree, "empty_dir"))
    files = {"a.txt": text_bytes(5000, 3), "sub/b.bin": random_bytes(3000, 4),
             "sub/deeper/c.txt": text_bytes(100000, 5), "zero.txt": b"", "runs.bin": b"\x07" * 70000}
    for rel, data in files.items():
        open(os.path.join(tree, rel), "wb").write(data)

    def zip_cmd(name, *args, inputs=(".",)):
        target = os.path.join(OUT, name + ".zip")
        if os.path.exists(target):
            os.remove(target)
        subprocess.run(["zip", "-q", "-X", *args, target, *inputs], cwd=tree, check=True)

    zip_cmd("infozip_r", "-r")
    listed("infozip_r")
    zip_cmd("infozip_store", "-r", "-0")
    listed("infozip_store")
    zip_cmd("infozip_best", "-r", "-9")
    listed("infozip_best")
    zip_cmd("infozip_nodirs", "-r", "-D")
    listed("infozip_nodirs")
    zip_cmd("infozip_encrypted", "-P", "secret", inputs=("a.txt",))
    if subprocess.run(["zip", "-Z", "bzip2", "-q", os.path.join(OUT, "probe.zip"), "a.txt"], cwd=tree,
                      capture_output=True).returncode == 0:
        zip_cmd("infozip_bzip2", "-Z", "bzip2", inputs=("a.txt",))
        os.remove(os.path.join(OUT, "probe.zip"))
    link_tree = os.path.join(OUT, "link_tree")
    shutil.rmtree(link_tree, ignore_errors=True)
    os.makedirs(link_tree)
    open(os.path.join(link_tree, "real.txt"), "w").write("real")
    os.symlink("real.txt", os.path.join(link_tree, "link.txt"))
    target = os.path.join(OUT, "infozip_symlink.zip")
    if os.path.exists(target):
        os.remove(target)
    subprocess.run(["zip", "-q", "-y", target, "real.txt", "link.txt"], cwd=link_tree, check=True)


def deflate_streams():
    data = {"text": text_bytes(200000, 6), "random": random_bytes(100000, 7), "runs": b"ab" * 100000}
    for key, raw in data.items():
        for level in (0, 1, 6, 9):
            c = zlib.compressobj(level, zlib.DEFLATED, -15)
            stream = c.compress(raw) + c.flush()
            open(os.path.join(OUT, "%s_%d.deflate" % (key, level)), "wb").write(stream)
        open(os.path.join(OUT, key + ".bin"), "wb").write(raw)


os.makedirs(OUT, exist_ok=True)
zipfile_archives()
size_limit_archives()
bomb_archive("bomb_200", 200)
bomb_archive("bomb_300", 300)
info_zip_archives()
deflate_streams()
open(os.path.join(OUT, "stamp"), "w").write("ok\n")

#!/usr/bin/env python3
"""Writes the picture seeds: fuzz/picture_seeds.py OUT_DIR

Pictures of every shape the launcher's loader meets, small: PNG of every
colour type and depth (palette, 16-bit, interlaced, transparency), TGA of
every type (colour-mapped, true-colour, grey, raw and run-length, both row
orders), JPEG baseline, progressive, grey and CMYK (made by libjpeg-turbo
through ctypes), and the damaged forms of each (cut short, huge sizes, bad
tables, bad CRCs). A name starting "ok-" is a picture that must load;
"refused-" one that must not; "any-" one that may do either (a damaged JPEG
past its header decodes partly, as a viewer shows it). tests/launcher
loads each and checks that; the fuzz targets start from them.
"""
import base64
import ctypes
import os
import struct
import sys
import zlib

OUT = sys.argv[1] if len(sys.argv) > 1 else "."
W, H = 5, 3


def put(name, data):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


# ---------------------------------------------------------------- PNG

def chunk(kind, body, crc=None):
    c = zlib.crc32(kind + body) if crc is None else crc
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", c & 0xFFFFFFFF)


def pack_row(samples, depth):
    if depth == 8:
        return bytes(samples)
    if depth == 16:
        return b"".join(struct.pack(">H", s) for s in samples)
    out, acc, n = bytearray(), 0, 0
    for s in samples:
        acc = (acc << depth) | s
        n += depth
        if n == 8:
            out.append(acc)
            acc, n = 0, 0
    if n:
        out.append(acc << (8 - n))
    return bytes(out)


ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def png(colour, depth, pixels, w=W, h=H, interlace=0, extra=b"", plte=None):
    """pixels: rows of sample tuples."""
    raw = bytearray()
    passes = ADAM7 if interlace else [(0, 0, 1, 1)]
    for x0, y0, dx, dy in passes:
        for y in range(y0, h, dy):
            row = [s for x in range(x0, w, dx) for s in pixels[y][x]]
            if row:
                raw += b"\0" + pack_row(row, depth)
    body = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, colour, 0, 0, interlace))
    if plte:
        body += chunk(b"PLTE", plte)
    return body, extra, zlib.compress(bytes(raw), 9)


def png_file(colour, depth, pixels, **kw):
    head, extra, idat = png(colour, depth, pixels, **kw)
    return head + extra + chunk(b"IDAT", idat) + chunk(b"IEND", b"")


def grid(f):
    return [[f(x, y) for x in range(W)] for y in range(H)]


def png_seeds():
    for depth in (1, 2, 4, 8, 16):
        top = (1 << depth) - 1
        put("ok-png-grey%d.png" % depth, png_file(0, depth, grid(lambda x, y: ((x + y) % (top + 1),))))
        if depth <= 8:
            pal = bytes(v for i in range(1 << depth) for v in (i * 40 % 256, 255 - i, i * 7 % 256))
            trns = chunk(b"tRNS", bytes(range(0, 256, 64))[: 1 << depth])
            put("ok-png-palette%d.png" % depth,
                png_file(3, depth, grid(lambda x, y: ((x * 3 + y) % (1 << depth),)), plte=pal, extra=trns))
    for depth in (8, 16):
        top = (1 << depth) - 1
        put("ok-png-rgb%d.png" % depth, png_file(2, depth, grid(lambda x, y: (x * top // 4, y * top // 2, top))))
        put("ok-png-greyalpha%d.png" % depth, png_file(4, depth, grid(lambda x, y: (x * top // 4, y * top // 2))))
        put("ok-png-rgba%d.png" % depth, png_file(6, depth, grid(lambda x, y: (top, x * top // 4, 0, y * top // 2))))
    put("ok-png-grey-transparent.png",
        png_file(0, 8, grid(lambda x, y: (x * 60,)), extra=chunk(b"tRNS", struct.pack(">H", 120))))
    put("ok-png-rgb-transparent.png",
        png_file(2, 8, grid(lambda x, y: (x * 60, 0, 0)), extra=chunk(b"tRNS", struct.pack(">HHH", 60, 0, 0))))
    # Interlaced: big enough for every Adam7 pass.
    big = [[(x * 30 % 256, y * 30 % 256, (x ^ y) * 16 % 256, 255) for x in range(9)] for y in range(9)]
    put("ok-png-interlaced-rgba.png", png_file(6, 8, big, w=9, h=9, interlace=1))
    pal4 = bytes(v for i in range(16) for v in (i * 16, i * 8, 255 - i * 16))
    put("ok-png-interlaced-palette4.png",
        png_file(3, 4, [[((x + y) % 16,) for x in range(9)] for y in range(9)], w=9, h=9, interlace=1, plte=pal4))
    put("ok-png-interlaced-grey16.png",
        png_file(0, 16, [[(x * 7000,) for x in range(9)] for y in range(9)], w=9, h=9, interlace=1))
    # A damaged ancillary chunk is dropped; the picture still loads.
    put("ok-png-text-bad-crc.png", png_file(2, 8, grid(lambda x, y: (1, 2, 3)),
                                            extra=chunk(b"tEXt", b"Comment\0hello", crc=1)))
    put("ok-png-two-idat.png", (lambda h, e, d: h + chunk(b"IDAT", d[:5]) + chunk(b"IDAT", d[5:]) +
                                chunk(b"IEND", b""))(*png(2, 8, grid(lambda x, y: (9, 8, 7)))))

    good = png_file(2, 8, grid(lambda x, y: (x, y, 0)))
    head, extra, idat = png(2, 8, grid(lambda x, y: (x, y, 0)))
    put("refused-png-ihdr-bad-crc.png", good[:29] + b"\0\0\0\0" + good[33:])
    put("refused-png-idat-bad-crc.png", head + chunk(b"IDAT", idat, crc=7) + chunk(b"IEND", b""))
    put("refused-png-cut-in-idat.png", good[: len(head) + 8 + len(idat) // 2])
    put("refused-png-cut-in-header.png", good[:20])
    put("refused-png-bad-zlib.png", head + chunk(b"IDAT", b"\x78\x9c\xff\xff\xff\xff") + chunk(b"IEND", b""))
    put("refused-png-too-little-data.png", head + chunk(b"IDAT", zlib.compress(b"\0\1\2")) + chunk(b"IEND", b""))
    for name, w, h in (("huge", 1000000, 1000000), ("wide", 0x7FFFFFFF, 1), ("zero", 0, 3), ("4097x4096", 4097, 4096)):
        hd = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
        put("refused-png-size-%s.png" % name, hd + chunk(b"IDAT", zlib.compress(b"\0" * 64)) + chunk(b"IEND", b""))
    # A small file claiming millions of pixels: more than its bytes can hold.
    hd = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 4096, 4096, 1, 0, 0, 0, 0))
    put("refused-png-more-than-its-bytes.png", hd + chunk(b"IDAT", zlib.compress(b"\0" * 100)) + chunk(b"IEND", b""))
    put("refused-png-palette-missing.png", png_file(3, 8, grid(lambda x, y: (0,))))
    put("refused-png-bad-depth.png", b"\x89PNG\r\n\x1a\n" +
        chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 3, 2, 0, 0, 0)) + chunk(b"IDAT", idat) + chunk(b"IEND", b""))
    put("refused-png-chunk-length-huge.png", good[:33] + b"\x7f\xff\xff\xff" + good[37:])
    # Index past the palette's two entries: libpng shows it black, no read past.
    put("any-png-index-past-palette.png",
        png_file(3, 8, grid(lambda x, y: (x,)), plte=b"\xff\0\0\0\xff\0"))
    put("any-png-no-iend.png", head + chunk(b"IDAT", idat))


# ---------------------------------------------------------------- TGA

def tga_head(kind, w, h, bits, desc=0x20, map_type=0, map_first=0, map_len=0, map_bits=0, ident=b""):
    return struct.pack("<BBBHHBHHHHBB", len(ident), map_type, kind, map_first, map_len, map_bits, 0, 0, w, h,
                       bits, desc) + ident


def rle(pixels, step):
    """Packets of at most 128: runs of equal pixels, else raw."""
    out, i = bytearray(), 0
    while i < len(pixels):
        j = i
        while j + 1 < len(pixels) and pixels[j + 1] == pixels[i] and j - i < 127:
            j += 1
        if j > i:
            out += bytes([0x80 | (j - i)]) + pixels[i]
            i = j + 1
        else:
            out += bytes([0]) + pixels[i]
            i += 1
    return bytes(out)


def tga_seeds():
    px32 = [bytes([x * 50, y * 100, 255, 128 + x]) for y in range(H) for x in range(W)]
    px24 = [p[:3] for p in px32]
    px16 = [struct.pack("<H", (x << 10) | (y << 5) | 31) for y in range(H) for x in range(W)]
    grey = [bytes([x * 60]) for y in range(H) for x in range(W)]
    grey16 = [bytes([x * 60, 255 - y]) for y in range(H) for x in range(W)]
    idx = [bytes([(x + y) % 4]) for y in range(H) for x in range(W)]
    for desc, order in ((0x28, "top"), (0x08, "bottom")):
        put("ok-tga-true32-%s.tga" % order, tga_head(2, W, H, 32, desc) + b"".join(px32))
    put("ok-tga-true24.tga", tga_head(2, W, H, 24, 0) + b"".join(px24))
    put("ok-tga-true16.tga", tga_head(2, W, H, 16) + b"".join(px16))
    put("ok-tga-true15.tga", tga_head(2, W, H, 15) + b"".join(px16))
    put("ok-tga-grey8.tga", tga_head(3, W, H, 8) + b"".join(grey))
    put("ok-tga-grey16.tga", tga_head(3, W, H, 16) + b"".join(grey16))
    put("ok-tga-id-field.tga", tga_head(2, W, H, 24, ident=b"made by hand") + b"".join(px24))
    for bits, entry in ((24, lambda i: bytes([i * 60, 0, 255 - i * 60])), (32, lambda i: bytes([i, i, i, 200])),
                        (16, lambda i: struct.pack("<H", i << 10)), (8, lambda i: bytes([i * 80]))):
        cmap = b"".join(entry(i) for i in range(4))
        put("ok-tga-mapped-%d.tga" % bits,
            tga_head(1, W, H, 8, map_type=1, map_len=4, map_bits=bits) + cmap + b"".join(idx))
        put("ok-tga-mapped-rle-%d.tga" % bits,
            tga_head(9, W, H, 8, map_type=1, map_len=4, map_bits=bits) + cmap + rle(idx, 1))
    cmap = b"".join(bytes([i, 0, 0]) for i in range(4))
    put("ok-tga-mapped-16bit-index.tga", tga_head(1, W, H, 16, map_type=1, map_len=4, map_bits=24) + cmap +
        b"".join(struct.pack("<H", (x * 300) % 5) for x in range(W * H)))
    put("ok-tga-mapped-first-entry.tga", tga_head(1, W, H, 8, map_type=1, map_first=2, map_len=4, map_bits=24) +
        cmap + b"".join(bytes([2 + i % 6]) for i in range(W * H)))
    put("ok-tga-rle32.tga", tga_head(10, W, H, 32) + rle(px32, 4))
    put("ok-tga-rle24-bottom.tga", tga_head(10, W, H, 24, 0) + rle(px24, 3))
    put("ok-tga-rle16.tga", tga_head(10, W, H, 16) + rle(px16, 2))
    put("ok-tga-rle-grey.tga", tga_head(11, W, H, 8) + rle(grey, 1))
    # One run of every pixel and more: it crosses rows and is cut at the end.
    put("ok-tga-rle-one-run.tga", tga_head(10, W, H, 24) + b"\xff\x10\x20\x30")
    put("ok-tga-with-footer.tga", tga_head(2, W, H, 24) + b"".join(px24) + b"\0" * 8 + b"TRUEVISION-XFILE.\0")

    put("refused-tga-cut-raw.tga", (tga_head(2, W, H, 32) + b"".join(px32))[:-3])
    put("refused-tga-cut-rle.tga", (tga_head(10, W, H, 32) + rle(px32, 4))[:-2])
    put("refused-tga-cut-map.tga", tga_head(1, W, H, 8, map_type=1, map_len=200, map_bits=24) + b"\0" * 30)
    put("refused-tga-huge.tga", tga_head(2, 65535, 65535, 32) + b"\0" * 64)
    put("refused-tga-more-than-its-bytes.tga", tga_head(11, 4096, 4096, 8) + b"\xff\0" * 4)
    put("refused-tga-zero-width.tga", tga_head(2, 0, 3, 24) + b"\0" * 64)
    put("refused-tga-bad-depth.tga", tga_head(2, W, H, 12) + b"\0" * 64)
    put("refused-tga-grey24.tga", tga_head(3, W, H, 24) + b"\0" * 64)
    put("refused-tga-mapped-no-map.tga", tga_head(1, W, H, 8, map_type=1, map_len=0, map_bits=24) + b"\0" * 64)
    put("refused-tga-mapped-as-true.tga", tga_head(2, W, H, 8, map_type=1, map_len=4, map_bits=24) + b"\0" * 64)
    put("refused-tga-type-7.tga", tga_head(7, W, H, 24) + b"\0" * 64)
    put("refused-tga-header-only.tga", tga_head(2, W, H, 24)[:17])
    put("ok-tga-index-past-map.tga",
        tga_head(1, W, H, 8, map_type=1, map_len=2, map_bits=24) + b"\1\2\3\4\5\6" + bytes([200]) * (W * H))


# ---------------------------------------------------------------- JPEG

def jpeg_seeds():
    tj = ctypes.CDLL("libturbojpeg.so.0")
    tj.tjInitCompress.restype = ctypes.c_void_p
    tj.tjCompress2.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                               ctypes.c_int, ctypes.POINTER(ctypes.c_void_p), ctypes.POINTER(ctypes.c_ulong),
                               ctypes.c_int, ctypes.c_int, ctypes.c_int]
    tj.tjFree.argtypes = [ctypes.c_void_p]
    tj.tjDestroy.argtypes = [ctypes.c_void_p]
    TJPF_RGB, TJPF_GRAY, TJPF_CMYK = 0, 6, 11
    TJSAMP_444, TJSAMP_420, TJSAMP_GRAY = 0, 2, 3
    TJFLAG_PROGRESSIVE = 16384

    def encode(w, h, pf, channels, samp, flags, quality=90):
        src = bytes(((x * 13 + y * 7 + c * 50) % 256) for y in range(h) for x in range(w) for c in range(channels))
        handle = tj.tjInitCompress()
        buf, size = ctypes.c_void_p(), ctypes.c_ulong(0)
        if tj.tjCompress2(handle, src, w, 0, h, pf, ctypes.byref(buf), ctypes.byref(size), samp, quality, flags):
            sys.exit("tjCompress2 failed")
        data = ctypes.string_at(buf, size.value)
        tj.tjFree(buf)
        tj.tjDestroy(handle)
        return data

    base = encode(24, 16, TJPF_RGB, 3, TJSAMP_420, 0)
    prog = encode(24, 16, TJPF_RGB, 3, TJSAMP_444, TJFLAG_PROGRESSIVE)
    put("ok-jpeg-baseline-420.jpg", base)
    put("ok-jpeg-baseline-444.jpg", encode(17, 9, TJPF_RGB, 3, TJSAMP_444, 0))
    put("ok-jpeg-grey.jpg", encode(16, 16, TJPF_GRAY, 1, TJSAMP_GRAY, 0))
    put("ok-jpeg-progressive.jpg", prog)
    put("ok-jpeg-progressive-grey.jpg", encode(16, 8, TJPF_GRAY, 1, TJSAMP_GRAY, TJFLAG_PROGRESSIVE))
    put("ok-jpeg-cmyk.jpg", encode(16, 16, TJPF_CMYK, 4, TJSAMP_444, 0))
    put("ok-jpeg-cmyk-progressive.jpg", encode(16, 16, TJPF_CMYK, 4, TJSAMP_420, TJFLAG_PROGRESSIVE))

    def marker(data, code):
        i = 2
        while i + 4 <= len(data):
            if data[i] != 0xFF:
                return -1
            length = data[i + 2] << 8 | data[i + 3]
            if data[i + 1] == code:
                return i
            i += 2 + length
        return -1

    sof = marker(base, 0xC0)
    patch = lambda d, at, b: d[:at] + b + d[at + len(b):]
    put("refused-jpeg-huge.jpg", patch(base, sof + 5, struct.pack(">HH", 65500, 65500)))
    put("refused-jpeg-zero-height.jpg", patch(base, sof + 5, struct.pack(">H", 0)))
    put("refused-jpeg-4097x4096.jpg", patch(base, sof + 5, struct.pack(">HH", 4096, 4097)))
    put("refused-jpeg-zero-components.jpg", patch(base, sof + 9, b"\0"))
    put("refused-jpeg-cut-in-header.jpg", base[: sof + 6])
    put("refused-jpeg-gif.jpg", b"GIF89a\x01\x00\x01\x00\x80\x00\x00")
    dht = marker(base, 0xC4)
    # Counts adding up to more than 256 symbols (the fault the issue found).
    put("refused-jpeg-dht-over-256.jpg", patch(base, dht + 5, b"\xff" * 16))
    dqt = marker(base, 0xDB)
    put("refused-jpeg-dqt-table-9.jpg", patch(base, dqt + 4, b"\x09"))
    put("refused-jpeg-sof-bad-sampling.jpg", patch(base, sof + 11, b"\x55"))
    sos = marker(base, 0xDA)
    put("any-jpeg-cut-in-scan.jpg", base[: sos + 30])
    put("any-jpeg-progressive-cut.jpg", prog[: len(prog) * 2 // 3])
    put("any-jpeg-scan-garbage.jpg", base[: sos + 14] + bytes((i * 37) % 256 for i in range(200)) + b"\xff\xd9")
    put("any-jpeg-no-eoi.jpg", base[:-2])
    # The input a fuzz run found in stb_image (DHT counts over 256 in 32 bytes).
    put("refused-jpeg-dht-found-by-fuzzing.jpg", base64.b64decode("/9j//8QAQABlQUFBv7RBQUFBQQEAA9P///9+QUFBL/8="))


os.makedirs(OUT, exist_ok=True)
png_seeds()
tga_seeds()
jpeg_seeds()

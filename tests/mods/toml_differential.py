#!/usr/bin/env python3
"""Differential check of the manifest and state readers against tomllib.

toml_differential.py MODS_DUMP

Generates seeded random manifests and state files in the subset both sides
understand, parses each with tomllib, derives the expected records from the
TOML data (defaults as the format defines them) and compares them with what
mods_dump prints. Then checks the pinned divergences: inputs where our reader
and TOML deliberately disagree. Exits 1 on the first difference.
"""
import json
import os
import random
import subprocess
import sys
import tempfile
import tomllib

DUMP = sys.argv[1]
rng = random.Random(2025)
SHA = "0123456789abcdef" * 4
failures = []


def dump(mode, text):
    with tempfile.NamedTemporaryFile("wb", suffix=".toml", delete=False) as f:
        f.write(text.encode("utf-8"))
        path = f.name
    try:
        out = subprocess.run([DUMP, mode, path], capture_output=True, check=True).stdout
        return json.loads(out.decode("utf-8"))
    finally:
        os.unlink(path)


def quote(s):
    out = '"'
    for c in s:
        out += {'"': '\\"', "\\": "\\\\", "\n": "\\n", "\t": "\\t", "\r": "\\r"}.get(c, c)
    return out + '"'


PIECES = ["mod", "Sprite fix", "a # not a comment", 'say "hi"', "back\\slash", "tab\there", "line\nbreak",
          "caf\u00e9", "=", "[[x]]", "  padded  "]


def rand_text():
    return "".join(rng.choice(PIECES) for _ in range(rng.randint(1, 3)))


def rand_id(n=None):
    alphabet = "abcdefghijklmnopqrstuvwxyz0123456789-_"
    return "x" + "".join(rng.choice(alphabet) for _ in range(rng.randint(0, 8) if n is None else n))


def line(key, value_text):
    sep = rng.choice([" = ", "=", "  =  ", "\t=\t"])
    tail = rng.choice(["", "", " # trailing comment", "   "])
    return key + sep + value_text + tail


def section(name, pairs):
    lines = [rng.choice(["[[%s]]", "[[ %s ]]", "[[%s]]  # header"]) % name]
    rng.shuffle(pairs)
    lines += [line(k, v) for k, v in pairs]
    if rng.random() < 0.3:
        lines.append("")
    if rng.random() < 0.2:
        lines.append("# a comment line")
    return lines


def make_manifest():
    features = [rand_id() + str(i) for i in range(rng.randint(1, 3))]
    top = [("format_version", rng.choice(["1", "+1"])), ("id", quote(rand_id())), ("version", quote("1.%d.%d" % (rng.randint(0, 9), rng.randint(0, 20)))),
           ("name", quote(rand_text()))]
    for k in ("author", "description", "license"):
        if rng.random() < 0.5:
            top.append((k, quote(rand_text())))
    if rng.random() < 0.3:
        top.append(("resolver", quote("declarative")))
    rng.shuffle(top)
    lines = [line(k, v) for k, v in top]
    for _ in range(rng.randint(1, 2)):
        lines += section("target", [("game_id", quote(rand_text())), ("rom_sha256", quote(SHA))])
    for f in features:
        pairs = [("id", quote(f)), ("name", quote(rand_text()))]
        if rng.random() < 0.5:
            pairs.append(("description", quote(rand_text())))
        if rng.random() < 0.5:
            pairs.append(("group", quote(rand_text())))
        if rng.random() < 0.5:
            pairs.append(("default_enabled", rng.choice(["true", "false"])))
        if rng.random() < 0.5:
            pairs.append(("channel", quote(rng.choice(["stable", "experimental", "developer"]))))
        if rng.random() < 0.5:
            reqs = ["%s/%s" % (rand_id(), rand_id()) for _ in range(rng.randint(1, 3))]
            pairs.append(("requires", quote(rng.choice([", ", ",", " ,\t"]).join(reqs))))
        lines += section("feature", pairs)
    for _ in range(rng.randint(0, 3)):
        f = rng.choice(features)
        kind = rng.choice(["boolean", "integer", "choice", None])
        pairs = [("feature", quote(f)), ("id", quote(rand_id() + str(len(lines)))), ("label", quote(rand_text()))]
        if kind:
            pairs.append(("type", quote(kind)))
        choices = []
        if kind == "integer":
            lo = rng.randint(-2**62, 2**62)
            step = rng.randint(1, 1000)
            n = rng.randint(0, 1000)
            hi = lo + step * (n + 5)
            plus = "+" if hi >= 0 and rng.random() < 0.5 else ""
            pairs += [("min", str(lo)), ("max", plus + str(hi)),
                      ("step", str(step)), ("default", str(lo + step * n))]
        elif kind == "choice":
            choices = [rand_id() for _ in range(rng.randint(1, 3))]
            pairs.append(("default", quote(rng.choice(choices))))
        else:
            pairs.append(("default", rng.choice(["true", "false", '"true"', '"false"'])))
        lines += section("option", pairs)
        for c in choices:
            lines += section("option.choice", [("value", quote(c)), ("label", quote(rand_text()))])
    for _ in range(rng.randint(0, 3)):
        f = rng.choice(features)
        fmt = rng.choice([None, "file", "directory", "folder"])
        pairs = [("feature", quote(f)), ("id", quote(rand_id() + str(len(lines)))), ("label", quote(rand_text()))]
        if fmt:
            pairs.append(("format", quote(fmt)))
        if fmt in (None, "file") and rng.random() < 0.5:
            pairs.append(("sha256", quote(SHA)))
        for k in ("description", "file_patterns", "file_description"):
            if rng.random() < 0.4:
                pairs.append((k, quote(rand_text())))
        if rng.random() < 0.4:
            pairs.append(("size", str(rng.randint(1, 2**40))))
        if rng.random() < 0.4:
            pairs.append(("required", rng.choice(["true", "false"])))
        lines += section("resource", pairs)
    for _ in range(rng.randint(0, 2)):
        lines += section("plugin", [("feature", quote(rng.choice(features))), ("id", quote(rand_id()))])
    return "\n".join(lines) + rng.choice(["\n", "", "\n\n"])


def expected_package(doc):
    features = []
    for f in doc.get("feature", []):
        reqs = [p.strip(" \t") for p in f["requires"].split(",")] if "requires" in f else []
        plugins = [p["id"] for p in doc.get("plugin", []) if p["feature"] == f["id"]]
        features.append({"id": f["id"], "name": f["name"], "description": f.get("description", ""),
                         "group": f.get("group", "General"), "default_enabled": f.get("default_enabled", False),
                         "channel": f.get("channel", "stable"), "plugins": plugins, "requires": reqs})
    options = []
    for o in doc.get("option", []):
        d = o.get("default", "false")
        d = ("true" if d else "false") if isinstance(d, bool) else str(d)
        options.append({"feature": o["feature"], "id": o["id"], "label": o["label"],
                        "description": o.get("description", ""), "group": o.get("group", ""),
                        "type": {"boolean": 0, "choice": 1, "integer": 2}[o.get("type", "boolean")], "default": d,
                        "min": o.get("min", 0), "max": o.get("max", 1), "step": o.get("step", 1),
                        "choices": [{"value": c["value"], "label": c["label"]} for c in o.get("choice", [])]})
    resources = []
    for r in doc.get("resource", []):
        folder = r.get("format", "") in ("directory", "folder")
        resources.append({"feature": r["feature"], "id": r["id"], "label": r["label"],
                          "description": r.get("description", ""), "format": r.get("format", ""),
                          "sha256": r.get("sha256", ""),
                          "file_patterns": r.get("file_patterns", "") or ("" if folder else "*"),
                          "file_description": r.get("file_description", "") or ("" if folder else "Owner resource"),
                          "size": r.get("size", 0), "required": r.get("required", True)})
    return {"format_version": doc["format_version"], "id": doc["id"], "version": doc["version"], "name": doc["name"],
            "author": doc.get("author", ""), "description": doc.get("description", ""),
            "license": doc.get("license", ""),
            "targets": [{"game_id": t["game_id"], "rom_sha256": t["rom_sha256"]} for t in doc["target"]],
            "features": features, "options": options, "resources": resources}


def make_state():
    lines = ["format_version = 1"]
    packages = list({rand_id(): None for _ in range(rng.randint(0, 3))})
    for p in packages:
        lines += ["", "[[package]]", line("id", quote(p)), line("version", quote("1.%d" % rng.randint(0, 9)))]
    for p in packages:
        for f in {rand_id(): None for _ in range(rng.randint(0, 3))}:
            lines += ["", "[[feature]]", line("package_id", quote(p)), line("id", quote(f)),
                      line("enabled", rng.choice(["true", "false"]))]
            values = {rand_id(): rand_text() for _ in range(rng.randint(0, 3))}
            if values:
                lines += ["", "[feature.values]"] + [line(k, quote(v)) for k, v in values.items()]
            for r in {rand_id(): None for _ in range(rng.randint(0, 2))}:
                lines += ["", "[[resource]]", line("package_id", quote(p)), line("feature_id", quote(f)),
                          line("id", quote(r)), line("path", quote("/mods/" + rand_text()))]
    return "\n".join(lines) + "\n"


def expected_state(doc):
    out = {}
    for p in doc.get("package", []):
        out.setdefault(p["id"], {"version": "", "features": {}})["version"] = p["version"]
    for f in doc.get("feature", []):
        pkg = out.setdefault(f["package_id"], {"version": "", "features": {}})
        pkg["features"][f["id"]] = {"enabled": f["enabled"], "explicit": True, "values": f.get("values", {}),
                                    "resources": {}}
    for r in doc.get("resource", []):
        out[r["package_id"]]["features"][r["feature_id"]]["resources"][r["id"]] = r["path"]
    return out


def check(what, text, got, want):
    if got != want:
        failures.append(what)
        print("MISMATCH in %s\n--- input ---\n%s\n--- ours ---\n%s\n--- tomllib ---\n%s" %
              (what, text, json.dumps(got, indent=1), json.dumps(want, indent=1)))


for i in range(150):
    text = make_manifest()
    check("manifest %d" % i, text, dump("manifest", text), expected_package(tomllib.loads(text)))
for i in range(100):
    text = make_state()
    check("state %d" % i, text, dump("state", text), expected_state(tomllib.loads(text)))

# Pinned divergences: (what, manifest text, ours: ("ok", field, value) or ("error", message), tomllib accepts).
BASE = 'format_version = 1\nid = "p"\nversion = "1"\nname = "P"\n[[target]]\ngame_id = "g"\nrom_sha256 = "%s"\n' \
       '[[feature]]\nid = "f"\nname = "F"\n' % SHA
PINNED = [
    ("repeated key overwrites", BASE + 'description = "a"\ndescription = "b"\n', ("ok", "features.0.description", "b"), False),
    ("leading zeros", BASE + '[[option]]\nfeature = "f"\nid = "o"\nlabel = "L"\ntype = "integer"\nmax = 9\ndefault = 005\n',
     ("ok", "options.0.default", "5"), False),
    ("inner unescaped quote", BASE + 'description = "a"b"\n', ("ok", "features.0.description", 'a"b'), False),
    ("unicode escape", BASE + 'description = "\\u0041"\n',
     ("error", "invalid or unsupported manifest field 'description' on line 11"), True),
    ("literal string", BASE + "description = 'lit'\n",
     ("error", "invalid or unsupported manifest field 'description' on line 11"), True),
    ("single-bracket table", BASE + "[extra]\n", ("error", "invalid manifest line 11"), True),
    ("dotted key", BASE + 'extra.key = "v"\n', ("error", "invalid or unsupported manifest field 'extra.key' on line 11"), True),
]


def field(doc, path):
    for part in path.split("."):
        doc = doc[int(part)] if part.isdigit() else doc[part]
    return doc


for what, text, ours, toml_accepts in PINNED:
    got = dump("manifest", text)
    if ours[0] == "ok":
        good = "error" not in got and field(got, ours[1]) == ours[2]
    else:
        good = got.get("error") == ours[1]
    try:
        tomllib.loads(text)
        accepted = True
    except tomllib.TOMLDecodeError:
        accepted = False
    if not good or accepted != toml_accepts:
        failures.append(what)
        print("PINNED DIVERGENCE CHANGED: %s: ours %s, tomllib accepts: %s" % (what, got, accepted))

if failures:
    print("%d differences" % len(failures))
    sys.exit(1)
print("manifest and state readers agree with tomllib on 250 generated files; %d divergences pinned" % len(PINNED))

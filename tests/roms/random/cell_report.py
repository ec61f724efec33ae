#!/usr/bin/env python3
"""Sums the random-program reports of a tree (random_program_tests --report).

    cell_report.py DIR        DIR: the tree's random_programs folder

Prints the generator's cell table with, per cell, how many programs reached it
and how many of those differ, each way they differ, then every program that
differs (image, program, what). Exits 1 when any program differs.
"""
import collections
import glob
import os
import re
import sys


def kind(result):
    """A difference's class: the abort's message, a freeze, or a difference,
    without the frame and the values."""
    r = re.sub(r"frame \d+", "frame N", result)
    r = re.sub(r"\$[0-9A-F]+|[0-9A-F]{8}|\d+ bytes|\(status \d+\)", "_", r)
    return r[:120]


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: cell_report.py DIR")
    d = sys.argv[1]
    names, off = {}, set()
    for path in sorted(glob.glob(os.path.join(d, "*.cells"))):
        with open(path) as f:
            for line in f:
                p = line.split()
                if len(p) >= 3:
                    names[int(p[0])] = p[1]
                    if p[-1] == "off": off.add(int(p[0]))
        break
    reached, differ = collections.Counter(), collections.Counter()
    how = collections.defaultdict(collections.Counter)
    programs, bad = 0, []
    for path in sorted(glob.glob(os.path.join(d, "*.report"))):
        with open(path) as f:
            for line in f:
                m = re.match(r"(\S+) (\d+) cells=(\S*) result=(.*)", line.rstrip("\n"))
                if not m: continue
                programs += 1
                cells = [int(c) for c in m.group(3).split(",") if c]
                res = m.group(4)
                for c in cells:
                    reached[c] += 1
                    if res != "same":
                        differ[c] += 1
                        how[c][kind(res)] += 1
                if res != "same":
                    bad.append((m.group(1), int(m.group(2)), res, cells))
    print("%d programs, %d differ" % (programs, len(bad)))
    print("%-28s %8s %8s  how" % ("cell (way@place)", "reached", "differ"))
    for c in sorted(names):
        if c in off and not reached[c]: continue
        ways = "; ".join("%d× %s" % (n, k) for k, n in how[c].most_common(3))
        print("%-28s %8d %8d  %s" % (names[c] + (" (off)" if c in off else ""), reached[c], differ[c], ways))
    if bad:
        print("\nprograms that differ (image program: what; cells reached):")
        for img, k, res, cells in bad:
            print("%s %d: %s; %s" % (img, k, res, ",".join(names.get(c, str(c)) for c in cells)))
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()

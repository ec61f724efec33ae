#!/usr/bin/env python3
"""Writes random 68000 test programs over the 68000's control-flow surface.

    program_gen.py --seed S --image I --programs N --out FILE.s [--grammar G] [--cells-out FILE]
    program_gen.py --table [--grammar G]       the grammar's cells, one a line
    program_gen.py ... --only WAY@PLACE,...     programs of these cells alone (small cases)

One image holds N programs (they share one translation and compile); the byte
at $FFFF00, poked before the first frame, picks one (1..N, 0 means 1). Each
program is drawn from two grammars:
- the shapes of real games: calls and returns through every form, jump
  tables in ROM and work RAM, replaced, dropped and popped returns, A7 saved
  and reloaded, recursion, waits for the frame at any depth, TRAPs, handlers
  that restart the loop, RAM code patched every pass;
- the coverage table below: every way the PC changes (WAYS) at every place it
  can happen (PLACES). A program takes a few cells of the grammar in effect
  (swarm testing: a different few each program), and each cell's code counts
  its runs in a word of work RAM (CELLS + 2 * cell), so a test reads which
  cells a program reached.
Every pass shows the frame count, the pass count, the accumulator (D6) and
the handlers' counters on screen and in RAM (RESULTS), so a freeze or another
path changes the picture.

--grammar picks the cells: "ci" (the groups that play the same translated at
this tree, CI_GROUPS), "full" (all), or a comma list of groups, "-group"
taking one out ("full,-user"). Each program has a random stream of its own
("seed/image/program"), so a program is the same whatever else its image
holds or the grammar leaves out of other programs.
"""
import argparse
import random

FRAMES = 0xFF0000
VFLAG = 0xFF0004
RCOUNT = 0xFF0005
PASSES = 0xFF0010
HACC = 0xFF0014
TRAPS = 0xFF0018
RESETS = 0xFF001C
TCONT = 0xFF0020
HCOUNT = 0xFF0024    # horizontal interrupts
EXCS = 0xFF0028      # exceptions taken, (vector << 8) + 1 each
TASKACC = 0xFF002C   # the second task's work
ACONT = 0xFF0030     # where an exception handler sends the code ("elsewhere")
T14CONT = 0xFF0034   # where TRAP #14's handler sends its caller when it rewrites the frame
TRACEN = 0xFF0038    # traced instructions left (word)
EXCMODE = 0xFF003A   # line A/F, ILLEGAL: 0 resume, 1 skip the inline word, 2 to ACONT
PRIVS = 0xFF003B     # a privilege violation returns to supervisor mode when set
GUARDS = 0xFF003C    # one byte a handler place: its cells run once at a time
INVBL = 0xFF0040     # the vertical handler waits with its mask lowered
TCUR = 0xFF0041      # the running task, 0 main, 1 second
ROT = 0xFF0042       # the rotating trampoline's turn (word)
TSP_A = 0xFF0044     # saved A7 of the main task
TSP_B = 0xFF0048     # saved A7 of the second task
EVERY = 0xFF004C     # frames between the handlers' restarts and task switches (byte counters)
STOPF = 0xFF0050     # the frame a handler's STOP last waited in (low byte)
HSKIP = 0xFF0051     # horizontal interrupts left before the horizontal handler's cells run again
RESULTS = 0xFF0100
SLOTS = 0xFF0200     # saved A7 values, one long a site
VECS = 0xFF0300      # handler addresses, one long a vector, for the ROM dispatchers
STUBS = 0xFF0400     # JMP (xxx).L stubs the vectors of odd images point at, 6 bytes a vector
RAMTAB = 0xFF0600    # call tables in work RAM, 16 bytes a site
CELLS = 0xFF0800     # runs of each cell, one word a cell
RAMCODE = 0xFF1000   # code copied to work RAM, 16 bytes a site
RAMCELL = 0xFF2000   # the cells copied to work RAM, up to TRAMP
TRAMP = 0xFF3000     # the rotating trampoline: JSR (xxx).L; RTS
RAMW = 0xFF8000      # a routine (xxx).W reaches: $8000 sign-extends to $FF8000
PROG = 0xFFFF00
STACK = 0xFFF000
TASK_ABOVE = 0xFFFE00
TASK_BELOW = 0xFFD000
USTACK = 0xFFB000
VDP_CTRL = 0xC00004

# ---- the coverage table ------------------------------------------------
# Ways the PC changes: name, group. Each has an emitter Program.w_<name>.
WAYS = [("bcc", "branch"), ("dbcc", "branch"), ("bsr", "call")]
WAYS += [("jsr_" + m, "call") for m in ("an", "d16an", "idx", "absw", "absl", "pc", "pcidx")]
WAYS += [("jmp_" + m, "call") for m in ("an", "d16an", "idx", "absw", "absl", "pc", "pcidx")]
WAYS += [("call_mid_routine", "call"), ("call_mid_insn", "call"),
         ("rtr", "return"), ("pea_rts", "return"), ("move_rts", "return"), ("ret_replaced", "return"),
         ("ret_dropped", "return"), ("ret_popped", "return"), ("ret_movem2", "return"),
         ("rte_jump", "rte"), ("rte_return", "rte"), ("frame_pc", "frame"),
         ("trap", "trap"), ("trapv", "trap"), ("chk", "trap"), ("div0", "exception")]
WAYS += [("%s_%s" % (e, m), "exception") for e in ("illegal", "line_a", "line_f") for m in ("resume", "skip", "else")]
WAYS += [("privilege", "privilege"), ("address_error", "address"), ("trace", "trace")]
WAYS += [("stop_%d" % m, "stop" if m < 6 else "stop_traced") for m in range(8)]
WAYS += [("%s_%s" % (op, r), "sr" if r == "sr" else "ccr") for r in ("sr", "ccr") for op in ("move", "andi", "ori", "eori")]
# Places: name, group, the SR its code runs with (None: user mode).
PLACES = [("main", "main", 0x2000), ("deep", "deep", 0x2000), ("recursion", "recursion", 0x2000),
          ("vblank", "vblank", 0x2600), ("hblank", "hblank", 0x2400), ("nested", "nested", 0x2400),
          ("exc", "exc", 0x2000), ("ram", "ram", 0x2000), ("user", "user", None), ("task", "task", 0x2000)]
HANDLER_PLACES = ("vblank", "hblank", "nested", "exc")
SUPERVISOR_ONLY = ("rte", "frame", "stop", "stop_traced", "sr", "trace")


def cell_valid(way, wgroup, place):
    if wgroup == "frame":  # a frame to rewrite: the handlers'
        return place in HANDLER_PLACES
    if place == "user":
        return wgroup not in SUPERVISOR_ONLY
    return True


CELL_TABLE = [(w, wg, p, pg) for w, wg in WAYS for p, pg, _ in PLACES if cell_valid(w, wg, p)]
CELL_ID = {(w, p): i for i, (w, _, p, _) in enumerate(CELL_TABLE)}
GROUPS = sorted({wg for _, wg in WAYS} | {pg for _, pg, _ in PLACES})
# The groups whose cells play translated as interpreted at this tree; "full"
# is every group, and every group plays the same at this tree.
CI_GROUPS = tuple(GROUPS)


def grammar_groups(spec):
    groups = set()
    for part in spec.split(","):
        part = part.strip()
        if part == "ci": groups |= set(CI_GROUPS)
        elif part == "full": groups |= set(GROUPS)
        elif part.startswith("-") and part[1:] in GROUPS: groups.discard(part[1:])
        elif part in GROUPS: groups.add(part)
        else: raise ValueError("unknown grammar group %r (groups: %s)" % (part, ", ".join(GROUPS)))
    return groups


def grammar_cells(groups):
    return [i for i, (_, wg, _, pg) in enumerate(CELL_TABLE) if wg in groups and pg in groups]


CONDS = ("ra", "hi", "ls", "cc", "cs", "ne", "eq", "vc", "vs", "pl", "mi", "ge", "lt", "gt", "le")
DBCONDS = ("t", "f", "hi", "ls", "cc", "cs", "ne", "eq", "vc", "vs", "pl", "mi", "ge", "lt", "gt", "le")


class Ctx:
    """Where a cell's code goes: its place, whether it runs copied to RAM
    (position-independent: PC-relative only to its own labels), in user mode,
    and where its handler's frame lies on the stack."""

    def __init__(self, place, sr, pic=False, frame=None):
        self.place, self.sr, self.pic, self.frame = place, sr, pic, frame

    @property
    def user(self):
        return self.sr is None


class Cells:
    """The coverage table's emitters: w_<way>(out, ctx) appends code that
    changes the PC that way and goes on after it. They use D0-D2/A0-A1 only
    (D5 is the recursion's count, D6 the accumulator, D7 the frame count)."""

    def sub(self, out, ctx, body, rel=True):
        """A routine of `body` lines ending as they say; returns its label. One
        reached PC-relatively from RAM code goes with it, inline."""
        s = self.lab("s")
        if ctx.pic and rel:
            skip = self.lab("k")
            out += ["    bra.w   %s" % skip, s + ":"] + body + [skip + ":"]
        else:
            self.later += [s + ":"] + body
        return s

    def addr(self, out, ctx, label, reg="a0"):
        """`label`'s address into `reg`, PC-relative in RAM code."""
        out.append("    lea     %s(pc), %s" % (label, reg) if ctx.pic else "    lea     (%s).l, %s" % (label, reg))

    def cont(self, out, ctx, label, at):
        self.addr(out, ctx, label)
        out.append("    move.l  a0, (0x%06X).l" % at)

    def bad(self, out):
        out.append("    addi.l  #0x0BAD, d6")

    def emit_cell(self, out, way, ctx):
        out.append("    addq.w  #1, (0x%06X).l" % (CELLS + 2 * CELL_ID[(way, ctx.place)]))
        if way.startswith("stop_"): f = self.w_stop
        elif way.startswith("jsr_"): f = self.w_jsr
        elif way.startswith("jmp_"): f = self.w_jmp
        elif way.endswith(("_sr", "_ccr")): f = self.w_sr_ccr
        elif way.startswith(("illegal_", "line_")): f = self.w_line
        else: f = getattr(self, "w_" + way)
        f(out, ctx, way)

    # ---- branches --------------------------------------------------------
    def w_bcc(self, out, ctx, way):
        j = self.lab("b")
        out += ["    move.l  d6, d0", "    andi.b  #0x%02X, d0" % self.r.getrandbits(8),
                "    b%s.%s   %s" % (self.r.choice(CONDS), self.r.choice("sw"), j)]
        self.alu(out, 1)
        out.append(j + ":")
        top = self.lab("b")
        out += ["    moveq   #%d, d1" % self.r.randint(1, 6), top + ":"]
        self.alu(out, 1)
        out += ["    subq.w  #1, d1", "    b%s.%s   %s" % (self.r.choice(("ne", "gt", "hi")), self.r.choice("sw"), top)]

    def w_dbcc(self, out, ctx, way):
        top = self.lab("db")
        out += ["    moveq   #%d, d1" % self.r.randint(0, 9), top + ":"]
        self.alu(out, 1)
        out += ["    cmpi.l  #0x%08X, d6" % self.r.getrandbits(32), "    db%s    d1, %s" % (self.r.choice(DBCONDS), top)]

    # ---- calls and jumps -------------------------------------------------
    def w_bsr(self, out, ctx, way):
        body = []
        self.alu(body)
        s = self.sub(out, ctx, body + ["    rts"])
        out.append("    bsr.%s   %s" % ("s" if ctx.pic else "w", s))

    def target(self, out, ctx, mode, ret):
        """A routine ending in `ret` lines, and the operand that reaches it in
        `mode`; A0 and D0 may be set up for it."""
        body = []
        self.alu(body)
        body += ret
        if mode == "absw":
            # the routine copied to $FF8000 at set-up, which (xxx).W reaches
            self.ramw.append(body)
            n = len(self.ramw) - 1
            return "(-0x%04X).w" % (0x8000 - 0x40 * n)
        if mode == "pcidx":
            skip, s = self.lab("k"), self.lab("s")
            out += ["    bra.s   %s" % skip, s + ":"] + body + [skip + ":", "    moveq   #4, d0"]
            return "%s-4(pc, d0.w)" % s
        s = self.sub(out, ctx, body, rel=mode == "pc" or ctx.pic)
        if mode == "pc": return "%s(pc)" % s
        if mode == "absl": return "(%s).l" % s
        self.addr(out, ctx, s)
        if mode == "an": return "(a0)"
        if mode == "d16an":
            out.append("    suba.w  #0x%X, a0" % 0x120)
            return "0x120(a0)"
        out += ["    moveq   #%d, d0" % 8, "    suba.w  #16, a0"]
        return "8(a0, d0.l)"

    def w_jsr(self, out, ctx, way):
        out.append("    jsr     %s" % self.target(out, ctx, way[4:], ["    rts"]))

    def w_jmp(self, out, ctx, way):
        back = self.lab("jb")
        # the way back: A1 holds it (set before the operand's set-up)
        self.addr(out, ctx, back, "a1")
        out.append("    jmp     %s" % self.target(out, ctx, way[4:], ["    jmp     (a1)"]))
        self.bad(out)
        out.append(back + ":")

    def w_call_mid_routine(self, out, ctx, way):
        body = []
        self.alu(body)
        mid = self.lab("mid")
        body.append(mid + ":")
        self.alu(body)
        body.append("    rts")
        s = self.sub(out, ctx, body)
        if ctx.pic: out += ["    bsr.w   %s" % s, "    jsr     %s(pc)" % mid]
        else: out += ["    bsr.w   %s" % s, "    jsr     (%s).l" % mid]

    def w_call_mid_insn(self, out, ctx, way):
        # the immediate's words are MOVEQ #n, D0; RTS: entered at +2 they run
        n = self.r.randint(1, 127)
        s = self.sub(out, ctx, ["    move.l  #0x%02X%02X4E75, d0" % (0x70, n), "    rts"])
        out += ["    bsr.w   %s" % s, "    add.l   d0, d6"]
        out += ["    jsr     %s+2(pc)" % s] if ctx.pic else ["    jsr     (%s+2).l" % s]
        out.append("    add.l   d0, d6")

    # ---- returns ---------------------------------------------------------
    def call_with(self, out, ctx, body):
        """BSR to a routine of `body`, which may name the label after the call
        as {c}; the code after the call adds 0x0BAD unless it skips it."""
        c = self.lab("c")
        s = self.sub(out, ctx, [b.replace("{c}", c) for b in body])
        out.append("    bsr.w   %s" % s)
        self.bad(out)
        out.append(c + ":")

    def w_rtr(self, out, ctx, way):
        c = self.lab("c")
        s = self.sub(out, ctx, ["    move.w  #0x%04X, -(sp)" % self.r.randrange(32), "    rtr"])
        out += ["    bsr.w   %s" % s, "    b%s.s   %s" % (self.r.choice(CONDS[1:]), c)]
        self.alu(out, 1)
        out.append(c + ":")

    def w_pea_rts(self, out, ctx, way):
        n = self.lab("n")
        out += ["    pea     %s(pc)" % n, "    rts"]
        self.bad(out)
        out.append(n + ":")

    def w_move_rts(self, out, ctx, way):
        n = self.lab("n")
        if ctx.pic: out += ["    lea     %s(pc), a0" % n, "    move.l  a0, -(sp)", "    rts"]
        else: out += ["    move.l  #%s, -(sp)" % n, "    rts"]
        self.bad(out)
        out.append(n + ":")

    def w_ret_replaced(self, out, ctx, way):
        if ctx.pic: self.call_with(out, ctx, ["    lea     {c}(pc), a0", "    move.l  a0, (sp)", "    rts"])
        else: self.call_with(out, ctx, ["    move.l  #{c}, (sp)", "    rts"])

    def w_ret_dropped(self, out, ctx, way):
        if ctx.pic: self.call_with(out, ctx, ["    addq.l  #4, sp", "    bra.w   {c}"])
        else: self.call_with(out, ctx, ["    addq.l  #4, sp", "    jmp     ({c}).l"])

    def w_ret_popped(self, out, ctx, way):
        body = ["    movea.l (sp)+, a1"]
        self.alu(body, 1)
        c = self.lab("c")
        s = self.sub(out, ctx, body + ["    jmp     (a1)"])
        out += ["    bsr.w   %s" % s, c + ":"]

    def w_ret_movem2(self, out, ctx, way):
        # the inner routine pops its return and its caller's at once
        inner = self.sub(out, ctx, ["    movem.l (sp)+, a0-a1", "    jmp     (a1)"])
        outer = []
        outer.append("    bsr.w   %s" % inner)
        self.bad(outer)
        outer.append("    rts")
        s = self.sub(out, ctx, outer)
        out.append("    bsr.w   %s" % s)

    # ---- RTE ---------------------------------------------------------------
    def w_rte_jump(self, out, ctx, way):
        n = self.lab("n")
        out += ["    pea     %s(pc)" % n, "    move.w  sr, -(sp)", "    rte"]
        self.bad(out)
        out.append(n + ":")

    def w_rte_return(self, out, ctx, way):
        body = []
        self.alu(body)
        s = self.sub(out, ctx, body + ["    move.w  sr, -(sp)", "    rte"])
        out.append("    bsr.w   %s" % s)

    def w_frame_pc(self, out, ctx, way):
        if ctx.place == "exc":  # past the caller's ADDQ, to the label it named
            out += ["    move.l  (0x%06X).l, %d(sp)" % (T14CONT, ctx.frame + 2)]
            return
        # every few frames the interrupted code is sent to the loop's top,
        # which resets the stack, in supervisor mode
        n = self.r.randint(2, 24)
        skip = self.lab("k")
        out += ["    subq.b  #1, (0x%06X).l" % (EVERY + 1), "    bhi.s   %s" % skip,
                "    move.b  #%d, (0x%06X).l" % (n, EVERY + 1), "    addq.l  #1, (0x%06X).l" % RESETS,
                "    move.l  #P%d_restart, %d(sp)" % (self.k, ctx.frame + 2), "    ori.w   #0x2000, %d(sp)" % ctx.frame,
                skip + ":"]

    # ---- TRAP, TRAPV, CHK, divide by zero, ILLEGAL, line A and F -----------
    def w_trap(self, out, ctx, way):
        n = self.r.choice(list(range(2, 14)) if ctx.user else list(range(0, 14)) + [15])
        if n == 1:
            c = self.lab("t")
            self.cont(out, ctx, c, TCONT)
            out.append("    trap    #1")
            self.bad(out)
            out.append(c + ":")
        else:
            out.append("    trap    #%d" % n)

    def w_trapv(self, out, ctx, way):
        out += ["    move.l  #0x7FFFFFFF, d0", "    addq.l  #1, d0", "    trapv"]

    def w_chk(self, out, ctx, way):
        out += ["    move.w  #%d, d0" % self.r.choice((-3, 40)), "    chk.w   #%d, d0" % self.r.randint(0, 30)]

    def w_div0(self, out, ctx, way):
        out += ["    moveq   #0, d1", "    move.l  d6, d0", "    div%s.w  d1, d0" % self.r.choice("us"), "    add.l   d0, d6"]

    def faulting(self, out, ctx, mode, insn):
        c = self.lab("e")
        out.append("    move.b  #%d, (0x%06X).l" % (mode, EXCMODE))
        self.cont(out, ctx, c, ACONT)
        out += insn
        if mode == 1: out.append("    .word   0x%04X" % self.r.getrandbits(15))
        if mode == 2: self.bad(out)
        out.append(c + ":")

    def w_line(self, out, ctx, way):
        kind, mode = way.rsplit("_", 1)
        mode = ("resume", "skip", "else").index(mode)
        word = {"illegal": 0x4AFC, "line_a": 0xA000, "line_f": 0xF000}[kind]
        if kind != "illegal": word |= self.r.getrandbits(12)
        self.faulting(out, ctx, mode, ["    .word   0x%04X" % word])

    def w_privilege(self, out, ctx, way):
        insn = self.r.choice(("    move.w  #0x2700, sr", "    andi.w  #0xF8FF, sr", "    ori.w   #0x0700, sr",
                              "    eori.w  #0x0100, sr", "    stop    #0x2000", "    rte", "    move.l  a0, usp"))
        if ctx.user:
            self.faulting(out, ctx, 2, [insn])
            return
        # down to user mode for the one instruction; the handler comes back
        out.append("    st      (0x%06X).l" % PRIVS)
        self.faulting(out, ctx, 2, ["    andi.w  #0xDFFF, sr", insn])

    def w_address_error(self, out, ctx, way):
        insn = self.r.choice(("    move.w  (0x%06X).l, d0" % (FRAMES + 1), "    move.l  d6, (0x%06X).l" % (HACC + 3),
                              "    lea     (0x%06X).l, a0" % (FRAMES + 5), "    jmp     (0x%06X).l" % (RAMW + 1)))
        if "lea" in insn: insn = insn + "\n    move.w  (a0), d0"
        self.faulting(out, ctx, 2, insn.split("\n"))

    def w_trace(self, out, ctx, way):
        out += ["    move.w  #%d, (0x%06X).l" % (self.r.randint(1, 3), TRACEN), "    ori.w   #0x8000, sr"]
        self.alu(out, 4)
        out.append("    andi.w  #0x7FFF, sr")

    def w_stop(self, out, ctx, way):
        m = int(way[5:])
        skip = None
        if ctx.place in ("vblank", "hblank", "nested") and m < 6:
            # in an interrupt's handler the next interrupt that wakes it may
            # come lines or a frame later (no horizontal interrupt comes in
            # the vertical blank), and the handler's own is pending again at
            # its RTE: once in 4 frames, or the code it stopped never runs
            skip = self.lab("k")
            out += ["    move.b  (0x%06X).l, d0" % (FRAMES + 3), "    cmp.b   (0x%06X).l, d0" % STOPF,
                    "    beq.s   %s" % skip, "    move.b  d0, (0x%06X).l" % STOPF, "    andi.b  #3, d0",
                    "    bne.s   %s" % skip]
        if m >= 6:
            # no interrupt wakes it: the trace does, as T is set when the STOP
            # begins (T in its operand alone traces nothing)
            out += ["    move.w  #1, (0x%06X).l" % TRACEN, "    ori.w   #0x8000, sr",
                    "    stop    #0x%04X" % (0xA000 | m << 8)]
        else:
            out.append("    stop    #0x%04X" % (0x2000 | m << 8))
        out.append("    move.w  #0x%04X, sr" % ctx.sr)
        if skip: out.append(skip + ":")

    def w_sr_ccr(self, out, ctx, way):
        op, reg = way.split("_")
        if reg == "ccr":
            v = self.r.randrange(32)
            out.append({"move": "    move.w  #%d, ccr", "andi": "    andi.b  #%d, ccr", "ori": "    ori.b   #%d, ccr",
                        "eori": "    eori.b  #%d, ccr"}[op] % v)
            j = self.lab("b")
            out.append("    b%s.s   %s" % (self.r.choice(CONDS[1:]), j))
            self.alu(out, 1)
            out.append(j + ":")
            return
        # the mask raised until the vertical blank (its interrupt pending
        # unless taken before), then lowered: the interrupt comes right there
        w = self.lab("w")
        out.append("    ori.w   #0x0700, sr" if op == "ori" else "    move.w  #0x2700, sr")
        out += [w + ":", "    btst    #3, (0x%06X).l" % (VDP_CTRL + 1), "    beq.s   %s" % w]
        lower = {"move": "    move.w  #0x%04X, sr" % ctx.sr, "andi": "    andi.w  #0x%04X, sr" % (0xF8FF | ctx.sr),
                 "ori": "    move.w  #0x%04X, sr" % ctx.sr, "eori": "    eori.w  #0x%04X, sr" % (0x0700 & ~ctx.sr)}
        out.append(lower[op])


class Program(Cells):
    def __init__(self, rng, k, only=False, rom_vectors=True):
        self.r = rng
        self.k = k
        self.rom_vectors = rom_vectors
        self.only = only   # the given cells alone: no blocks of the real-game shapes
        self.uses_guards = False
        self.code = []     # the main loop and what it reaches
        self.later = []    # routines, tables and templates, after the loop
        self.init = []     # set-up before the loop
        self.n = 0
        self.slots = 0
        self.ramcode = 0
        self.ramtab = 0
        self.shared = None
        self.budget = 0 if only else 8   # blocks of the real-game shapes left to write
        self.ramw = []     # routines copied to RAMW, 64 bytes each

    def lab(self, what):
        self.n += 1
        return "P%d_%s%d" % (self.k, what, self.n)

    # ---- small pieces ---------------------------------------------------
    def alu(self, out, count=None):
        for _ in range(count or self.r.randint(1, 3)):
            c = self.r.randrange(8)
            v = self.r.getrandbits(32)
            if c == 0: out.append("    addi.l  #0x%08X, d6" % v)
            elif c == 1: out.append("    eori.l  #0x%08X, d6" % v)
            elif c == 2: out.append("    rol.l   #%d, d6" % self.r.randint(1, 8))
            elif c == 3: out.append("    add.l   d7, d6")
            elif c == 4: out.append("    swap    d6")
            elif c == 5: out.append("    addq.l  #%d, d6" % self.r.randint(1, 8))
            elif c == 6: out.append("    move.l  (0x%06X).l, d7" % FRAMES)
            else: out.append("    not.l   d6")

    def wait_inline(self, out):
        c = self.r.randrange(3)
        if c == 0:
            out += ["    sf      (0x%06X).l" % VFLAG, "1:  tst.b   (0x%06X).l" % VFLAG, "    beq.s   1b"]
        elif c == 1:
            out += ["    sf      (0x%06X).l" % VFLAG, "1:  stop    #0x2000", "    tst.b   (0x%06X).l" % VFLAG,
                    "    beq.s   1b"]
        else:
            out += ["    move.l  (0x%06X).l, d0" % FRAMES, "1:  cmp.l   (0x%06X).l, d0" % FRAMES, "    beq.s   1b"]
        out.append("    move.l  (0x%06X).l, d7" % FRAMES)

    def wait_routine(self):
        w = self.lab("wait")
        body = [w + ":"]
        self.wait_inline(body)
        body.append("    rts")
        self.later += body
        return w

    def wait(self, out):
        if self.r.randrange(2):
            self.wait_inline(out)
        else:
            out.append("    bsr.w   %s" % self.wait_routine())

    def call(self, out, target, form=None):
        """A call to `target`; returns the form, for the return forms that need the next label."""
        form = self.r.randrange(6) if form is None else form
        if form == 0: out.append("    bsr.w   %s" % target)
        elif form == 1: out.append("    jsr     (%s).l" % target)
        elif form == 2: out.append("    jsr     %s(pc)" % target)
        elif form == 3: out += ["    lea     %s(pc), a0" % target, "    jsr     (a0)"]
        elif form == 4: out += ["    pea     1f(pc)", "    jmp     (%s).l" % target, "1:"]
        else: out += ["    pea     1f(pc)", "    pea     %s(pc)" % target, "    rts", "1:"]

    # ---- routines -------------------------------------------------------
    def routine(self, depth, cont, jump=None):
        """A routine called with its return address on the stack; `cont` is
        the label the caller goes on at after the call (for returns that name
        it), `jump` a (slot, label) pair when A7 saved in a caller is to be
        reloaded at some depth below. Returns its label."""
        f = self.lab("f")
        body = [f + ":"]
        # RTR returns: the SR word pushed first, under the locals
        rtr = self.r.randrange(8) == 0
        if rtr: body.append("    move.w  sr, -(sp)")
        # a routine a reload of A7 skips must not LINK: the frame pointer it
        # leaves would unbalance the UNLK of a routine further up
        locals_ = self.r.randrange(3 if jump else 4)
        if locals_ == 1: body.append("    move.l  d6, -(sp)")
        elif locals_ == 2: body.append("    movem.l d0-d1/a0, -(sp)")
        elif locals_ == 3: body.append("    link    a6, #-8")
        here_jump = None
        if jump:
            if depth >= 3 or self.r.randrange(2) == 0:
                here_jump = jump
                jump = None
        self.blocks(body, depth, jump, self.r.randint(0, 3 if depth < 3 else 1))
        if here_jump:
            slot, label = here_jump
            if self.r.randrange(2): self.wait(body)
            body += ["    movea.l (0x%06X).l, sp" % slot, "    jmp     (%s).l" % label]
            self.later += body
            return f
        if locals_ == 1: body.append("    move.l  (sp)+, d1")
        elif locals_ == 2: body.append("    movem.l (sp)+, d0-d1/a0")
        elif locals_ == 3: body.append("    unlk    a6")
        if rtr:
            body.append("    rtr")
            self.later += body
            return f
        c = self.r.randrange(9)
        if c == 0 and cont:
            body += ["    move.l  #%s, (sp)" % cont, "    rts"]
        elif c == 1 and cont:
            body += ["    addq.l  #4, sp", "    jmp     (%s).l" % cont]
        elif c == 2:
            body += ["    movea.l (sp)+, a1", "    jmp     (a1)"]
        elif c == 3:
            body += ["    subq.l  #2, sp", "    move.w  sr, (sp)", "    rtr"]
        elif c == 4:
            body.append("    jmp     (%s).l" % self.shared_routine())
        elif c == 5 and depth < 4:
            # the rest of the routine is a wait of its own, reached by a tail transfer
            t = self.lab("tail")
            body.append("    bra.w   %s" % t)
            tail = [t + ":"]
            self.wait_inline(tail)
            self.alu(tail, 1)
            tail.append("    rts")
            self.later += body
            self.later += tail
            return f
        else:
            body.append("    rts")
        self.later += body
        return f

    def shared_routine(self):
        if not self.shared:
            self.shared = self.lab("shared")
            body = [self.shared + ":"]
            self.alu(body, 2)
            if self.r.randrange(2): self.wait_inline(body)
            body.append("    rts")
            self.later += body
        return self.shared

    # ---- blocks ---------------------------------------------------------
    def blocks(self, out, depth, jump, count):
        for i in range(count):
            self.block(out, depth, jump if i == count - 1 else None)
            jump = None if i == count - 1 else jump
        if jump:  # no block took it: a routine that does
            self.block_call(out, depth, jump)

    def block_call(self, out, depth, jump=None):
        cont = self.lab("c")
        f = self.routine(depth + 1, cont, jump)
        self.call(out, f)
        out += ["    addi.l  #0x0BAD, d6", cont + ":"]

    def block(self, out, depth, jump=None):
        self.budget -= 1
        if self.budget <= 0 or depth >= 5:
            if jump:
                self.block_call(out, depth, jump)
            else:
                self.alu(out)
            return
        c = self.r.randrange(14)
        if jump or c in (0, 1, 2):
            self.block_call(out, depth, jump)
        elif c == 3:
            self.wait(out)
        elif c == 4:
            self.alu(out)
        elif c == 5:
            self.block_switch(out, depth)
        elif c == 6:
            self.block_call_table(out, depth)
        elif c == 7:
            nxt = self.lab("n")
            out += ["    pea     %s(pc)" % nxt, "    rts", "    addi.l  #0x0BAD, d6", nxt + ":"]
        elif c == 8:
            nxt = self.lab("n")
            out += ["    pea     %s(pc)" % nxt, "    move.w  #0x%04X, -(sp)" % self.r.randrange(32), "    rtr",
                    "    addi.l  #0x0BAD, d6", nxt + ":"]
        elif c == 9:
            self.block_trap(out)
        elif c == 10:
            self.block_recursion(out, depth)
        elif c == 11:
            self.block_ramcode(out)
        elif c == 12:
            self.block_longjmp(out, depth)
        else:
            out.append("    bsr.w   %s" % self.shared_routine())

    def index(self, out, scale):
        out += ["    move.l  d6, d0", "    lsr.l   #%d, d0" % self.r.randint(1, 8), "    andi.w  #3, d0"]
        if scale >= 2: out.append("    add.w   d0, d0")
        if scale >= 4: out.append("    add.w   d0, d0")

    def block_switch(self, out, depth):
        t, join = self.lab("sw"), self.lab("j")
        self.index(out, 2)
        out += ["    move.w  %s(pc, d0.w), d0" % t, "    jmp     %s(pc, d0.w)" % t, t + ":"]
        cases = [self.lab("case") for _ in range(4)]
        out += ["    .word   %s - %s" % (c, t) for c in cases]
        for i, c in enumerate(cases):
            out.append(c + ":")
            self.alu(out)
            if self.r.randrange(4) == 0 and depth < 4:
                self.block_call(out, depth)
            if i < 3 or self.r.randrange(2):
                out.append("    bra.w   %s" % join)
        out.append(join + ":")

    def block_call_table(self, out, depth):
        kind = self.r.randrange(3)
        after = self.lab("a")
        fs = [self.routine(depth + 1, after) for _ in range(4)]
        if kind == 0:  # .w offsets, PC-relative
            t = self.lab("tw")
            self.index(out, 2)
            out += ["    move.w  %s(pc, d0.w), d0" % t, "    jsr     %s(pc, d0.w)" % t, "    bra.s   %s" % after,
                    t + ":"]
            out += ["    .word   %s - %s" % (f, t) for f in fs]
        elif kind == 1:  # .l in ROM
            t = self.lab("tl")
            self.index(out, 4)
            out += ["    lea     (%s).l, a0" % t, "    movea.l 0(a0, d0.w), a0", "    jsr     (a0)"]
            self.later += ["    .even", t + ":"] + ["    .long   %s" % f for f in fs]
        else:  # .l in work RAM, written at set-up
            at = RAMTAB + 16 * self.ramtab
            self.ramtab += 1
            self.init += ["    move.l  #%s, (0x%06X).l" % (f, at + 4 * i) for i, f in enumerate(fs)]
            self.index(out, 4)
            out += ["    lea     (0x%06X).l, a0" % at, "    movea.l 0(a0, d0.w), a0", "    jsr     (a0)"]
        out.append(after + ":")

    def block_trap(self, out):
        if self.r.randrange(2):
            out.append("    trap    #0")
        else:
            nxt = self.lab("t")
            out += ["    move.l  #%s, (0x%06X).l" % (nxt, TCONT), "    trap    #1", "    addi.l  #0x0BAD, d6",
                    nxt + ":"]

    def block_recursion(self, out, depth):
        r, bottom = self.lab("rec"), self.lab("bot")
        cont = self.lab("c")
        bot = self.r.randrange(4)
        slot = None
        out.append("    moveq   #%d, d5" % self.r.randint(1, 5))
        if bot == 3:
            slot = SLOTS + 4 * self.slots
            self.slots += 1
            out.append("    move.l  sp, (0x%06X).l" % slot)
        out += ["    bsr.w   %s" % r, cont + ":"]
        body = [r + ":", "    move.l  d5, -(sp)", "    subq.l  #1, d5", "    beq.s   %s" % bottom]
        self.call(body, r, self.r.randrange(4))
        body += ["    move.l  (sp)+, d0", "    add.l   d0, d6", "    rts", bottom + ":"]
        if bot == 0:
            self.alu(body)
            body += ["    addq.l  #4, sp", "    rts"]
        elif bot == 1:
            self.wait_inline(body)
            body += ["    addq.l  #4, sp", "    rts"]
        elif bot == 2:
            w = self.lab("bwait")
            body.append("    jmp     (%s).l" % w)
            tail = [w + ":"]
            self.wait_inline(tail)
            tail += ["    addq.l  #4, sp", "    rts"]
            body += tail
        else:
            if self.r.randrange(2): self.wait_inline(body)
            body += ["    movea.l (0x%06X).l, sp" % slot, "    jmp     (%s).l" % cont]
        self.later += body

    def block_ramcode(self, out):
        at = RAMCODE + 16 * self.ramcode
        self.ramcode += 1
        src = self.lab("ram")
        tmpl = [src + ":", "    addi.l  #0x%08X, d6" % self.r.getrandbits(32)]
        back = self.r.randrange(2)
        if back:
            tmpl.append("    jmp     (%s).l" % self.shared_routine())
        else:
            tmpl += ["    rol.l   #3, d6", "    rts"]
        words = 6 if back else 5  # ADDI.L is 3 words, JMP (xxx).L 3, ROL and RTS 1 each
        self.later += tmpl
        self.init += ["    lea     (%s).l, a0" % src, "    lea     (0x%06X).l, a1" % at,
                      "    moveq   #%d, d0" % (words - 1), "1:  move.w  (a0)+, (a1)+", "    dbf     d0, 1b"]
        out.append("    move.l  d6, (0x%06X).l" % (at + 2))
        if self.r.randrange(2):
            out.append("    jsr     (0x%06X).l" % at)
        else:
            out += ["    lea     (0x%06X).l, a0" % at, "    jsr     (a0)"]

    def block_longjmp(self, out, depth):
        slot = SLOTS + 4 * self.slots
        self.slots += 1
        cont = self.lab("lj")
        out.append("    move.l  sp, (0x%06X).l" % slot)
        f = self.routine(depth + 1, None, (slot, cont))
        self.call(out, f)
        out += ["    addi.l  #0x0BAD, d6", cont + ":"]

    # ---- the table's places ----------------------------------------------
    def plan(self, cells):
        """Picks this program's cells (a few, none at times) and sorts them by place."""
        self.at = {p: [] for p, _, _ in PLACES}
        if self.only:
            for c in cells:
                self.at[CELL_TABLE[c][2]].append(CELL_TABLE[c][0])
        elif cells:
            for _ in range(self.r.choice((0, 1, 2, 3, 3, 4, 5, 6))):
                way, _, place, _ = CELL_TABLE[self.r.choice(cells)]
                self.at[place].append(way)
        self.hint = None
        if self.at["hblank"] or self.at["nested"]:
            self.hint = self.r.choice((0, 1, self.r.randint(2, 20), self.r.randint(20, 200)))
        self.task = None
        if self.at["task"]:
            self.task = (self.r.choice(("coop", "preempt")), self.r.choice((TASK_ABOVE, TASK_BELOW)))

    def vector_at(self, v):
        """Where the image's vector `v` reads its handler address."""
        return vector_at(v, self.rom_vectors)

    def place_sr(self, place):
        return {p: sr for p, _, sr in PLACES}[place]

    def cells_at(self, out, place, pic=False, frame=None):
        ctx = Ctx(place, self.place_sr(place), pic, frame)
        for way in self.at[place]:
            self.emit_cell(out, way, ctx)

    def guarded(self, out, bit, body):
        self.uses_guards = True
        skip = self.lab("g")
        out += ["    bset    #%d, (0x%06X).l" % (bit, GUARDS), "    bne.w   %s" % skip] + body + \
               ["    bclr    #%d, (0x%06X).l" % (bit, GUARDS), skip + ":"]

    # Bytes a handler's cells keep on the stack above the frame they stop.
    KEPT = 32

    def kept(self, out, bit, body):
        """Cells in a handler, run once at a time (an interrupt nested in them
        skips them), with the registers and the exception cells' shared
        words kept: where code an interrupt stopped sends its exception
        (ACONT, T14CONT, TRACEN, EXCMODE, PRIVS), which the handler's cells
        set for their own."""
        out += ["    movem.l d0-d2/a0-a1, -(sp)", "    movem.l (0x%06X).l, d0-d2" % ACONT, "    movem.l d0-d2, -(sp)"]
        self.guarded(out, bit, body)
        out += ["    movem.l (sp)+, d0-d2", "    movem.l d0-d2, (0x%06X).l" % ACONT, "    movem.l (sp)+, d0-d2/a0-a1"]

    def handler_cells(self, out, place, bit):
        """A handler's cells, kept as `kept` keeps them."""
        if not self.at[place]: return
        body = []
        self.cells_at(body, place, frame=self.KEPT)
        self.kept(out, bit, body)

    def place_main(self, body):
        """The main loop's share: its own cells, and a call into each place
        main code reaches."""
        k = self.k
        if self.at["main"]:
            self.cells_at(body, "main")
        if self.at["deep"]:
            d = self.r.randint(1, 8)
            names = [self.lab("deep") for _ in range(d)]
            body.append("    bsr.w   %s" % names[0])
            for i, n in enumerate(names):
                r = [n + ":"]
                keep = self.r.randrange(3)
                if keep == 1: r.append("    move.l  d6, -(sp)")
                elif keep == 2: r.append("    movem.l d5/a2, -(sp)")
                if i + 1 < d: r.append("    bsr.w   %s" % names[i + 1])
                else: self.cells_at(r, "deep")
                if keep == 1: r += ["    move.l  (sp)+, d0", "    add.l   d0, d6"]
                elif keep == 2: r.append("    movem.l (sp)+, d5/a2")
                r.append("    rts")
                self.later += r
        if self.at["recursion"]:
            n = self.r.choice((self.r.randint(1, 8), self.r.randint(9, 400)))
            rec, bot, done = self.lab("rec"), self.lab("bot"), self.lab("out")
            body += ["    move.w  #%d, d5" % n, "    bsr.w   %s" % rec]
            r = [rec + ":", "    move.w  d5, -(sp)", "    subq.w  #1, d5", "    beq.s   %s" % bot,
                 "    bsr.w   %s" % rec, "    bra.w   %s" % done, bot + ":"]
            self.cells_at(r, "recursion")
            r += [done + ":", "    move.w  (sp)+, d5", "    add.l   d5, d6", "    rts"]
            self.later += r
        if self.at["exc"]:
            c = self.lab("c")
            self.cont(body, Ctx("main", 0x2000), c, T14CONT)
            body += ["    trap    #14", "    addq.l  #3, d6", c + ":"]
        if self.at["ram"]:
            self.place_ram(body)
        if self.at["user"]:
            body += ["    move.l  #0x%06X, a0" % USTACK, "    move.l  a0, usp", "    andi.w  #0xDFFF, sr"]
            self.cells_at(body, "user")
            body.append("    trap    #15")  # back to supervisor mode
        if self.task and self.task[0] == "coop":
            body.append("    bsr.w   P%d_yield" % k)

    def place_ram(self, body):
        """The RAM cells, copied at set-up and patched each pass: by the main
        loop (the immediate of their first ADDI), by the vertical handler, or
        reached through a trampoline whose target turns each pass."""
        at = RAMCELL  # one site a program, of any size up to TRAMP
        src, end = self.lab("rc"), self.lab("rce")
        t = [src + ":", "    addi.l  #0x%08X, d6" % self.r.getrandbits(32)]
        self.cells_at(t, "ram", pic=True)
        t += ["    rts", end + ":"]
        self.later += t
        self.init += ["    lea     (%s).l, a0" % src, "    lea     (0x%06X).l, a1" % at,
                      "    move.w  #(%s - %s) / 2 - 1, d0" % (end, src), "1:  move.w  (a0)+, (a1)+", "    dbf     d0, 1b"]
        how = self.r.randrange(4)
        if how == 0:
            body += ["    move.l  d6, (0x%06X).l" % (at + 2), "    jsr     (0x%06X).l" % at]
        elif how == 1:
            self.vbl_patch.append("    move.l  (0x%06X).l, (0x%06X).l" % (FRAMES, at + 2))
            body += ["    lea     (0x%06X).l, a0" % at, "    jsr     (a0)"]
        else:
            rot = self.lab("rot")
            a, b = self.wait_free_routine(), self.wait_free_routine()
            self.later += ["    .even", rot + ":", "    .long   0x%06X, %s, %s" % (at, a, b)]
            self.init += ["    move.w  #0x4EB9, (0x%06X).l" % TRAMP, "    move.l  #0x%06X, (0x%06X).l" % (at, TRAMP + 2),
                          "    move.w  #0x4E75, (0x%06X).l" % (TRAMP + 6), "    clr.w   (0x%06X).l" % ROT]
            turn = ["    move.l  d0, -(sp)", "    move.l  a0, -(sp)", "    move.w  (0x%06X).l, d0" % ROT,
                    "    addq.w  #4, d0", "    cmpi.w  #12, d0", "    blo.s   1f", "    moveq   #0, d0",
                    "1:  move.w  d0, (0x%06X).l" % ROT, "    lea     (%s).l, a0" % rot,
                    "    move.l  0(a0, d0.w), (0x%06X).l" % (TRAMP + 2), "    movea.l (sp)+, a0", "    move.l  (sp)+, d0"]
            if how == 2: body += turn
            else: self.vbl_patch += turn
            body.append("    jsr     (0x%06X).l" % TRAMP)

    def wait_free_routine(self):
        f = self.lab("f")
        self.later.append(f + ":")
        self.alu(self.later, 2)
        self.later.append("    rts")
        return f

    def task_code(self):
        """The second task: its cells, its work added to TASKACC, then a
        yield (cooperative) or a wait for the next frame (preemptive: the
        vertical handler switches stacks)."""
        k = self.k
        kind, top = self.task
        t, w = "P%d_taskb" % k, self.lab("tw")
        body = [t + ":", "    addq.l  #1, (0x%06X).l" % TASKACC]
        self.cells_at(body, "task")
        body.append("    add.l   d6, (0x%06X).l" % TASKACC)
        if kind == "coop":
            body += ["    bsr.w   P%d_yieldb" % k, "    bra.w   %s" % t]
            for name, save, load in (("yield", TSP_A, TSP_B), ("yieldb", TSP_B, TSP_A)):
                body += ["P%d_%s:" % (k, name), "    movem.l d0-d7/a0-a6, -(sp)", "    move.l  sp, (0x%06X).l" % save,
                         "    movea.l (0x%06X).l, sp" % load, "    movem.l (sp)+, d0-d7/a0-a6", "    rts"]
        else:
            body += ["    move.l  (0x%06X).l, d0" % FRAMES, w + ":", "    cmp.l   (0x%06X).l, d0" % FRAMES,
                     "    beq.s   %s" % w, "    bra.w   %s" % t]
        self.later += body
        # the task's first frame, made again at every start of the loop
        init = ["    lea     (0x%06X).l, a0" % top, "    move.l  #%s, -(a0)" % t]
        # registers, and for a preemptive switch the exception cells' words
        if kind == "preempt": init.append("    move.w  #0x2000, -(a0)")
        init += ["    moveq   #%d, d0" % (17 if kind == "preempt" else 14), "1:  clr.l   -(a0)", "    dbf     d0, 1b",
                 "    move.l  a0, (0x%06X).l" % TSP_B,
                 "    sf      (0x%06X).l" % TCUR]
        return init

    def task_switch(self):
        """The end of the vertical handler when it switches tasks: every few
        frames the running task's registers, A7 and the exception cells'
        shared words (an exception handler the switch stopped reads them when
        its task goes on) are kept and the other's taken, and the RTE goes on
        in the other task's frame."""
        k = self.k
        n = self.r.randint(1, 6)
        norm, a, b = self.lab("ts"), self.lab("ts"), self.lab("ts")
        return ["    subq.b  #1, (0x%06X).l" % (EVERY + 2), "    bhi.s   %s" % norm,
                "    move.b  #%d, (0x%06X).l" % (n, EVERY + 2), "    movem.l d0-d7/a0-a6, -(sp)",
                "    movem.l (0x%06X).l, d0-d2" % ACONT, "    movem.l d0-d2, -(sp)",
                "    lea     (0x%06X).l, a0" % TSP_A, "    tst.b   (0x%06X).l" % TCUR, "    beq.s   %s" % a,
                "    addq.l  #4, a0", a + ":", "    move.l  sp, (a0)", "    bchg    #0, (0x%06X).l" % TCUR,
                "    lea     (0x%06X).l, a0" % TSP_A, "    tst.b   (0x%06X).l" % TCUR, "    beq.s   %s" % b,
                "    addq.l  #4, a0", b + ":", "    movea.l (a0), sp",
                "    movem.l (sp)+, d0-d2", "    movem.l d0-d2, (0x%06X).l" % ACONT, "    movem.l (sp)+, d0-d7/a0-a6",
                norm + ":", "    rte"]

    def nested_wait(self):
        """The vertical handler lowers its mask to 3 and waits a while for a
        horizontal interrupt, which nests in it and runs the nested cells."""
        w = self.lab("nw")
        return ["    movem.l d0-d1, -(sp)", "    st      (0x%06X).l" % INVBL, "    move.l  (0x%06X).l, d1" % HCOUNT,
                "    move.w  #1500, d0", "    move.w  #0x2300, sr", w + ":", "    cmp.l   (0x%06X).l, d1" % HCOUNT,
                "    dbne    d0, %s" % w, "    move.w  #0x2600, sr", "    sf      (0x%06X).l" % INVBL,
                "    movem.l (sp)+, d0-d1"]

    def exception_handlers(self):
        """The program's horizontal handler and TRAP #14 (when it has cells
        there), over the image's shared ones; returns (vector, label) pairs."""
        k = self.k
        vec = []
        if self.at["hblank"] or self.at["nested"]:
            hb = ["    addq.l  #1, (0x%06X).l" % HCOUNT]
            # A 68000 takes an interrupt still pending at its handler's RTE
            # before the interrupted code's next instruction: cells that take
            # longer than the lines between interrupts would starve the main
            # loop, on a 68000 as here. Such cells run one interrupt in a few.
            every = -(-2 * (300 + 400 * len(self.at["hblank"])) // ((self.hint + 1) * 488))
            gate = self.lab("h") if self.at["hblank"] and every > 1 else None
            if gate:
                hb += ["    subq.b  #1, (0x%06X).l" % HSKIP, "    bne.w   %s" % gate,
                       "    move.b  #%d, (0x%06X).l" % (every, HSKIP)]
            self.handler_cells(hb, "hblank", 1)
            if gate: hb.append(gate + ":")
            if self.at["nested"]:
                skip = self.lab("x")
                hb += ["    tst.b   (0x%06X).l" % INVBL, "    beq.w   %s" % skip]
                self.handler_cells(hb, "nested", 2)
                hb.append(skip + ":")
            self.later += ["P%d_hbl:" % k] + hb + ["    rte"]
            vec.append((28, "P%d_hbl" % k))
        if self.at["exc"]:
            t14 = ["P%d_trap14:" % k, "    addi.l  #0x2E01, (0x%06X).l" % EXCS]
            self.handler_cells(t14, "exc", 3)
            self.later += t14 + ["    rte"]
            vec.append((46, "P%d_trap14" % k))
        return vec


    # ---- handlers and the loop ------------------------------------------
    def handlers(self):
        """The vertical handler, TRAP #0 and #1 of the real-game shapes, with
        the table's vertical cells; returns the program's vector list."""
        k = self.k
        top = "P%d_top" % k
        v, t0, t1 = "P%d_vbl" % k, "P%d_trap0" % k, "P%d_trap1" % k
        self.vbl_patch = []
        vec = self.exception_handlers()
        h = [v + ":", "    addq.l  #1, (0x%06X).l" % FRAMES, "    st      (0x%06X).l" % VFLAG]
        if self.r.randrange(2):
            h += ["    movem.l d0/a0, -(sp)", "    move.l  (0x%06X).l, d0" % FRAMES, "    add.l   d0, (0x%06X).l" % HACC,
                  "    movem.l (sp)+, d0/a0"]
        if self.r.randrange(4) == 0 and not self.only:
            h.append("    trap    #0")
        extra = []
        self.cells_at(extra, "vblank", frame=self.KEPT)
        if self.at["nested"]:
            extra += self.nested_wait()
        if extra:
            self.kept(h, 0, extra)
        h.append("HOOK_PATCH")
        kind = self.r.randrange(4) if not (self.task or self.only) else 0
        if kind >= 2:
            every = self.r.randint(2, 40)
            self.init.append("    move.b  #%d, (0x%06X).l" % (every, RCOUNT))
            h += ["    subq.b  #1, (0x%06X).l" % RCOUNT, "    bne.s   1f", "    move.b  #%d, (0x%06X).l" % (every, RCOUNT),
                  "    addq.l  #1, (0x%06X).l" % RESETS]
            if kind == 2:
                h += ["    lea     0x%06X, sp" % STACK, "    jmp     (%s).l" % top]
            else:  # the reset in a routine the handler calls
                rr = self.lab("vreset")
                h.append("    bsr.w   %s" % rr)
                self.later += [rr + ":", "    lea     0x%06X, sp" % STACK, "    jmp     (%s).l" % top]
            h.append("1:")
        if kind == 1:
            h.append("    jmp     (%s).l" % t0)  # into the other handler, which ends with RTE
        elif self.task and self.task[0] == "preempt":
            h += self.task_switch()
        else:
            h.append("    rte")
        # TRAP #0: count, then RTE, or pop SR and return with RTS; an
        # interrupt handler that ends in it needs the RTE to lower the mask
        h += [t0 + ":", "    addq.l  #1, (0x%06X).l" % TRAPS]
        h += ["    rte"] if kind == 1 or self.r.randrange(2) else ["    addq.l  #2, sp", "    rts"]
        # TRAP #1: drops its frame and goes where the caller said
        h += [t1 + ":", "    addi.l  #0x100, (0x%06X).l" % TRAPS, "    addq.l  #6, sp",
              "    movea.l (0x%06X).l, a0" % TCONT, "    jmp     (a0)"]
        self.vbl_hook = h
        return vec + [(30, v), (32, t0), (33, t1)]

    def write(self, cells):
        k = self.k
        top, loop = "P%d_top" % k, "P%d_loop" % k
        self.plan(cells)
        vec = self.handlers()
        task_init = self.task_code() if self.task else []
        # the loop's top, where the handlers' restarts come with A7 reset
        body = [top + ":"]
        if task_init: body += ["    move.w  #0x2700, sr"] + task_init
        if self.uses_guards: body.append("    clr.l   (0x%06X).l" % GUARDS)
        body += ["    move.w  #0x2000, sr", loop + ":", "    addq.l  #1, (0x%06X).l" % PASSES]
        n = self.r.randint(2, 6)
        waits_at = self.r.randrange(n)
        table_at = self.r.randrange(n)
        for i in range(n):
            if i == table_at:
                self.place_main(body)
            if i == waits_at:
                # one wait a pass at least, at some depth
                d = self.r.randrange(3)
                if d == 0:
                    self.wait(body)
                else:
                    self.block_call(body, 0)
                    self.wait(body)
            else:
                self.block(body, 0)
        body += ["    move.l  (0x%06X).l, (0x%06X).l" % (x, RESULTS + 4 * i)
                 for i, x in enumerate((FRAMES, PASSES, None, HACC, TRAPS, RESETS, HCOUNT, EXCS, TASKACC)) if x]
        body += ["    move.l  d6, (0x%06X).l" % (RESULTS + 8),
                 "    lea     (0x%06X).l, a2" % RESULTS, "    move.w  #2 * 64 + 2, d3", "    moveq   #8, d4",
                 "    jsr     (show_longs).l"]
        c = self.r.randrange(4)
        if c == 0: body.append("    bra.w   %s" % loop)
        elif c == 1: body.append("    jmp     (%s).l" % loop)
        elif c == 2: body += ["    pea     %s(pc)" % loop, "    rts"]
        else: body += ["    lea     %s(pc), a0" % loop, "    jmp     (a0)"]
        # the vertical handler's patches, known once the loop is written
        i = self.vbl_hook.index("HOOK_PATCH")
        self.vbl_hook[i:i + 1] = self.vbl_patch
        self.later += self.vbl_hook + ["P%d_restart:" % k, "    lea     0x%06X, sp" % STACK, "    jmp     (%s).l" % top]
        # routines (xxx).W reaches, copied to $FF8000 on, 64 bytes each
        for i, r in enumerate(self.ramw):
            src, end = self.lab("rw"), self.lab("rwe")
            self.later += [src + ":"] + r + [end + ":"]
            self.init += ["    lea     (%s).l, a0" % src, "    lea     (0x%06X).l, a1" % (RAMW + 0x40 * i),
                          "    move.w  #(%s - %s) / 2 - 1, d0" % (end, src), "1:  move.w  (a0)+, (a1)+", "    dbf     d0, 1b"]
        # the program's vectors stored by code over the image's defaults: a
        # table of longs in ROM would be translated as code, 64 a program
        init = ["P%d_init:" % k, "    jsr     (install_vectors).l"]
        init += ["    move.l  #%s, (0x%06X).l" % (lab, self.vector_at(v)) for v, lab in vec]
        init += self.init
        if self.hint is not None:
            init += ["    move.w  #0x8014, (0x%06X).l" % VDP_CTRL, "    move.w  #0x%04X, (0x%06X).l" % (0x8A00 | self.hint, VDP_CTRL)]
        init += ["    moveq   #0, d6", "    moveq   #0, d7", "    bra.w   %s" % top]
        return init + body + self.later


SHARED_VECTORS = (3, 4, 5, 6, 7, 8, 9, 10, 11, 28) + tuple(range(34, 48))


def vector_at(v, rom_vectors):
    """Where vector `v` of an image reads its handler address: a long the ROM
    dispatcher reads, or the address of a JMP stub."""
    return VECS + 4 * v if rom_vectors else STUBS + 6 * v + 2


def shared_handlers():
    """The handlers every program of an image uses: each counts in EXCS."""
    h = []

    def handler(v, body):
        h.extend(["x_v%d:" % v, "    addi.l  #0x%04X, (0x%06X).l" % ((v << 8) + 1, EXCS)] + body)

    # address error: the group 0 frame's four extra words, then elsewhere
    handler(3, ["    addq.l  #8, sp", "    move.l  (0x%06X).l, 2(sp)" % ACONT, "    rte"])
    # ILLEGAL, line A and F: resume after the word, skip the inline word after
    # it (added to EXCS), or go to ACONT, as EXCMODE says
    h += ["x_line:", "    move.l  a0, -(sp)", "    tst.b   (0x%06X).l" % EXCMODE, "    bne.s   1f",
          "    addq.l  #2, 6(sp)", "    bra.s   3f", "1:  cmpi.b  #1, (0x%06X).l" % EXCMODE, "    bne.s   2f",
          "    movea.l 6(sp), a0", "    move.w  2(a0), (0x%06X).l" % (EXCS + 2), "    addq.l  #4, 6(sp)", "    bra.s   3f",
          "2:  move.l  (0x%06X).l, 6(sp)" % ACONT, "3:  movea.l (sp)+, a0", "    rte"]
    for v in (4, 10, 11):
        handler(v, ["    bra.w   x_line"])
    for v in (5, 6, 7):
        handler(v, ["    rte"])
    # privilege violation: to ACONT, in supervisor mode when PRIVS says so
    handler(8, ["    move.l  (0x%06X).l, 2(sp)" % ACONT, "    tst.b   (0x%06X).l" % PRIVS, "    beq.s   1f",
                "    sf      (0x%06X).l" % PRIVS, "    ori.w   #0x2000, (sp)", "1:  rte"])
    # trace: TRACEN instructions, then the T bit cleared in the frame
    handler(9, ["    subq.w  #1, (0x%06X).l" % TRACEN, "    bhi.s   1f", "    andi.w  #0x7FFF, (sp)", "1:  rte"])
    h += ["x_v28:", "    addq.l  #1, (0x%06X).l" % HCOUNT, "    rte"]
    for n in range(2, 15):
        handler(32 + n, ["    rte"])
    handler(47, ["    ori.w   #0x2000, (sp)", "    rte"])  # back to supervisor mode
    return h


def image(seed, index, programs, cells, only=False):
    rom_vectors = index % 2 == 0
    out = ["| Random programs: seed %d, image %d, %d programs (tests/roms/random/program_gen.py)." %
           (seed, index, programs), '    .include "show.inc"', "", '    .section .vectors,"a"',
           "    .long 0x%08X, _start" % STACK]
    if rom_vectors:
        out += ["    .long   vd%d" % v for v in range(2, 64)]
    else:
        out += ["    .long   0x%06X" % (STUBS + 6 * v) for v in range(2, 64)]
    out += ['    .section .header,"a"', '    .ascii "SEGA MEGA DRIVE "', '    .ascii "(C)TEST 2026.DEC"',
            '    .ascii "RANDOM PROGRAMS"', "    .org 0x100, 0x20", "    .text",
            ".globl _start", "_start:", "    move.w  #0x2700, sr", "    lea     0x%06X, sp" % STACK, "    jsr     (show_init).l",
            "    moveq   #0, d0", "    move.b  (0x%06X).l, d0" % PROG, "    bne.s   1f", "    moveq   #1, d0",
            "    move.b  d0, (0x%06X).l" % PROG, "1:  subq.w  #1, d0", "    add.w   d0, d0", "    add.w   d0, d0",
            "    lea     (programs).l, a0", "    movea.l 0(a0, d0.w), a0", "    jmp     (a0)",
            "unexpected_exception:", "    stop    #0x2700", "    bra.s   unexpected_exception",
            "default_interrupt:", "    rte"]
    # install_vectors: the defaults into the table the image's vectors read
    # (the ROM dispatchers' longs, or JMP stubs): an unexpected exception, the
    # unused interrupt levels' RTE; a program then stores its own
    out += ["install_vectors:", "    lea     (0x%06X).l, a1" % (VECS if rom_vectors else STUBS), "    moveq   #63, d0"]
    if rom_vectors:
        out += ["1:  move.l  #unexpected_exception, (a1)+", "    dbf     d0, 1b"]
    else:
        out += ["1:  move.w  #0x4EF9, (a1)+", "    move.l  #unexpected_exception, (a1)+", "    dbf     d0, 1b"]
    out += ["    move.l  #default_interrupt, (0x%06X).l" % vector_at(v, rom_vectors) for v in (25, 26, 27, 29, 31)]
    out += ["    move.l  #x_v%d, (0x%06X).l" % (v, vector_at(v, rom_vectors)) for v in SHARED_VECTORS]
    out.append("    rts")
    if rom_vectors:
        for v in range(2, 64):
            out += ["vd%d:" % v, "    move.l  (0x%06X).l, -(sp)" % (VECS + 4 * v), "    rts"]
    out += shared_handlers()
    for k in range(1, programs + 1):
        out += Program(random.Random("%d/%d/%d" % (seed, index, k)), k, only, rom_vectors).write(cells)
    out += ["    .even", "programs:"] + ["    .long   P%d_init" % k for k in range(1, programs + 1)]
    out += ["    SHOW_ROUTINES", ""]
    return "\n".join(out)


def table_text(groups):
    on = set(grammar_cells(groups))
    return "".join("%d %s@%s %s/%s%s\n" % (i, w, p, wg, pg, "" if i in on else " off")
                   for i, (w, wg, p, pg) in enumerate(CELL_TABLE))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--seed", type=int)
    ap.add_argument("--image", type=int)
    ap.add_argument("--programs", type=int)
    ap.add_argument("--out")
    ap.add_argument("--grammar", default="ci", help="ci, full, or groups: " + ", ".join(GROUPS))
    ap.add_argument("--cells-out", help="also write the cell table (id, way@place, groups, off) here")
    ap.add_argument("--table", action="store_true", help="print the cell table and stop")
    ap.add_argument("--only", help="way@place,...: programs of these cells alone, on a bare loop (a small case)")
    a = ap.parse_args()
    try:
        groups = grammar_groups(a.grammar)
    except ValueError as e:
        ap.error(str(e))
    if a.table:
        print(table_text(groups), end="")
        return
    if a.seed is None or a.image is None or a.programs is None or not a.out:
        ap.error("--seed, --image, --programs and --out are needed")
    if not 1 <= a.programs <= 255:
        ap.error("--programs: 1 to 255")
    with open(a.out, "w") as f:
        if a.only:
            try:
                cells = [CELL_ID[tuple(c.split("@"))] for c in a.only.split(",")]
            except KeyError as e:
                ap.error("--only: no cell %s" % e)
            f.write(image(a.seed, a.image, a.programs, cells, True))
        else:
            f.write(image(a.seed, a.image, a.programs, grammar_cells(groups)))
    if a.cells_out:
        with open(a.cells_out, "w") as f:
            f.write(table_text(groups))


if __name__ == "__main__":
    main()

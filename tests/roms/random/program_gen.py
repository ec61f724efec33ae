#!/usr/bin/env python3
"""Writes random 68000 test programs in the control-flow shapes real games have.

    program_gen.py --seed S --image I --programs N --out FILE.s

One image holds N programs (they share one translation and compile); the byte
at $FFFF00, poked before the first frame, picks one (1..N, 0 means 1). Each
program has a main loop and handlers drawn from a grammar: calls and returns
(BSR, JSR absolute, PC-relative and through registers, PEA+JMP, PEA+PEA+RTS),
jump tables (.w PC-relative, .l in ROM, .l in work RAM), PEA+RTS and RTR
jumps, returns replaced, dropped (ADDQ #4,SP), popped and jumped to, A7 saved
and reloaded any number of calls deeper, recursion to a random depth, waits
for the frame (polling, STOP, a routine of their own, reached by a tail
transfer) at any depth, TRAPs from the main loop and from handlers, vertical
interrupt handlers that count and RTE, jump into another handler, or every
Nth frame reset the stack and jump to the loop's top, code copied to work RAM
and patched every pass, a routine both called and jumped to. Every pass shows
the frame count, the pass count, the accumulator (D6) and the handlers'
counters on screen, so a freeze or another path changes the picture.

The same seed, image and count give the same file (Python's random.Random).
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
RESULTS = 0xFF0100
SLOTS = 0xFF0200     # saved A7 values, one long a site
VECS = 0xFF0300      # handler addresses (vblank, trap 0, trap 1) for the ROM dispatchers
STUBS = 0xFF0320     # JMP (xxx).L stubs the vectors of odd images point at
RAMCODE = 0xFF0400   # code copied to work RAM, 16 bytes a site
RAMTAB = 0xFF0800    # call tables in work RAM, 16 bytes a site
PROG = 0xFFFF00
STACK = 0xFFFE00


class Program:
    def __init__(self, rng, k):
        self.r = rng
        self.k = k
        self.code = []     # the main loop and what it reaches
        self.later = []    # routines, tables and templates, after the loop
        self.init = []     # set-up before the loop
        self.n = 0
        self.slots = 0
        self.ramcode = 0
        self.ramtab = 0
        self.shared = None
        self.budget = 40   # blocks left to write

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

    # ---- handlers and the loop ------------------------------------------
    def handlers(self, rom_vectors):
        k = self.k
        top = "P%d_top" % k
        v, t0, t1 = "P%d_vbl" % k, "P%d_trap0" % k, "P%d_trap1" % k
        h = [v + ":", "    addq.l  #1, (0x%06X).l" % FRAMES, "    st      (0x%06X).l" % VFLAG]
        if self.r.randrange(2):
            h += ["    movem.l d0/a0, -(sp)", "    move.l  (0x%06X).l, d0" % FRAMES, "    add.l   d0, (0x%06X).l" % HACC,
                  "    movem.l (sp)+, d0/a0"]
        if self.r.randrange(4) == 0:
            h.append("    trap    #0")
        kind = self.r.randrange(4)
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
        else:
            h.append("    rte")
        # TRAP #0: count, then RTE, or pop SR and return with RTS; an
        # interrupt handler that ends in it needs the RTE to lower the mask
        h += [t0 + ":", "    addq.l  #1, (0x%06X).l" % TRAPS]
        h += ["    rte"] if kind == 1 or self.r.randrange(2) else ["    addq.l  #2, sp", "    rts"]
        # TRAP #1: drops its frame and goes where the caller said
        h += [t1 + ":", "    addi.l  #0x100, (0x%06X).l" % TRAPS, "    addq.l  #6, sp",
              "    movea.l (0x%06X).l, a0" % TCONT, "    jmp     (a0)"]
        self.later += h
        if rom_vectors:
            self.init += ["    move.l  #%s, (0x%06X).l" % (x, VECS + 4 * i) for i, x in enumerate((v, t0, t1))]
        else:
            for i, x in enumerate((v, t0, t1)):
                self.init += ["    move.w  #0x4EF9, (0x%06X).l" % (STUBS + 6 * i),
                              "    move.l  #%s, (0x%06X).l" % (x, STUBS + 6 * i + 2)]

    def write(self, rom_vectors):
        k = self.k
        top, loop = "P%d_top" % k, "P%d_loop" % k
        self.handlers(rom_vectors)
        body = [top + ":", "    move.w  #0x2000, sr", loop + ":", "    addq.l  #1, (0x%06X).l" % PASSES]
        n = self.r.randint(2, 6)
        waits_at = self.r.randrange(n)
        for i in range(n):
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
        body += ["    move.l  (0x%06X).l, (0x%06X).l" % (FRAMES, RESULTS),
                 "    move.l  (0x%06X).l, (0x%06X).l" % (PASSES, RESULTS + 4),
                 "    move.l  d6, (0x%06X).l" % (RESULTS + 8),
                 "    move.l  (0x%06X).l, (0x%06X).l" % (HACC, RESULTS + 12),
                 "    move.l  (0x%06X).l, (0x%06X).l" % (TRAPS, RESULTS + 16),
                 "    move.l  (0x%06X).l, (0x%06X).l" % (RESETS, RESULTS + 20),
                 "    lea     (0x%06X).l, a2" % RESULTS, "    move.w  #2 * 64 + 2, d3", "    moveq   #5, d4",
                 "    jsr     (show_longs).l"]
        c = self.r.randrange(4)
        if c == 0: body.append("    bra.w   %s" % loop)
        elif c == 1: body.append("    jmp     (%s).l" % loop)
        elif c == 2: body += ["    pea     %s(pc)" % loop, "    rts"]
        else: body += ["    lea     %s(pc), a0" % loop, "    jmp     (a0)"]
        init = ["P%d_init:" % k] + self.init + ["    moveq   #0, d6", "    moveq   #0, d7", "    bra.w   %s" % top]
        return init + body + self.later


def image(seed, index, programs):
    rng = random.Random("%d/%d" % (seed, index))
    rom_vectors = index % 2 == 0
    out = ["| Random programs: seed %d, image %d, %d programs (tests/roms/random/program_gen.py)." %
           (seed, index, programs), '    .include "show.inc"', "", '    .section .vectors,"a"',
           "    .long 0x%08X, _start" % STACK, "    .rept 26", "    .long unexpected_exception", "    .endr",
           "    .long default_interrupt, unexpected_exception"]
    if rom_vectors:
        out += ["    .long vbl_dispatch, unexpected_exception", "    .long trap0_dispatch, trap1_dispatch"]
    else:
        out += ["    .long 0x%06X, unexpected_exception" % STUBS, "    .long 0x%06X, 0x%06X" % (STUBS + 6, STUBS + 12)]
    out += ["    .rept 30", "    .long unexpected_exception", "    .endr"]
    out += ['    .section .header,"a"', '    .ascii "SEGA MEGA DRIVE "', '    .ascii "(C)TEST 2026.DEC"',
            '    .ascii "RANDOM PROGRAMS"', "    .org 0x100, 0x20", "    .text",
            ".globl _start", "_start:", "    move.w  #0x2700, sr", "    lea     0x%06X, sp" % STACK, "    jsr     (show_init).l",
            "    moveq   #0, d0", "    move.b  (0x%06X).l, d0" % PROG, "    bne.s   1f", "    moveq   #1, d0",
            "    move.b  d0, (0x%06X).l" % PROG, "1:  subq.w  #1, d0", "    add.w   d0, d0", "    add.w   d0, d0",
            "    lea     (programs).l, a0", "    movea.l 0(a0, d0.w), a0", "    jmp     (a0)",
            "unexpected_exception:", "    stop    #0x2700", "    bra.s   unexpected_exception",
            "default_interrupt:", "    rte"]
    if rom_vectors:
        for name, i in (("vbl_dispatch", 0), ("trap0_dispatch", 1), ("trap1_dispatch", 2)):
            out += [name + ":", "    move.l  (0x%06X).l, -(sp)" % (VECS + 4 * i), "    rts"]
    for k in range(1, programs + 1):
        out += Program(rng, k).write(rom_vectors)
    out += ["    .even", "programs:"] + ["    .long   P%d_init" % k for k in range(1, programs + 1)]
    out += ["    SHOW_ROUTINES", ""]
    return "\n".join(out)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--seed", type=int, required=True)
    ap.add_argument("--image", type=int, required=True)
    ap.add_argument("--programs", type=int, required=True)
    ap.add_argument("--out", required=True)
    a = ap.parse_args()
    if not 1 <= a.programs <= 255:
        ap.error("--programs: 1 to 255")
    with open(a.out, "w") as f:
        f.write(image(a.seed, a.image, a.programs))


if __name__ == "__main__":
    main()

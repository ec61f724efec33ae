// 68000 instruction decoding: one opcode word and its extension words into a
// DecodedInsn. The decoder is a template over the instruction-fetch source so
// the interpreter (bus view) and flat test memories run the same code.
#pragma once

#include <cstdint>
#include <cstring>

// Operation kinds. 0 marks an encoding the interpreter does not accept.
enum M68kOp : uint32_t {
    // Zero is what the decoder's memset leaves in op, so a branch that recognises nothing need not
    // set it.
    kOpNone = 0,
    // This and kOpNone must stay the two lowest values, because the decoder checks the operands
    // only of kinds above it.
    kOpInvalid,  // ILLEGAL, line A, line F
    kOpOri, kOpAndi, kOpSubi, kOpAddi, kOpEori, kOpCmpi,
    kOpOriCcr, kOpAndiCcr, kOpEoriCcr, kOpOriSr, kOpAndiSr, kOpEoriSr,
    kOpBtst, kOpBchg, kOpBclr, kOpBset,  // dynamic when reg >= 0, else bit number in imm
    kOpMovep,
    kOpMove, kOpMovea, kOpMoveq,
    kOpReset, kOpNop, kOpStop, kOpRte, kOpRts, kOpTrapv, kOpRtr, kOpMovec,
    kOpJmp, kOpJsr, kOpLea, kOpChk, kOpTrap, kOpLink, kOpUnlk, kOpMoveUsp,
    kOpMoveToCcr, kOpMoveToSr, kOpMoveFromSr,
    kOpMovem, kOpExt, kOpTas, kOpTst, kOpNbcd, kOpSwap, kOpPea,
    kOpNegx, kOpClr, kOpNeg, kOpNot,
    kOpDbcc, kOpScc, kOpAddq, kOpSubq,
    kOpBra, kOpBsr, kOpBcc,
    kOpDivu, kOpDivs, kOpSbcd, kOpOr, kOpSuba, kOpSubx, kOpSub,
    kOpCmpa, kOpCmpm, kOpEor, kOpCmp,
    kOpMulu, kOpMuls, kOpAbcd, kOpExg, kOpAnd,
    kOpAdda, kOpAddx, kOpAdd,
    // shifts: kOpAsr + type × 2 + direction (type 0 AS, 1 LS, 2 ROX, 3 RO; direction 1 left)
    kOpAsr, kOpAsl, kOpLsr, kOpLsl, kOpRoxr, kOpRoxl, kOpRor, kOpRol,
    kOpCount
};

// Lies outside the 64 mode-and-register codes, so a class test on it fails instead of shifting out
// of range.
inline constexpr uint32_t kEaNone = 0xFFFFFFFFu;
inline constexpr uint32_t kEaImmediate = 60;  // mode 7, register 4

// Fields an operation does not use keep the decoder's starting values: -1 for size, reg and ea2,
// kEaNone for ea and 0 for the rest.
struct DecodedInsn {
    uint32_t pc;          // address of the opcode word
    uint32_t op;          // M68kOp
    int32_t size;         // 0 byte, 1 word, 2 long, -1 none
    // The 68000's longest instruction takes five words, as in MOVE.L #imm,abs.L. Entries from
    // word_count on are zero.
    uint16_t words[8];    // opcode word and extension words
    int32_t word_count;
    int32_t length;       // bytes
    uint32_t ea;          // source (or only) effective address, mode × 8 + register
    int32_t ea2;          // destination of MOVE and MOVEA
    int32_t reg;          // register operand, shift-count register, -1 none
    uint32_t imm;         // immediate or quick data, trap number, bit number, condition
    int32_t target;       // branch or jump target known at decode time
    // Needed because 0 is a possible target address. It stays 0 for jumps whose address depends on
    // a register.
    uint8_t has_target;
    uint8_t dir;          // MOVE to/from SR, CCR, USP: 1 from; MOVEM, MOVEP: 1 register to memory
    uint8_t rm;           // ABCD, SBCD, ADDX, SUBX: 1 for the -(An) form
    uint8_t mem_form;     // one-bit memory shift
};

// Instruction-fetch view: an image with its size, or a byte-fetch function.
struct BusView {
    const uint8_t *image;
    uint32_t size;
    // When set, this is used instead of image and size.
    uint8_t (*fetch8)(void *ctx, uint32_t address);
    void *ctx;
};

extern BusView s_busview;
extern int s_busview_init;

// ROM below $400000, work RAM above $FEFFFF, $FF elsewhere; no side effects.
uint8_t busview_fetch8(void *ctx, uint32_t address);
// Points the bus view at the machine's ROM and work RAM, once.
void busview_install();
uint16_t rom_read16(uint32_t address);  // through the bus view
uint32_t rom_read32(uint32_t address);

// Decodes the instruction at pc through the bus view. Always 1.
int m68k_decode(uint32_t pc, DecodedInsn *insn);

// Instructions that take the privilege violation outside supervisor mode.
inline bool m68k_privileged(uint32_t op)
{
    // Judges the operation alone, so the caller has to test the supervisor bit. MOVE from SR is
    // absent because the 68000 allows it in user mode.
    switch (op) {
    case kOpOriSr: case kOpAndiSr: case kOpEoriSr: case kOpMoveToSr: case kOpMoveUsp:
    case kOpReset: case kOpRte: case kOpStop:
        return true;
    default:
        return false;
    }
}

// Extension words an effective address takes for an operand size.
inline int m68k_ea_ext_words(uint32_t ea, int size)
{
    switch (ea >> 3) {
    case 5: case 6: return 1;
    case 7:
        switch (ea & 7) {
        case 0: case 2: case 3: return 1;
        case 1: return 2;
        // A byte immediate still takes a whole word, since the instruction stream is made of
        // words.
        case 4: return size == 2 ? 2 : 1;
        default: return 0;
        }
    default: return 0;
    }
}

// Effective-address classes of the 68000, one bit per mode × 8 + register
// (mode 7's registers 5-7 are in none).
inline constexpr uint64_t kEaDn = 0xFFull;
inline constexpr uint64_t kEaAn = 0xFF00ull;
// Bits 0 to 60: eight registers for each of modes 0 to 6, then the five encodings of mode 7.
inline constexpr uint64_t kEaAll = (1ull << 61) - 1;
inline constexpr uint64_t kEaPcRel = (1ull << 58) | (1ull << 59);
inline constexpr uint64_t kEaImm = 1ull << 60;
inline constexpr uint64_t kEaData = kEaAll & ~kEaAn;
inline constexpr uint64_t kEaMemory = kEaData & ~kEaDn;
inline constexpr uint64_t kEaAlterable = kEaAll & ~(kEaPcRel | kEaImm);
inline constexpr uint64_t kEaDataAlt = kEaData & kEaAlterable;
inline constexpr uint64_t kEaMemAlt = kEaMemory & kEaAlterable;
// The modes that name an address without changing a register: (An), d16(An), d8(An,Xn), both
// absolute forms and both PC-relative forms.
inline constexpr uint64_t kEaControl = (0xFFull << 16) | (0xFFFFull << 40) | (0xFull << 56);
inline constexpr uint64_t kEaPostInc = 0xFFull << 24;
inline constexpr uint64_t kEaPreDec = 0xFFull << 32;

// Whether the decoded operands are ones the 68000 takes for the operation;
// any other encoding is an illegal instruction (vector 4) on it.
inline bool m68k_operands_legal(const DecodedInsn &d)
{
    const uint32_t w = d.words[0];
    const int raw_size = (int)((w >> 6) & 3);
    // The range test comes first because shifting a 64-bit value by 64 or more is undefined.
    auto in = [&](uint64_t cls, uint32_t ea) { return ea < 64 && ((cls >> ea) & 1); };
    // A byte is never read from or written to an address register.
    auto sized = [&](uint64_t cls, int size) { return size == 0 ? cls & ~kEaAn : cls; };
    switch (d.op) {
    case kOpOri: case kOpAndi: case kOpSubi: case kOpAddi: case kOpEori: case kOpCmpi:
    case kOpNegx: case kOpClr: case kOpNeg: case kOpNot: case kOpTst: case kOpTas: case kOpNbcd:
    case kOpScc: case kOpMoveFromSr: case kOpBchg: case kOpBclr: case kOpBset: case kOpEor:
        return in(kEaDataAlt, d.ea);
    case kOpBtst:
        // Only the form with its bit number in a register may test an immediate operand.
        return in(d.reg >= 0 ? kEaData : kEaData & ~kEaImm, d.ea);
    case kOpMove:
        return in(sized(kEaAll, d.size), d.ea) && in(kEaDataAlt, (uint32_t)d.ea2);
    case kOpMovea:
        return d.size != 0 && in(kEaAll, d.ea);
    case kOpJmp: case kOpJsr: case kOpLea: case kOpPea:
        return in(kEaControl, d.ea);
    case kOpChk: case kOpMoveToCcr: case kOpMoveToSr: case kOpDivu: case kOpDivs: case kOpMulu: case kOpMuls:
        return in(kEaData, d.ea);
    case kOpMovem:
        // Storing allows -(An) but no PC-relative operand; loading allows (An)+ and PC-relative
        // ones.
        return in(d.dir ? (kEaControl & kEaAlterable) | kEaPreDec : kEaControl | kEaPostInc, d.ea);
    case kOpAddq: case kOpSubq:
        // The size comes from the opcode because the decoder has already turned an
        // address-register destination into a long. Without it ADDQ.B #8,A0 ($5008) would pass as
        // legal.
        return in(sized(kEaAlterable, raw_size), d.ea);
    case kOpOr: case kOpAnd:
        // With bit 8 set the result goes to memory, so a register destination is refused: $C180
        // reaches here as AND with ea 0 and becomes kOpNone.
        return in((w & 0x0100) ? kEaMemAlt : kEaData, d.ea);
    case kOpSub: case kOpAdd:
        return in((w & 0x0100) ? kEaMemAlt : sized(kEaAll, d.size), d.ea);
    case kOpCmp:
        return in(sized(kEaAll, d.size), d.ea);
    case kOpSuba: case kOpAdda: case kOpCmpa:
        return in(kEaAll, d.ea);
    default:
        // Memory shifts take a memory alterable operand; the rest carry no
        // effective address, or one their encoding fixes.
        return !d.mem_form || in(kEaMemAlt, d.ea);
    }
}

// Decoder over a fetch source F with static uint16_t F::fetch16(uint32_t address).
template <class F> struct M68kDecoder {
    DecodedInsn *d;
    uint32_t at;  // address of the next word to fetch

    void fetch(int n)
    {
        // The bound keeps words from overrunning; words past the eighth are not fetched and do not
        // count towards the length.
        for (int i = 0; i < n && d->word_count < 8; ++i) {
            d->words[d->word_count++] = F::fetch16(at);
            at += 2;
        }
    }
    void ea_words(uint32_t ea, int size) { fetch(m68k_ea_ext_words(ea, size)); }
    void imm_words(int size) { fetch(size == 2 ? 2 : 1); }
    uint32_t imm_value(int first, int size) const
    {
        if (size == 2) return ((uint32_t)d->words[first] << 16) | d->words[first + 1];
        if (size == 1) return d->words[first];
        // A byte immediate is the low half of its word; the high half is ignored.
        return d->words[first] & 0xFF;
    }
};

// The top four opcode bits choose the group, whose branch sets the fields and fetches extension
// words in stream order; the operands are checked last. At each fetch the words must be taken in
// encoding order, since values are read back by position. For $4EB9 $0000 $1234 the result is JSR
// with target $1234 and length 6.
template <class F> inline int m68k_decode_t(uint32_t pc, DecodedInsn *d)
{
    std::memset(d, 0, sizeof *d);
    d->pc = pc;
    d->reg = -1;
    d->ea = kEaNone;
    d->ea2 = -1;
    d->size = -1;
    M68kDecoder<F> dc{d, pc};
    dc.fetch(1);
    const uint32_t w = d->words[0];
    const uint32_t ea = w & 0x3F;
    const uint32_t mode = (w >> 3) & 7;
    const int rx = (w >> 9) & 7;
    const int sz = (w >> 6) & 3;

    switch (w >> 12) {
    case 0x0:
        // MOVEP has to be picked out first: it sets bit 8 like the register-numbered bit
        // operations and uses the address-register mode they cannot take.
        if ((w & 0x0138) == 0x0108) {
            d->op = kOpMovep;
            d->reg = rx;
            d->ea = 0x28 | (w & 7);
            d->size = (w & 0x40) ? 2 : 1;
            d->dir = (w >> 7) & 1;  // 1: register to memory
            dc.fetch(1);
        } else if (w & 0x0100) {
            static constexpr uint32_t kBitOps[4] = {kOpBtst, kOpBchg, kOpBclr, kOpBset};
            d->op = kBitOps[sz];
            d->reg = rx;
            d->ea = ea;
            // Bit operations work on all 32 bits of a data register but on a single byte in
            // memory.
            d->size = mode == 0 ? 2 : 0;
            dc.ea_words(ea, 0);
        } else if (rx == 4) {
            static constexpr uint32_t kBitOps[4] = {kOpBtst, kOpBchg, kOpBclr, kOpBset};
            d->op = kBitOps[sz];
            d->ea = ea;
            d->size = mode == 0 ? 2 : 0;
            // The bit number comes before the address extension words, so it is words[1] whatever
            // the mode.
            dc.fetch(1);
            d->imm = d->words[1] & 0xFF;
            dc.ea_words(ea, 0);
        } else if (sz == 3) {
            dc.fetch(1);  // not accepted
        } else if (ea == kEaImmediate && sz < 2 && (rx == 0 || rx == 1 || rx == 5)) {
            // An immediate as destination is how the encoding names the status register: byte size
            // is CCR, word size SR. The zero entries are not reached, as only rows 0, 1 and 5 get
            // here.
            static constexpr uint32_t kCcr[6] = {kOpOriCcr, kOpAndiCcr, 0, 0, 0, kOpEoriCcr};
            static constexpr uint32_t kSr[6] = {kOpOriSr, kOpAndiSr, 0, 0, 0, kOpEoriSr};
            d->op = sz == 0 ? kCcr[rx] : kSr[rx];
            d->size = sz;
            d->ea = ea;
            dc.fetch(1);
            d->imm = sz == 0 ? (d->words[1] & 0xFF) : d->words[1];
        } else if (rx != 7) {
            // Entry 4 is not reached, because the bit operations above have taken that row.
            static constexpr uint32_t kImm[7] = {kOpOri, kOpAndi, kOpSubi, kOpAddi, 0, kOpEori, kOpCmpi};
            d->op = kImm[rx];
            d->size = sz;
            d->ea = ea;
            dc.imm_words(sz);
            d->imm = dc.imm_value(1, sz);
            dc.ea_words(ea, sz);
        }
        break;

    case 0x1: case 0x2: case 0x3: {
        // MOVE has a size code of its own: 1 is byte, 3 word and 2 long.
        static constexpr int kMoveSize[4] = {-1, 0, 2, 1};
        const int s = kMoveSize[w >> 12];
        // The destination field has mode and register the other way round from the source field,
        // so it is rebuilt as mode × 8 + register. $2F00, MOVE.L D0,-(A7), gives $27: mode 4,
        // register 7.
        const uint32_t dst = ((w >> 3) & 0x38) | rx;  // destination mode bits 6-8, register 9-11
        d->size = s;
        d->ea = ea;
        // The source's extension words precede the destination's, so this fetch must come first.
        dc.ea_words(ea, s);
        if ((dst >> 3) == 1) {
            d->op = kOpMovea;
            // MOVEA reports its destination as a register number here and leaves ea2 at -1.
            d->reg = rx;
        } else {
            d->op = kOpMove;
            d->ea2 = (int32_t)dst;
            dc.ea_words(dst, s);
        }
        break;
    }

    case 0x4:
        // Fixed opcodes are matched before the masked patterns because some overlap: $4AFC would
        // otherwise decode as TAS with an immediate operand.
        switch (w) {
        case 0x4AFC: d->op = kOpInvalid; break;
        case 0x4E70: d->op = kOpReset; break;
        case 0x4E71: d->op = kOpNop; break;
        case 0x4E72: d->op = kOpStop; dc.fetch(1); d->imm = d->words[1]; break;
        case 0x4E73: d->op = kOpRte; break;
        case 0x4E75: d->op = kOpRts; break;
        case 0x4E76: d->op = kOpTrapv; break;
        case 0x4E77: d->op = kOpRtr; break;
        case 0x4E7A: case 0x4E7B: d->op = kOpMovec; dc.fetch(1); break;
        default:
            if ((w & 0xFFC0) == 0x4EC0 || (w & 0xFFC0) == 0x4E80) {
                d->op = (w & 0x40) ? kOpJmp : kOpJsr;
                d->ea = ea;
                dc.ea_words(ea, 1);
                if (ea == 0x38) {
                    // A short absolute address is sign-extended before the cut to 24 bits, so
                    // $8000 means $FF8000.
                    d->target = (int32_t)(int16_t)d->words[1] & 0xFFFFFF;
                    d->has_target = 1;
                } else if (ea == 0x39) {
                    d->target = (int32_t)((((uint32_t)d->words[1] << 16) | d->words[2]) & 0xFFFFFF);
                    d->has_target = 1;
                } else if (ea == 0x3A) {
                    // The displacement counts from the extension word, which lies at pc + 2, and
                    // not from the opcode.
                    d->target = (int32_t)((pc + 2 + (uint32_t)(int16_t)d->words[1]) & 0xFFFFFF);
                    d->has_target = 1;
                }
            } else if ((w & 0xF1C0) == 0x41C0) {
                d->op = kOpLea;
                d->reg = rx;
                d->ea = ea;
                d->size = 2;
                dc.ea_words(ea, 2);
            } else if ((w & 0xF1C0) == 0x4180) {
                d->op = kOpChk;
                d->reg = rx;
                d->ea = ea;
                d->size = 1;
                dc.ea_words(ea, 1);
            } else if ((w & 0xFFF0) == 0x4E40) {
                d->op = kOpTrap;
                d->imm = w & 15;
            } else if ((w & 0xFFF8) == 0x4E50) {
                d->op = kOpLink;
                d->reg = w & 7;
                dc.fetch(1);
                d->imm = (uint32_t)(int32_t)(int16_t)d->words[1];
            } else if ((w & 0xFFF8) == 0x4E58) {
                d->op = kOpUnlk;
                d->reg = w & 7;
            } else if ((w & 0xFFF0) == 0x4E60) {
                d->op = kOpMoveUsp;
                d->reg = w & 7;
                d->dir = (w >> 3) & 1;
            } else if ((w & 0xFFC0) == 0x44C0 || (w & 0xFFC0) == 0x46C0) {
                d->op = (w & 0x0200) ? kOpMoveToSr : kOpMoveToCcr;
                d->ea = ea;
                d->size = 1;
                d->dir = 0;
                dc.ea_words(ea, 1);
            } else if ((w & 0xFFC0) == 0x40C0) {  // MOVE from CCR ($42C0) is the 68010's
                d->op = kOpMoveFromSr;
                d->ea = ea;
                d->size = 1;
                d->dir = 1;
                dc.ea_words(ea, 1);
            } else if ((w & 0xFB80) == 0x4880) {
                d->size = (w & 0x40) ? 2 : 1;
                // EXT occupies the data-register mode of the register-to-memory MOVEM pattern, a
                // mode MOVEM itself cannot use.
                if (mode == 0 && !(w & 0x0400)) {
                    d->op = kOpExt;
                    d->reg = w & 7;
                } else {
                    d->op = kOpMovem;
                    d->ea = ea;
                    d->dir = (w & 0x0400) ? 0 : 1;  // 1: registers to memory
                    // The register list comes before the address extension words, so it has to be
                    // fetched first.
                    dc.fetch(1);
                    d->imm = d->words[1];
                    dc.ea_words(ea, d->size);
                }
            } else if ((w & 0xFFC0) == 0x4AC0) {
                // TAS is the size-3 slot of the TST range, so it must be matched ahead of TST.
                d->op = kOpTas;
                d->ea = ea;
                d->size = 0;
                dc.ea_words(ea, 0);
            } else if ((w & 0xFF00) == 0x4A00) {
                d->op = kOpTst;
                d->ea = ea;
                d->size = sz;
                dc.ea_words(ea, sz);
            } else if ((w & 0xFFC0) == 0x4800) {
                d->op = kOpNbcd;
                d->ea = ea;
                d->size = 0;
                dc.ea_words(ea, 0);
            } else if ((w & 0xFFF8) == 0x4840) {
                // SWAP is the data-register mode of PEA's pattern and has to be tested first.
                d->op = kOpSwap;
                d->reg = w & 7;
                d->size = 2;
            } else if ((w & 0xFFC0) == 0x4840) {
                d->op = kOpPea;
                d->ea = ea;
                d->size = 2;
                dc.ea_words(ea, 2);
            } else if (sz != 3 && ((w & 0xFF00) == 0x4000 || (w & 0xFF00) == 0x4200 ||
                                   (w & 0xFF00) == 0x4400 || (w & 0xFF00) == 0x4600)) {
                static constexpr uint32_t kUnary[4] = {kOpNegx, kOpClr, kOpNeg, kOpNot};
                d->op = kUnary[(w >> 9) & 3];
                d->ea = ea;
                d->size = sz;
                dc.ea_words(ea, sz);
            }
            break;
        }
        break;

    case 0x5:
        if (sz == 3) {
            // Size 3 marks the conditional group, where these four bits are the condition; in ADDQ
            // and SUBQ the same area holds the quick value.
            d->imm = (w >> 8) & 15;
            if (mode == 1) {
                d->op = kOpDbcc;
                d->reg = w & 7;
                dc.fetch(1);
                d->target = (int32_t)((pc + 2 + (uint32_t)(int16_t)d->words[1]) & 0xFFFFFF);
                d->has_target = 1;
            } else {
                d->op = kOpScc;
                d->ea = ea;
                d->size = 0;
                dc.ea_words(ea, 0);
            }
        } else {
            d->op = (w & 0x0100) ? kOpSubq : kOpAddq;
            // The three-bit field cannot hold 8, so 0 stands for it.
            d->imm = rx == 0 ? 8 : (uint32_t)rx;
            d->ea = ea;
            // An address register is changed as a whole, whatever size the opcode gives. Code that
            // needs the encoded size reads it from words[0].
            d->size = mode == 1 ? 2 : sz;
            dc.ea_words(ea, sz);
        }
        break;

    case 0x6: {
        const uint32_t cond = (w >> 8) & 15;
        d->op = cond == 0 ? kOpBra : cond == 1 ? kOpBsr : kOpBcc;
        d->imm = cond;
        // $FF is an 8-bit displacement of -1 on the 68000 (the 32-bit form is 68020 only).
        uint32_t disp = (uint32_t)(int32_t)(int8_t)(w & 0xFF);
        // A zero byte means that a word displacement follows. Otherwise the byte is used: $60FE at
        // $1000 has displacement -2 and branches to $1000, itself.
        if ((w & 0xFF) == 0) {
            dc.fetch(1);
            disp = (uint32_t)(int32_t)(int16_t)d->words[1];
        }
        d->target = (int32_t)((pc + 2 + disp) & 0xFFFFFF);
        d->has_target = 1;
        break;
    }

    case 0x7:
        // With bit 8 set there is no such instruction on the 68000, and op stays kOpNone.
        if (!(w & 0x0100)) {
            d->op = kOpMoveq;
            d->reg = rx;
            d->size = 2;
            d->imm = (uint32_t)(int32_t)(int8_t)(w & 0xFF);
        }
        break;

    case 0x8: case 0xC:
        // Size 3 marks multiply and divide in both directions, so here bit 8 selects signed
        // instead of the direction.
        if ((w & 0x01C0) == 0x00C0 || (w & 0x01C0) == 0x01C0) {
            const bool sgn = w & 0x0100;
            d->op = (w >> 12) == 0x8 ? (sgn ? kOpDivs : kOpDivu) : (sgn ? kOpMuls : kOpMulu);
            d->reg = rx;
            d->ea = ea;
            d->size = 1;
            dc.ea_words(ea, 1);
        } else if ((w & 0x01F0) == 0x0100) {
            d->op = (w >> 12) == 0x8 ? kOpSbcd : kOpAbcd;
            d->reg = rx;
            // Bit 3 picks the memory form, where both operands use -(An); the $20 in ea is that
            // mode.
            d->rm = (w >> 3) & 1;
            d->ea = (d->rm ? 0x20 : 0x00) | (w & 7);
            d->size = 0;
        } else if ((w >> 12) == 0xC && ((w & 0x01F8) == 0x0140 || (w & 0x01F8) == 0x0148 ||
                                        (w & 0x01F8) == 0x0188)) {
            d->op = kOpExg;
            d->reg = rx;
            // Holds the form: $08 swaps two data registers, $09 two address registers, $11 a data
            // with an address register. ea is just the second register's number, so it looks like
            // a data register in all three forms.
            d->imm = (w >> 3) & 0x1F;
            d->ea = w & 7;
            d->size = 2;
        } else {
            d->op = (w >> 12) == 0x8 ? kOpOr : kOpAnd;
            d->reg = rx;
            d->ea = ea;
            d->size = sz;
            dc.ea_words(ea, sz);
        }
        break;

    case 0x9: case 0xD: {
        const bool add = (w >> 12) == 0xD;
        if (sz == 3) {
            d->op = add ? kOpAdda : kOpSuba;
            d->reg = rx;
            d->ea = ea;
            // The size field is used up by marking the address-register form, so bit 8 gives the
            // size.
            d->size = (w & 0x0100) ? 2 : 1;
            dc.ea_words(ea, d->size);
        } else if ((w & 0x0130) == 0x0100) {
            // ADDX and SUBX use the register modes that the Dn-to-memory direction cannot take, so
            // they are tested before ADD and SUB.
            d->op = add ? kOpAddx : kOpSubx;
            d->reg = rx;
            d->rm = (w >> 3) & 1;
            d->ea = (d->rm ? 0x20 : 0x00) | (w & 7);
            d->size = sz;
        } else {
            d->op = add ? kOpAdd : kOpSub;
            d->reg = rx;
            d->ea = ea;
            d->size = sz;
            dc.ea_words(ea, sz);
        }
        break;
    }

    case 0xB:
        if (sz == 3) {
            d->op = kOpCmpa;
            d->reg = rx;
            d->ea = ea;
            d->size = (w & 0x0100) ? 2 : 1;
            dc.ea_words(ea, d->size);
        } else if ((w & 0x0138) == 0x0108) {
            d->op = kOpCmpm;
            d->reg = rx;
            // Both operands are (An)+; ea describes the source and reg the destination.
            d->ea = 0x18 | (w & 7);
            d->size = sz;
        } else {
            d->op = (w & 0x0100) ? kOpEor : kOpCmp;
            d->reg = rx;
            d->ea = ea;
            d->size = sz;
            dc.ea_words(ea, sz);
        }
        break;

    case 0xE:
        if (sz == 3 && (w & 0x0800)) {
            // Consumes the address words so that length covers them, but leaves op at kOpNone.
            dc.ea_words(ea, 1);  // the 68020's bit fields
        } else if (sz == 3) {
            // In the memory form the shift type is in bits 9 and 10, in the register form in bits
            // 3 and 4. $E2D0 has type 1 and direction 0, which is kOpAsr + 2, or kOpLsr.
            d->op = kOpAsr + ((w >> 9) & 3) * 2 + ((w >> 8) & 1);
            d->mem_form = 1;
            d->ea = ea;
            d->size = 1;
            d->imm = 1;
            dc.ea_words(ea, 1);
        } else {
            d->op = kOpAsr + ((w >> 3) & 3) * 2 + ((w >> 8) & 1);
            d->size = sz;
            d->ea = w & 7;
            // Bit 5 makes the field a count register. Otherwise it is the count, and reg stays -1,
            // which is how users tell the forms apart.
            if (w & 0x20) d->reg = rx;
            else d->imm = rx == 0 ? 8 : (uint32_t)rx;
        }
        break;

    default:  // lines A and F
        d->op = kOpInvalid;
        break;
    }
    // A refused encoding loses its operation but keeps its words and length, which is at least 2.
    if (d->op > kOpInvalid && !m68k_operands_legal(*d)) d->op = kOpNone;
    d->length = d->word_count * 2;
    return 1;
}

// The widescreen scene rules on whatever the game left in RAM, VRAM, VSRAM,
// the sprite cache and the VDP registers: the frame preparation, the sprite
// decision and every row at E = 0, 64 and 96 in H40 and H32. No write outside
// the row and sprite arrays, no read outside VRAM.
#include <cstdint>
#include <cstring>

#include "vdp.h"
#include "vdp_render.h"
#include "widescreen.h"

namespace {

uint8_t s_fuzz_ram[0x10000];
uint16_t fuzz_peek(uint32_t a) {
    return (uint16_t)(s_fuzz_ram[a & 0xFFFF] << 8 | s_fuzz_ram[(a + 1) & 0xFFFF]);
}

// The words the rules read, filled first so short inputs reach the scenes.
const uint32_t kRuleWords[] = {0xFFF0B8, 0xFFF2FA, 0xFFF2F0, 0xFFF150, 0xFFF302, 0xFFF2FC, 0xFFF148,
                               0xFFF26A, 0xFFF24A, 0xFFF266, 0xFFF242, 0xFFF140, 0xFFF276, 0xFFF278,
                               0xFFF27E, 0xFFF226, 0xFFF228, 0xFF8818, 0xFFF27A, 0xFFF27C};

struct Reader {
    const uint8_t *data;
    size_t size, at;
    uint8_t next() { return size ? data[at++ % size] : 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Reader in{data, size, 0};
    std::memset(&g_machine, 0, sizeof g_machine);
    GenesisVdp *vdp = &g_machine.vdp;
    gvdp_power_on(vdp);
    for (int r = 0; r < 24; ++r) vdp->regs[r] = in.next();
    std::memset(s_fuzz_ram, 0, sizeof s_fuzz_ram);
    for (uint32_t a : kRuleWords) {
        s_fuzz_ram[a & 0xFFFF] = in.next();
        s_fuzz_ram[(a + 1) & 0xFFFF] = in.next();
    }
    for (uint16_t &v : vdp->vsram) v = (uint16_t)(in.next() << 8 | in.next());
    for (uint8_t &b : vdp->sat_cache) b = in.next();
    gvdp_sat_replaced();
    // The map's strip and block tables, then VRAM, from what is left (repeated).
    for (uint32_t a = 0x4000; a < 0x5000; ++a) s_fuzz_ram[a] = in.next();
    for (uint32_t a = 0x0000; a < 0x2000; ++a) s_fuzz_ram[a] = in.next();
    for (uint8_t &b : vdp->vram) b = in.next();
    s_vsram_line_valid = 0;
    gvdp_ws_set_peek(fuzz_peek);

    static uint8_t row[kMaxRowWidth];
    const int extras[3] = {0, 64, 96};
    for (int h40 = 0; h40 < 2; ++h40) {
        vdp->regs[12] = (uint8_t)((vdp->regs[12] & ~0x01) | h40);
        for (int e : extras) {
            s_ws_extra = e;
            s_ws_canvas_w = in.next() * 2;
            prepare_widescreen_frame();
            ws_decide_sprites();
            const int rows = gvdp_output_height(vdp);
            for (int r = 0; r < rows; ++r) {
                if (!gvdp_interlace2(vdp)) sprite_parse(vdp, r);
                gvdp_render_scanline_body(vdp, r, row);
            }
        }
    }
    s_ws_extra = 0;
    s_ws_canvas_w = 0;
    prepare_widescreen_frame();
    return 0;
}

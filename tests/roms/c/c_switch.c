/* A main loop that never returns and goes round through a dense switch (a
   jump table) every frame: a state machine as a game's mode loop is written,
   each state choosing the next. Its results are drawn as hex numbers. */
#include "md_vdp.h"

static u32 s_acc, s_count[8];

int main(void)
{
    u32 frame = 0;
    int state = 0;
    vdp_init();
    cpu_enable_interrupts();
    for (;;) {
        vdp_wait_vblank();
        ++s_count[state];
        switch (state) {
        case 0: s_acc += frame; state = 1; break;
        case 1: s_acc ^= s_acc << 3; state = (frame & 1) ? 2 : 3; break;
        case 2: s_acc = s_acc * 33u + 7u; state = 4; break;
        case 3: s_acc -= frame * 5u; state = 5; break;
        case 4: s_acc = (s_acc >> 7) | (s_acc << 25); state = 6; break;
        case 5: s_acc ^= 0x5A5A5A5Au; state = 7; break;
        case 6: s_acc += s_count[2]; state = (int)(frame % 3u); break;
        default: s_acc ^= frame; state = 0; break;
        }
        vdp_put_hex(2, 2, s_acc, 8, 1);
        vdp_put_hex(2, 3, frame, 8, 1);
        for (int i = 0; i < 8; ++i) vdp_put_hex(2 + 9 * (i & 3), 5 + (i >> 2), s_count[i], 8, 1);
        ++frame;
    }
}

// The in-game menu's pause request: Start is pressed on player 1's behalf,
// on alternate frames, until the game reaches the state the menu asked for.
// The game's flags live in work RAM; reading g_ram has no side effects.
#include "machine_records.h"
#include "pad_input.h"
#include "pad_input_links.h"

int32_t menu_pause_request = -1;

namespace {

uint8_t ram8(uint32_t address) { return g_ram[address & 0xFFFF]; }

uint16_t with_start(uint16_t pad, bool pressed) {
    return pressed ? (uint16_t)(pad | kPadStart) : (uint16_t)(pad & ~kPadStart);
}

}  // namespace

uint16_t menu_pause_pad(int32_t *request, uint16_t pad) {
    int state;
    if (ram_word(0xFFF300) != 0) {
        state = 1;  // the game's pause flag
    } else {
        // Only plain gameplay can be paused: no scene change, menu or demo.
        if (ram_word(0xFFF2FA) != 1 || ram_word(0xFFF2FE) != 0 || ram_word(0xFFF150) != 0 || ram_word(0xFFF302) != 0 ||
            (int16_t)ram_word(0xFFF2F0) < 0) {
            *request = -1;
            return pad;
        }
        state = 0;
    }
    // The game still sees Start from its last read: let go first.
    if (ram8(0xFFF123) & 0x80) return with_start(pad, false);
    if (state == *request) {
        *request = -1;
        return pad;
    }
    return with_start(pad, !(ram8(0xFFF121) & 0x80));
}

// Control pad ports and the I/O registers at $A10000-$A1001F.
#include "bus.h"

static inline uint8_t released(uint16_t buttons, uint16_t bit) { return (buttons & bit) ? 0 : 1; }

enum : uint16_t {
    kPadUp = 1, kPadDown = 2, kPadLeft = 4, kPadRight = 8, kPadB = 16, kPadC = 32,
    kPadA = 64, kPadStart = 128, kPadX = 256, kPadY = 512, kPadZ = 1024, kPadMode = 2048,
};

uint8_t pad_read(GenesisBus *bus, int port) {
    uint16_t s = bus->pad_buttons[port];
    bool th_high = bus->io_data[port] & 0x40;
    bool six = bus->pad_type[port] == 1;
    uint8_t count = bus->pad_th_count[port];
    uint8_t v;
    if (th_high) {
        if (six && count >= 3)
            v = released(s, kPadZ) | released(s, kPadY) << 1 | released(s, kPadX) << 2 | released(s, kPadMode) << 3;
        else
            v = released(s, kPadUp) | released(s, kPadDown) << 1 | released(s, kPadLeft) << 2 |
                released(s, kPadRight) << 3;
        v |= released(s, kPadB) << 4 | released(s, kPadC) << 5 | 0x40;
    } else {
        if (six && count == 3)
            v = 0;
        else if (six && count >= 4)
            v = 0x0F;
        else
            v = released(s, kPadUp) | released(s, kPadDown) << 1;
        v |= released(s, kPadA) << 4 | released(s, kPadStart) << 5;
    }
    return v;
}

uint8_t io_read(GenesisBus *bus, uint32_t address) {
    switch (address & 0x1E) {
    case 0x00: return bus->io_version;
    case 0x02: return pad_read(bus, 0);
    case 0x04: return pad_read(bus, 1);
    case 0x06: return 0xFF;
    case 0x08: return bus->io_ctrl[0];
    case 0x0A: return bus->io_ctrl[1];
    case 0x0C: return bus->io_ctrl[2];
    default: return 0;
    }
}

static void data_port_write(GenesisBus *bus, int port, uint8_t v) {
    uint8_t th = v & 0x40;
    if (bus->pad_type[port] == 1 && bus->pad_th_prev[port] != 0 && th == 0 && bus->pad_th_count[port] != 255)
        bus->pad_th_count[port]++;
    bus->pad_th_prev[port] = th;
    bus->io_data[port] = v;
}

void io_write(GenesisBus *bus, uint32_t address, uint8_t value) {
    switch (address & 0x1E) {
    case 0x02: data_port_write(bus, 0, value); break;
    case 0x04: data_port_write(bus, 1, value); break;
    case 0x06: bus->io_data[2] = value; break;
    case 0x08: bus->io_ctrl[0] = value; break;
    case 0x0A: bus->io_ctrl[1] = value; break;
    case 0x0C: bus->io_ctrl[2] = value; break;
    default: break;
    }
}

void pad_frame_start(GenesisBus *bus, const uint16_t pads[2], const uint8_t six_button[2]) {
    for (int p = 0; p < 2; p++) {
        bus->pad_buttons[p] = pads[p];
        bus->pad_type[p] = six_button[p] ? 1 : 0;
        bus->pad_th_count[p] = 0;
        bus->pad_th_prev[p] = bus->io_data[p] & 0x40;
    }
}

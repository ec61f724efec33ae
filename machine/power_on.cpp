// Power-on state of the console record, and the live pointers every loader
// puts back after copying a stored image over it.
#include <cstring>
#include <iterator>

#include "bus.h"
#include "hd_capture.h"
#include "machine.h"
#include "machine_fields.h"
#include "machine_records.h"
#include "vdp.h"
#include "widescreen.h"
#include "z80_side.h"

namespace {

// The console record's process-local pointers and their live values. A kept
// one survives a load with its running value (the VDP's callbacks, which a
// test bench may have replaced); the others get their live value.
struct HostPointer {
    uint32_t offset;
    bool kept;
    void (*install)(GenesisMachine &m);
};

#define HOST_POINTER(field, kept, live) \
    HostPointer { offsetof(GenesisMachine, field), kept, [](GenesisMachine &m) { m.field = live; } }
constexpr HostPointer kHostPointers[] = {
    HOST_POINTER(vdp.dma_read, true, vdp_bus_read),
    HOST_POINTER(vdp.dma_read_ctx, true, nullptr),
    HOST_POINTER(vdp.on_cram_write, true, colour_cb),
    HOST_POINTER(vdp.on_cram_write_ctx, true, nullptr),
    HOST_POINTER(bus.vdp, false, &m.vdp),
    HOST_POINTER(z80.read, false, z80_read),
    HOST_POINTER(z80.write, false, z80_write),
    HOST_POINTER(z80.port_in, false, z80_port_in),
    HOST_POINTER(z80.port_out, false, z80_port_out),
    HOST_POINTER(z80.user, false, &m.bus),
};
#undef HOST_POINTER

// Every pointer the record description names has its row here, and no other.
constexpr bool host_pointers_match_record() {
    for (const RecordField &f : kMachineFields) {
        if (f.use != FieldUse::kHostPointer) continue;
        bool found = false;
        for (const HostPointer &p : kHostPointers) found = found || p.offset == f.offset;
        if (!found || f.size != sizeof(void *)) return false;
    }
    return record_fields_count(kMachineFields, FieldUse::kHostPointer) == std::size(kHostPointers);
}
static_assert(host_pointers_match_record(), "kHostPointers and kMachineFields name different pointers");

}  // namespace

void machine_install_live_pointers(void) {
    for (const HostPointer &p : kHostPointers) p.install(g_machine);
    // The widescreen scene rules read game RAM through the bus peek.
    gvdp_ws_set_peek(gbus_peek16);
}

void machine_adopt_image(const void *image) {
    GenesisMachine &m = g_machine;
    uint8_t *const live = reinterpret_cast<uint8_t *>(&m);
    const GenesisBus kept_bus = m.bus;
    uint8_t kept[std::size(kHostPointers)][sizeof(void *)];
    for (size_t i = 0; i < std::size(kHostPointers); ++i)
        std::memcpy(kept[i], live + kHostPointers[i].offset, sizeof(void *));

    std::memcpy(&m, image, sizeof m);
    gvdp_sat_replaced();

    m.bus.sram_start = kept_bus.sram_start;
    m.bus.sram_end = kept_bus.sram_end;
    m.bus.sram_size = kept_bus.sram_size;
    m.bus.sram_present = kept_bus.sram_present;
    m.bus.sram_high = kept_bus.sram_high;
    for (size_t i = 0; i < std::size(kHostPointers); ++i) {
        if (kHostPointers[i].kept)
            std::memcpy(live + kHostPointers[i].offset, kept[i], sizeof(void *));
        else
            kHostPointers[i].install(m);
    }
}

void genesis_power_on(void) {
    GenesisMachine &m = g_machine;
    memset(&m, 0, sizeof m);
    gvdp_hd_reset();

    // VDP: fields already zero; the Z80 side and the VDP add their own
    // process state (fill timing, VSRAM snapshot, colour cache).
    gvdp_power_on(&m.vdp);
    m.vdp.toggle_line = -1;
    s_pending_68k_stall = 0;

    memset(&m.bus, 0, sizeof m.bus);
    m.bus.io_version = 0xA0;
    m.bus.vdp = &m.vdp;

    Z80Core &z = m.z80;
    z.cycles = 0;
    z.pc = 0;
    z.sp = 0xFFFF;
    z.ix = z.iy = z.memptr = 0;
    z.a = 0xFF;
    z.b = z.c = z.d = z.e = z.h = z.l = 0;
    z.a_ = z.b_ = z.c_ = z.d_ = z.e_ = z.h_ = z.l_ = z.f_ = 0;
    z.i = z.r = 0;
    z.f = 0xFF;
    z.ei_delay = 0;
    z.im = 0;
    z.int_data = 0xFF;
    z.bits &= (uint8_t)~0x1F;

    machine_install_live_pointers();
}

void machine_set_sram_window(uint32_t start, uint32_t end) {
    GenesisBus &bus = g_machine.bus;
    bus.sram_present = 1;
    bus.sram_start = start;
    bus.sram_end = end;
    bus.sram_size = end - start + 1;
    bus.sram_high = start > 0x0FFFFF;
}

int machine_start_coroutines(void) {
    if (fiber_user_shadow_stack_active())
        fiber_fatal(
            "user shadow stacks (CET SHSTK) are enabled for this process; the game fiber's context switch is "
            "incompatible with them. Build the runner with -fcf-protection=none or disable glibc.cpu.x86_shstk.");
    s_main_fiber = fiber_init_thread();
    return create_game_fiber(0);
}

void machine_destroy_game_fiber(void) {
    if (!s_game_fiber) return;
    fiber_destroy(s_game_fiber);
    s_game_fiber = nullptr;
    g_game.running = 0;
}

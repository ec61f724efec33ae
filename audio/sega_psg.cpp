#include "sega_psg.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#include "genesis/sega_psg_genesis.h"
#include "le_bytes.h"
#include "sms/sega_psg_sms.h"

static_assert(std::endian::native == std::endian::little, "register records are held in host order");

namespace {
SegaPsg *instance;

uint32_t element_get(const uint8_t *p, unsigned width) {
    return width == 1 ? p[0] : width == 2 ? le_get16(p) : le_get32(p);
}

void element_put(uint8_t *p, unsigned width, uint32_t v) {
    if (width == 1)
        p[0] = static_cast<uint8_t>(v);
    else if (width == 2)
        le_put16(p, static_cast<uint16_t>(v));
    else
        le_put32(p, v);
}

// A record element in host order, widened.
uint32_t held_get(const uint8_t *p, unsigned width) {
    uint32_t v = 0;
    std::memcpy(&v, p, width);
    return v;
}
} // namespace

void psg_fields_encode(uint8_t *out, const void *record, const PsgField *fields, size_t count) {
    const uint8_t *r = static_cast<const uint8_t *>(record);
    for (const PsgField *f = fields; f != fields + count; ++f)
        for (unsigned i = 0, at = f->offset; i < f->count; ++i, at += f->width)
            element_put(out + at, f->width, f->zero ? 0 : held_get(r + at, f->width));
}

void psg_fields_decode(const uint8_t *in, void *record, const PsgField *fields, size_t count) {
    uint8_t *r = static_cast<uint8_t *>(record);
    for (const PsgField *f = fields; f != fields + count; ++f)
        for (unsigned i = 0, at = f->offset; i < f->count; ++i, at += f->width) {
            const uint32_t v = f->zero ? 0 : element_get(in + at, f->width);
            std::memcpy(r + at, &v, f->width);
        }
}

size_t psg_fields_pack(uint8_t *out, const void *record, const PsgField *fields, size_t count) {
    const uint8_t *r = static_cast<const uint8_t *>(record);
    size_t k = 0;
    for (const PsgField *f = fields; f != fields + count; ++f) {
        if (f->zero) continue;
        for (unsigned i = 0, at = f->offset; i < f->count; ++i, at += f->width, k += f->width)
            element_put(out + k, f->width, held_get(r + at, f->width));
    }
    return k;
}

SegaPsg *sega_psg_create(int kind, uint32_t clock) {
    if (clock == 0) return nullptr;
    const SegaPsgOps *ops;
    uint32_t channels, divider;
    switch (kind) {
    case kSegaPsgGenesis:
        ops = &sega_psg_genesis_ops;
        channels = 1;
        divider = 240;
        break;
    case kSegaPsgMasterSystem:
        ops = &sega_psg_sms_ops;
        channels = 2;
        divider = 16;
        break;
    default:
        return nullptr;
    }
    SegaPsg *psg = static_cast<SegaPsg *>(calloc(1, sizeof(SegaPsg)));
    if (!psg) return nullptr;
    psg->ops = ops;
    psg->channels = channels;
    psg->divider = divider;
    psg->clock = clock;
    psg->core = ops->create();
    if (!psg->core) {
        free(psg);
        return nullptr;
    }
    return psg;
}

void sega_psg_destroy(SegaPsg *psg) {
    if (!psg) return;
    psg->ops->destroy(psg->core);
    if (psg == instance) instance = nullptr;
    free(psg);
}

void sega_psg_reset(SegaPsg *psg) {
    if (psg) psg->ops->reset(psg->core);
}

void sega_psg_write(SegaPsg *psg, uint32_t value) {
    if (psg) psg->ops->write(psg->core, (uint8_t)value);
}

int sega_psg_write_stereo(SegaPsg *psg, uint32_t value) {
    return psg ? psg->ops->stereo(psg->core, (uint8_t)value) : 0;
}

void sega_psg_advance(SegaPsg *psg, uint64_t clocks) {
    if (psg) psg->ops->advance(psg->core, clocks);
}

uint64_t sega_psg_available(SegaPsg *psg) { return psg ? psg->ops->available(psg->core) : 0; }

uint32_t sega_psg_channels(SegaPsg *psg) { return psg ? psg->channels : 0; }

uint32_t sega_psg_sample_rate(SegaPsg *psg) { return psg ? psg->clock / psg->divider : 0; }

uint64_t sega_psg_render(SegaPsg *psg, int16_t *dst, uint64_t n) {
    if (!psg || !dst) return 0;
    return psg->ops->render(psg->core, dst, n);
}

int sega_psg_save(SegaPsg *psg, FILE *file) {
    if (!psg || !file) return 0;
    return psg->ops->save(psg->core, file);
}

int sega_psg_load(SegaPsg *psg, FILE *file) {
    if (!psg || !file) return 0;
    return psg->ops->load(psg->core, file);
}

int sega_psg_audition_channels(SegaPsg *psg, uint32_t mask) {
    return psg ? psg->ops->audition(psg->core, mask) : 0;
}

uint64_t sega_psg_peek_audition(SegaPsg *psg, int16_t *dst, int16_t *dst_raw, uint64_t n) {
    return psg ? psg->ops->peek(psg->core, dst, dst_raw, n) : 0;
}

uint64_t sega_psg_render_pair(SegaPsg *psg, int16_t *dst, int16_t *dst_raw, uint64_t n) {
    if (!psg || !psg->ops->pair) return 0;
    return psg->ops->pair(psg->core, dst, dst_raw, n);
}

void sega_psg_reset_leftover(SegaPsg *psg) {
    if (psg && psg->ops->clock_reset) psg->ops->clock_reset(psg->core);
}

size_t sega_psg_rb_save(SegaPsg *psg, void *buffer, size_t capacity) {
    if (!psg || !psg->ops->rb_save) return 0;
    return psg->ops->rb_save(psg->core, buffer, capacity);
}

int sega_psg_rb_load(SegaPsg *psg, const void *buffer, size_t length) {
    if (!psg || !psg->ops->rb_load) return 0;
    return psg->ops->rb_load(psg->core, buffer, length);
}

uint64_t sega_psg_state_hash(SegaPsg *psg) {
    if (!psg || !psg->ops->hash) return 0;
    return psg->ops->hash(psg->core);
}

int sega_psg_state_dump(SegaPsg *psg, char *buffer, int size) {
    if (!psg || !psg->ops->dump) return 0;
    return psg->ops->dump(psg->core, buffer, size);
}

SegaPsg *get_psg() {
    if (!instance) {
        instance = sega_psg_create(kSegaPsgGenesis, kGenesisMasterClock);
        if (!instance) {
            fprintf(stderr, "Unable to create shared Genesis PSG\n");
            abort();
        }
    }
    return instance;
}

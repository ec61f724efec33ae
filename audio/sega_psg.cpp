#include "sega_psg.h"

#include <cstdlib>

#include "genesis/sega_psg_genesis.h"
#include "sms/sega_psg_sms.h"

namespace {
SegaPsg *instance;
} // namespace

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

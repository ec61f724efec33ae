#include "evidence.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct EvidenceEntry {
    uint32_t address;
    char *note;  // null when none
};

struct EvidenceRow {
    EvidenceEntry *entries;
    int count;
    int capacity;
    int32_t *index;  // 0 = empty, else entry number + 1
    uint32_t slots;
    bool dirty;
    uint32_t sessions;
    uint64_t frames;
    uint64_t changes;
};

}  // namespace

static EvidenceRow s_rows[kEvidenceRows];
static bool s_initialised;
static uint32_t s_requested;

static uint32_t evidence_slot_hash(uint32_t a) {
    uint32_t h = (a ^ (a >> 13)) * 0x9E3779B1u;
    return h ^ (h >> 16);
}

static int set_find(const EvidenceRow *row, uint32_t address) {
    if (!row->slots) return -1;
    uint32_t mask = row->slots - 1;
    for (uint32_t s = evidence_slot_hash(address) & mask;; s = (s + 1) & mask) {
        int32_t v = row->index[s];
        if (v == 0) return -1;
        if (row->entries[v - 1].address == address) return v - 1;
    }
}

static void set_index_put(int32_t *index, uint32_t slots, uint32_t address, int32_t value) {
    uint32_t mask = slots - 1;
    uint32_t s = evidence_slot_hash(address) & mask;
    while (index[s] != 0) s = (s + 1) & mask;
    index[s] = value;
}

// Appends an entry; false when memory runs out (the entry is dropped).
static bool set_insert(EvidenceRow *row, uint32_t address, const char *note) {
    if (row->count == row->capacity) {
        int cap = row->capacity ? row->capacity * 2 : 64;
        auto *grown = static_cast<EvidenceEntry *>(realloc(row->entries, sizeof(EvidenceEntry) * cap));
        if (!grown) return false;
        row->entries = grown;
        row->capacity = cap;
    }
    uint32_t slots = row->slots ? row->slots : 256;
    while (slots < 2u * (uint32_t)(row->count + 1)) slots *= 2;
    if (slots != row->slots) {
        auto *index = static_cast<int32_t *>(calloc(slots, sizeof(int32_t)));
        if (!index) return false;
        for (int i = 0; i < row->count; i++) set_index_put(index, slots, row->entries[i].address, i + 1);
        free(row->index);
        row->index = index;
        row->slots = slots;
    }
    char *copy = nullptr;
    if (note && *note) {
        copy = strdup(note);
        if (!copy) return false;
    }
    row->entries[row->count] = {address, copy};
    row->count++;
    set_index_put(row->index, row->slots, address, row->count);
    return true;
}

void sanitize(char *text) {
    for (char *p = text; p && *p; p++) {
        if (*p == '#' || *p == ',' || *p == '[' || *p == ']' || *p == '\r' || *p == '\n') *p = ' ';
    }
}

void runtime_evidence_init(void) {
    // Loading and writing the TOML files belongs to the persistence side; the
    // store keeps its tables in memory until that lands.
    if (s_initialised) return;
    s_initialised = true;
    for (EvidenceRow &row : s_rows) row.sessions = 1;
}

bool runtime_evidence_initialised(void) { return s_initialised; }

bool runtime_evidence_add(int row, uint32_t address, uint64_t frame, const char *note) {
    if (!s_initialised || row < 0 || row >= kEvidenceRows) return false;
    EvidenceRow *r = &s_rows[row];
    address &= 0xFFFFFF;
    if (set_find(r, address) >= 0) return false;
    char text[512];
    if (note && *note)
        snprintf(text, sizeof text, "session %u frame %llu %s", r->sessions, (unsigned long long)frame, note);
    else
        snprintf(text, sizeof text, "session %u frame %llu", r->sessions, (unsigned long long)frame);
    sanitize(text);
    if (!set_insert(r, address, text)) return false;
    r->changes++;
    r->dirty = true;
    return true;
}

void floor_record_coverage(uint32_t address, uint32_t miss) {
    if (!s_initialised || (address & 0xF00000)) return;
    EvidenceRow *r = &s_rows[kEvidenceFloorCoverage];
    address &= 0xFFFFFF;
    if (set_find(r, address) >= 0) return;
    char note[32];
    note[0] = 0;
    if (address != (miss & 0xFFFFFF)) snprintf(note, sizeof note, "floor_entry $%06X", miss & 0xFFFFFF);
    if (!set_insert(r, address, note[0] ? note : nullptr)) return;
    r->changes++;
    r->dirty = true;
}

void runtime_evidence_sync(int row) {
    if (!s_initialised || row < 0 || row >= kEvidenceRows) return;
    if (!s_rows[row].dirty) return;
    s_requested |= 1u << row;
    write_requested();
}

// The file writer is not part of this build yet: requests stay pending.
void write_requested(void) {}
void poll_write(void) {}
void runtime_evidence_frame(void) {}
void runtime_evidence_flush(void) {}
void evidence_atexit(void) {
    if (s_initialised) runtime_evidence_flush();
}

bool runtime_evidence_contains(int row, uint32_t address) {
    if (row < 0 || row >= kEvidenceRows) return false;
    return set_find(&s_rows[row], address & 0xFFFFFF) >= 0;
}

int runtime_evidence_count(int row) {
    if (row < 0 || row >= kEvidenceRows) return 0;
    return s_rows[row].count;
}

const char *runtime_evidence_note(int row, uint32_t address) {
    if (row < 0 || row >= kEvidenceRows) return nullptr;
    int i = set_find(&s_rows[row], address & 0xFFFFFF);
    return i < 0 ? nullptr : s_rows[row].entries[i].note;
}

bool runtime_evidence_dirty(int row) {
    return row >= 0 && row < kEvidenceRows && s_rows[row].dirty;
}

uint32_t runtime_evidence_requested_mask(void) { return s_requested; }

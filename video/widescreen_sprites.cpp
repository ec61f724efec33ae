// Which sprites lying wholly outside the native picture show in the extra
// areas this frame: those joined to an object visible in the native picture,
// and those continuing an object shown last frame. Sprites that overlap the
// native picture are always drawn and need no mark.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "vdp.h"
#include "widescreen.h"

uint8_t s_ws_show[128];
int s_ws_show_valid = 0;
WsSpriteHistory s_ws_exact_history;
WsSpriteHistory s_ws_animated_history;

namespace {

constexpr int kMaxListed = 80;
// A sprite standing still outside the picture, touching nothing visible, is
// kept this many frames after it stopped.
constexpr int kMaxStillAge = 58;

enum : uint8_t { kHidden = 0, kJoined = 1, kKept = 2 };

struct Listed {
    WsSprite s;
    uint8_t entry;
    uint8_t candidate;
    uint8_t state;
    uint8_t matched;  // step-3 match, then the animated mark
};

Listed s_list[kMaxListed];
int s_count;


inline bool near16(const WsSprite &a, const WsSprite &b) {
    return std::abs(a.x - b.x) <= 16 && std::abs(a.y - b.y) <= 16;
}
inline bool same_place(const WsSprite &a, const WsSprite &b) { return a.x == b.x && a.y == b.y; }

void walk_list(const GenesisVdp *vdp) {
    const int limit = gvdp_h40(vdp) ? 80 : 64;
    const uint16_t base = gvdp_sprite_base(vdp);
    s_count = 0;
    int index = 0;
    for (int walked = 0; walked < limit; ++walked) {
        const uint8_t *c = vdp->sat_cache + index * 8;
        Listed &l = s_list[s_count++];
        l = Listed{};
        l.entry = (uint8_t)index;
        l.s.y = (((c[0] << 8) | c[1]) & 0x1FF) - 128;
        l.s.size = c[2] & 0x0F;
        l.s.h = ((c[2] & 3) + 1) * 8;
        l.s.w = (((c[2] >> 2) & 3) + 1) * 8;
        l.s.tile = ws_vram_word(vdp->vram, (uint32_t)base + index * 8 + 4);
        l.s.x = (ws_vram_word(vdp->vram, (uint32_t)base + index * 8 + 6) & 0x1FF) - 128;
        const int link = c[3] & 0x7F;
        if (link == 0 || link >= limit) break;
        index = link;
    }
}

// An old record seen again: kept, with its age growing while it stands still.
void keep_from(Listed &l, const WsSprite &rec, bool unchanged) {
    if (!unchanged) {
        l.state = kKept;
        l.s.age = 0;
    } else if (rec.age <= kMaxStillAge) {
        l.state = kKept;
        l.s.age = (uint16_t)(rec.age + 1);
    }
}

// Candidates spread visibility to what touches them, until nothing changes.
void spread() {
    for (bool changed = true; changed;) {
        changed = false;
        for (int i = 0; i < s_count; ++i) {
            Listed &c = s_list[i];
            if (!c.candidate || c.state == kJoined) continue;
            for (int j = 0; j < s_count; ++j) {
                if (j == i) continue;
                const Listed &o = s_list[j];
                const WsSprite &a = c.s, &b = o.s;
                // The rest of an object the game draws as a row of equal sprites.
                if (o.state == kJoined && c.matched && b.tile == a.tile && b.size == a.size && b.y == a.y &&
                    std::abs(a.x - b.x) <= a.w + 9) {
                    c.state = kJoined;
                    c.s.age = 0;
                    changed = true;
                    break;
                }
                if ((o.state == kJoined || o.state == kKept) && a.x < b.x + b.w + 8 && b.x < a.x + a.w + 8 &&
                    a.y < b.y + b.h + 8 && b.y < a.y + a.h + 8) {
                    if (!(c.state == kKept && o.state == kKept)) {
                        c.state = kJoined;
                        c.s.age = 0;
                        changed = true;
                    }
                    break;
                }
            }
        }
    }
}

void record_history(WsSpriteHistory &h) {
    h.count = 0;
    for (int i = 0; i < s_count; ++i)
        if (s_list[i].state != kHidden) h.rec[h.count++] = s_list[i].s;
}

void match_animated() {
    const WsSpriteHistory &h = s_ws_animated_history;
    bool used[kMaxListed] = {};
    for (int i = 0; i < s_count; ++i) {
        Listed &c = s_list[i];
        c.matched = 0;
        if (!c.candidate) continue;
        int first = -1;
        for (int r = 0; r < h.count; ++r) {
            const WsSprite &rec = h.rec[r];
            if ((rec.tile & 0x7FF) != (c.s.tile & 0x7FF) || rec.size != c.s.size || !near16(c.s, rec)) continue;
            c.matched = 1;
            if (((rec.tile ^ c.s.tile) & 0xE000) == 0) used[r] = true;
            if (first < 0) first = r;
        }
        if (first >= 0 && c.state == kHidden) keep_from(c, h.rec[first], same_place(c.s, h.rec[first]));
    }

    // Animation frames change the pattern: pair what is left by palette,
    // priority, size and place, nearest to nearest.
    int cand_choice[kMaxListed], rec_choice[kMaxListed], cand_best[kMaxListed], rec_best[kMaxListed];
    for (int i = 0; i < kMaxListed; ++i) {
        cand_choice[i] = rec_choice[i] = -1;
        cand_best[i] = rec_best[i] = 100;
    }
    for (int i = 0; i < s_count; ++i) {
        const Listed &c = s_list[i];
        if (!c.candidate || c.matched) continue;
        for (int r = 0; r < h.count; ++r) {
            if (used[r]) continue;
            const WsSprite &a = c.s, &b = h.rec[r];
            const int dx = std::abs(a.x - b.x), dy = std::abs(a.y - b.y);
            if (((a.tile ^ b.tile) & 0xE000) != 0 || a.size != b.size || dx > 12 || dy > 12) continue;
            if (!(a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h)) continue;
            const int d = dx + dy;
            // An equal distance leaves the choice void until a nearer one turns up.
            if (d < cand_best[i]) {
                cand_best[i] = d;
                cand_choice[i] = r;
            } else if (d == cand_best[i]) {
                cand_choice[i] = -1;
            }
            if (d < rec_best[r]) {
                rec_best[r] = d;
                rec_choice[r] = i;
            } else if (d == rec_best[r]) {
                rec_choice[r] = -1;
            }
        }
    }
    for (int i = 0; i < s_count; ++i) {
        Listed &c = s_list[i];
        const int r = cand_choice[i];
        if (r < 0 || rec_choice[r] != i || c.state != kHidden) continue;
        const WsSprite &rec = h.rec[r];
        keep_from(c, rec, same_place(c.s, rec) && (c.s.tile & 0x7FF) == (rec.tile & 0x7FF));
    }
}

}  // namespace

void ws_decide_sprites() {
    const GenesisVdp *vdp = &g_machine.vdp;
    const int W = gvdp_native_width(vdp);
    const int E = std::clamp(s_ws_extra, 0, (kMaxRowWidth - W) / 2);
    s_ws_show_valid = 0;
    if (E == 0 || gvdp_interlace2(vdp)) {
        s_ws_exact_history.count = 0;
        s_ws_animated_history.count = 0;
        return;
    }
    std::memset(s_ws_show, 0, sizeof s_ws_show);
    walk_list(vdp);

    for (int i = 0; i < s_count; ++i) {
        Listed &l = s_list[i];
        const WsSprite &s = l.s;
        const bool claimed = s_ws_center_sprite && s_ws_center_sprite(s.tile, s.size, s.x);
        l.candidate = !claimed && s.y + s.h > 0 && s.y <= 239 && s.x + s.w > -E && s.x < W + E;
        l.state = l.candidate && s.x + s.w > 0 && s.x < W ? kJoined : kHidden;
    }

    // Last frame's shown sprites, at most 16 pixels away with the same pattern.
    const WsSpriteHistory &exact = s_ws_exact_history;
    for (int i = 0; i < s_count; ++i) {
        Listed &c = s_list[i];
        if (!c.candidate) continue;
        for (int r = 0; r < exact.count; ++r) {
            const WsSprite &rec = exact.rec[r];
            if ((rec.tile & 0x7FF) != (c.s.tile & 0x7FF) || rec.size != c.s.size || !near16(c.s, rec)) continue;
            c.matched = 1;
            if (c.state != kJoined) keep_from(c, rec, same_place(c.s, rec));
            break;
        }
    }
    spread();
    record_history(s_ws_exact_history);
    uint8_t shown[kMaxListed];
    for (int i = 0; i < s_count; ++i) shown[i] = s_list[i].state != kHidden;

    match_animated();
    spread();
    record_history(s_ws_animated_history);

    for (int i = 0; i < s_count; ++i)
        if (shown[i] || s_list[i].state != kHidden) s_ws_show[s_list[i].entry & 127] = 1;
    s_ws_show_valid = 1;
}

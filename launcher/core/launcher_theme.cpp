// Launcher palettes by platform id, common metrics, and the user's colour
// overrides laid over the chosen palette.
#include "launcher_theme.h"

#include <cctype>
#include <cstring>

// Turns a platform id into a finished LauncherTheme value. palette_for maps the id to a row of
// kPalettes, and launcher_theme_for_game then fills in the metrics and copies the 16 colours,
// taking a colour from g_game_overrides where its mask bit is set. The overrides are read at the
// moment of the call, so they must be in place before it; a theme built earlier does not change
// with them. While the mask is zero, as it is at program start, the palette shows through
// untouched.
LauncherThemeOverrides g_game_overrides;
bool g_game_overrides_loaded = false;
const LauncherTheme *g_th = nullptr;

namespace {

// The values index the rows of kPalettes, so a new palette needs its name and its row at the same
// position. A name without a row would still compile and give a zeroed, fully transparent palette.
enum Palette { kDefault, kGenesis, kGb, kGbc, kGba, kNes, kNds, kN64, kPsx, kPs2, kPsp, kCdi, kPaletteCount };

// The 16 colours of each palette in field order (background first).
const LvkColor kPalettes[kPaletteCount][kThemeColorCount] = {
    {  // default
        {0.039f, 0.051f, 0.086f, 1.0f}, {0.071f, 0.09f, 0.145f, 1.0f}, {0.078f, 0.102f, 0.157f, 1.0f}, {0.125f, 0.165f, 0.243f, 1.0f},
        {0.106f, 0.137f, 0.208f, 1.0f}, {0.145f, 0.188f, 0.278f, 1.0f}, {0.169f, 0.208f, 0.314f, 1.0f}, {0.604f, 0.361f, 1.0f, 1.0f},
        {0.431f, 0.247f, 0.812f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {0.604f, 0.361f, 1.0f, 1.0f}, {0.925f, 0.933f, 0.965f, 1.0f},
        {0.529f, 0.565f, 0.659f, 1.0f}, {0.275f, 0.89f, 0.608f, 1.0f}, {0.961f, 0.698f, 0.235f, 1.0f}, {0.22f, 0.882f, 0.902f, 1.0f},
    },
    {  // genesis
        {0.035f, 0.047f, 0.075f, 1.0f}, {0.059f, 0.082f, 0.129f, 1.0f}, {0.067f, 0.094f, 0.149f, 1.0f}, {0.106f, 0.153f, 0.235f, 1.0f},
        {0.082f, 0.114f, 0.176f, 1.0f}, {0.122f, 0.173f, 0.263f, 1.0f}, {0.149f, 0.204f, 0.298f, 1.0f}, {0.09f, 0.635f, 0.902f, 1.0f},
        {0.055f, 0.451f, 0.702f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {0.09f, 0.635f, 0.902f, 1.0f}, {0.914f, 0.929f, 0.961f, 1.0f},
        {0.498f, 0.545f, 0.643f, 1.0f}, {0.275f, 0.89f, 0.608f, 1.0f}, {0.961f, 0.698f, 0.235f, 1.0f}, {0.22f, 0.882f, 0.902f, 1.0f},
    },
    {  // gb
        {0.043f, 0.055f, 0.031f, 1.0f}, {0.071f, 0.09f, 0.051f, 1.0f}, {0.082f, 0.102f, 0.059f, 1.0f}, {0.122f, 0.153f, 0.086f, 1.0f},
        {0.098f, 0.125f, 0.071f, 1.0f}, {0.141f, 0.176f, 0.098f, 1.0f}, {0.18f, 0.22f, 0.125f, 1.0f}, {0.545f, 0.675f, 0.059f, 1.0f},
        {0.376f, 0.51f, 0.098f, 1.0f}, {0.043f, 0.055f, 0.031f, 1.0f}, {0.604f, 0.361f, 1.0f, 1.0f}, {0.914f, 0.929f, 0.878f, 1.0f},
        {0.545f, 0.573f, 0.475f, 1.0f}, {0.275f, 0.89f, 0.608f, 1.0f}, {0.961f, 0.698f, 0.235f, 1.0f}, {0.22f, 0.882f, 0.902f, 1.0f},
    },
    {  // gbc
        {0.055f, 0.039f, 0.063f, 1.0f}, {0.09f, 0.063f, 0.102f, 1.0f}, {0.102f, 0.071f, 0.114f, 1.0f}, {0.157f, 0.106f, 0.176f, 1.0f},
        {0.129f, 0.09f, 0.145f, 1.0f}, {0.18f, 0.125f, 0.204f, 1.0f}, {0.235f, 0.161f, 0.263f, 1.0f}, {0.859f, 0.239f, 0.616f, 1.0f},
        {0.643f, 0.157f, 0.451f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {0.604f, 0.361f, 1.0f, 1.0f}, {0.937f, 0.918f, 0.945f, 1.0f},
        {0.596f, 0.541f, 0.62f, 1.0f}, {0.275f, 0.89f, 0.608f, 1.0f}, {0.961f, 0.698f, 0.235f, 1.0f}, {0.22f, 0.882f, 0.902f, 1.0f},
    },
    {  // gba
        {0.047f, 0.043f, 0.09f, 1.0f}, {0.082f, 0.075f, 0.145f, 1.0f}, {0.094f, 0.086f, 0.165f, 1.0f}, {0.145f, 0.133f, 0.247f, 1.0f},
        {0.118f, 0.11f, 0.2f, 1.0f}, {0.161f, 0.149f, 0.271f, 1.0f}, {0.204f, 0.188f, 0.325f, 1.0f}, {0.463f, 0.427f, 0.945f, 1.0f},
        {0.325f, 0.29f, 0.741f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {0.463f, 0.427f, 0.945f, 1.0f}, {0.922f, 0.918f, 0.957f, 1.0f},
        {0.525f, 0.51f, 0.647f, 1.0f}, {0.275f, 0.89f, 0.608f, 1.0f}, {0.961f, 0.698f, 0.235f, 1.0f}, {0.22f, 0.882f, 0.902f, 1.0f},
    },
    {  // nes
        {0.051f, 0.055f, 0.063f, 1.0f}, {0.086f, 0.094f, 0.106f, 1.0f}, {0.098f, 0.106f, 0.118f, 1.0f}, {0.149f, 0.161f, 0.18f, 1.0f},
        {0.125f, 0.137f, 0.153f, 1.0f}, {0.173f, 0.188f, 0.212f, 1.0f}, {0.2f, 0.216f, 0.239f, 1.0f}, {0.898f, 0.196f, 0.153f, 1.0f},
        {0.659f, 0.118f, 0.09f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {0.898f, 0.196f, 0.153f, 1.0f}, {0.925f, 0.925f, 0.933f, 1.0f},
        {0.541f, 0.557f, 0.588f, 1.0f}, {0.275f, 0.89f, 0.608f, 1.0f}, {0.961f, 0.698f, 0.235f, 1.0f}, {0.22f, 0.882f, 0.902f, 1.0f},
    },
    {  // nds
        {0.035f, 0.043f, 0.055f, 1.0f}, {0.059f, 0.071f, 0.086f, 1.0f}, {0.075f, 0.086f, 0.102f, 1.0f}, {0.114f, 0.133f, 0.157f, 1.0f},
        {0.094f, 0.11f, 0.129f, 1.0f}, {0.133f, 0.165f, 0.192f, 1.0f}, {0.204f, 0.235f, 0.267f, 1.0f}, {0.078f, 0.788f, 0.886f, 1.0f},
        {0.047f, 0.553f, 0.667f, 1.0f}, {0.02f, 0.043f, 0.055f, 1.0f}, {0.329f, 0.573f, 0.929f, 1.0f}, {0.925f, 0.941f, 0.957f, 1.0f},
        {0.557f, 0.596f, 0.639f, 1.0f}, {0.275f, 0.89f, 0.608f, 1.0f}, {0.961f, 0.698f, 0.235f, 1.0f}, {0.22f, 0.882f, 0.902f, 1.0f},
    },
    {  // n64
        {0.075f, 0.078f, 0.086f, 1.0f}, {0.106f, 0.11f, 0.122f, 1.0f}, {0.098f, 0.102f, 0.114f, 1.0f}, {0.145f, 0.153f, 0.169f, 1.0f},
        {0.125f, 0.129f, 0.145f, 1.0f}, {0.176f, 0.184f, 0.204f, 1.0f}, {0.204f, 0.212f, 0.235f, 1.0f}, {0.878f, 0.227f, 0.184f, 1.0f},
        {0.686f, 0.145f, 0.114f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {0.204f, 0.451f, 0.878f, 1.0f}, {0.929f, 0.933f, 0.945f, 1.0f},
        {0.541f, 0.557f, 0.596f, 1.0f}, {0.275f, 0.89f, 0.608f, 1.0f}, {0.961f, 0.698f, 0.235f, 1.0f}, {0.22f, 0.882f, 0.902f, 1.0f},
    },
    {  // psx
        {0.039f, 0.047f, 0.078f, 1.0f}, {0.063f, 0.078f, 0.122f, 1.0f}, {0.071f, 0.094f, 0.149f, 1.0f}, {0.11f, 0.153f, 0.251f, 1.0f},
        {0.086f, 0.114f, 0.18f, 1.0f}, {0.129f, 0.176f, 0.271f, 1.0f}, {0.157f, 0.196f, 0.282f, 1.0f}, {0.18f, 0.49f, 1.0f, 1.0f},
        {0.102f, 0.353f, 0.839f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {0.18f, 0.49f, 1.0f, 1.0f}, {0.91f, 0.925f, 0.961f, 1.0f},
        {0.494f, 0.541f, 0.639f, 1.0f}, {0.275f, 0.89f, 0.608f, 1.0f}, {0.961f, 0.698f, 0.235f, 1.0f}, {0.22f, 0.882f, 0.902f, 1.0f},
    },
    {  // ps2
        {0.012f, 0.028f, 0.075f, 1.0f}, {0.025f, 0.09f, 0.21f, 1.0f}, {0.025f, 0.055f, 0.115f, 0.94f}, {0.04f, 0.09f, 0.18f, 0.97f},
        {0.055f, 0.105f, 0.19f, 1.0f}, {0.08f, 0.16f, 0.29f, 1.0f}, {0.16f, 0.3f, 0.49f, 0.72f}, {0.26f, 0.58f, 1.0f, 1.0f},
        {0.12f, 0.32f, 0.7f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {0.18f, 0.49f, 1.0f, 1.0f}, {0.94f, 0.96f, 1.0f, 1.0f},
        {0.66f, 0.76f, 0.9f, 1.0f}, {0.275f, 0.89f, 0.608f, 1.0f}, {0.961f, 0.698f, 0.235f, 1.0f}, {0.22f, 0.882f, 0.902f, 1.0f},
    },
    {  // psp
        {0.025f, 0.045f, 0.085f, 1.0f}, {0.11f, 0.2f, 0.3f, 1.0f}, {0.12f, 0.19f, 0.27f, 0.72f}, {0.19f, 0.28f, 0.37f, 0.85f},
        {0.2f, 0.28f, 0.36f, 0.82f}, {0.27f, 0.37f, 0.46f, 0.95f}, {0.65f, 0.82f, 0.95f, 0.28f}, {0.72f, 0.9f, 1.0f, 1.0f},
        {0.32f, 0.6f, 0.77f, 1.0f}, {0.035f, 0.08f, 0.12f, 1.0f}, {0.72f, 0.9f, 1.0f, 1.0f}, {0.925f, 0.933f, 0.965f, 1.0f},
        {0.529f, 0.565f, 0.659f, 1.0f}, {0.275f, 0.89f, 0.608f, 1.0f}, {0.961f, 0.698f, 0.235f, 1.0f}, {0.65f, 0.92f, 1.0f, 1.0f},
    },
    {  // cdi
        {0.025f, 0.043f, 0.059f, 1.0f}, {0.043f, 0.086f, 0.106f, 1.0f}, {0.055f, 0.098f, 0.122f, 1.0f}, {0.075f, 0.149f, 0.176f, 1.0f},
        {0.075f, 0.133f, 0.157f, 1.0f}, {0.102f, 0.192f, 0.22f, 1.0f}, {0.153f, 0.267f, 0.298f, 1.0f}, {0.29f, 0.855f, 0.784f, 1.0f},
        {0.161f, 0.647f, 0.592f, 1.0f}, {0.02f, 0.082f, 0.086f, 1.0f}, {0.941f, 0.757f, 0.388f, 1.0f}, {0.937f, 0.957f, 0.949f, 1.0f},
        {0.58f, 0.694f, 0.706f, 1.0f}, {0.275f, 0.89f, 0.608f, 1.0f}, {0.961f, 0.698f, 0.235f, 1.0f}, {0.941f, 0.757f, 0.388f, 1.0f},
    },
};

// Folds the case of id but not of prefix, so prefix must be given in lower case. An id shorter
// than the prefix fails at its terminating zero, which keeps the loop from reading past its end.
bool starts_ci(const char *id, const char *prefix) {
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF, which a plain char can hold.
    for (; *prefix; ++id, ++prefix)
        if (tolower((unsigned char)*id) != *prefix) return false;
    return true;
}

// The prefix test must come first: it proves that id has at least strlen(text) characters, so the
// index that follows stays inside the string.
bool equals_ci(const char *id, const char *text) { return starts_ci(id, text) && id[strlen(text)] == '\0'; }

// The first match wins, so the order of the tests matters, above all among the "ps" ids. Most
// tests look at the start of the id, so a longer id such as "genesis" or "n64dd" still finds its
// palette.
Palette palette_for(const char *id) {
    if (!id) return kDefault;
    if (starts_ci(id, "ge")) return kGenesis;
    if (starts_ci(id, "gb")) {
        // Reading id[2] is in range because two characters have matched; for plain "gb" it is the
        // terminating zero, which selects kGb. "GBA" gives 'a' and kGba, while "gbx" falls back to
        // kGb.
        char third = (char)tolower((unsigned char)id[2]);
        return third == 'a' ? kGba : third == 'c' ? kGbc : kGb;
    }
    if (starts_ci(id, "nes")) return kNes;
    if (starts_ci(id, "nds")) return kNds;
    if (starts_ci(id, "n64")) return kN64;
    // Matches the whole id: "PSP" gets this palette, but "psp2" goes on to the "ps" prefix below
    // and gets kPsx.
    if (equals_ci(id, "psp")) return kPsp;
    if (strcmp(id, "ps2") == 0) return kPs2;  // lower case only: "PS2" is the PlayStation palette
    // Has to stay after the two tests above, since it would also catch "psp" and "ps2".
    if (starts_ci(id, "ps")) return kPsx;
    if (equals_ci(id, "cdi")) return kCdi;
    // An empty id ends here too, as does one like "snes", whose match is not at the start.
    return kDefault;
}

}  // namespace

// Builds the theme by value, so the caller owns the result and has to keep it alive for as long as
// a pointer to it is in use.
LauncherTheme launcher_theme_for_game(const char *platform_id) {
    Palette p = palette_for(platform_id);
    LauncherTheme t{};
    // Black at 18 percent opacity. It is set for each palette, whether or not the scanlines flag
    // below turns out non-zero.
    t.scanline = {0.0f, 0.0f, 0.0f, 0.18f};
    t.space_xs = 4;
    t.space_sm = 8;
    t.space_md = 16;
    t.space_lg = 24;
    t.radius_sm = 6;
    // Large corners are 16 for kPsp and 14 for the other palettes.
    t.radius_lg = p == kPsp ? 16 : 14;
    t.font_size = 18;
    t.focus_ring_width = 2.5f;
    // Follows the chosen palette, not the id text: "ps2" gives 1, but "PS2" resolves to kPsx and
    // gives 0.
    t.background_kind = p == kPs2 ? 1 : p == kPsp ? 2 : 0;
    // Stored as 1 or 0 in an int. An unknown or null id resolves to kDefault and so has scanlines.
    t.scanlines = p == kGenesis || p == kNes || p == kDefault;
    for (int i = 0; i < kThemeColorCount; ++i) {
        // An override replaces the whole colour, alpha included; nothing is blended. With mask
        // 0x81, bits 0 and 7 are set, so background and accent come from the overrides and the
        // other 14 from the palette. Bits 16 and up are never looked at.
        const LvkColor &c = (g_game_overrides.mask >> i) & 1 ? g_game_overrides.colors[i] : kPalettes[p][i];
        // Addresses the field by byte offset: colour 7 lands at 7 * 16 = 112, which is accent, and
        // colour 15 at 240, which is focus_ring. This relies on the 16 colours standing together
        // in bit order, so a field moved or inserted among them would shift the rest.
        memcpy((char *)&t + offsetof(LauncherTheme, background) + i * sizeof(LvkColor), &c, sizeof c);
    }
    return t;
}

// The 17 console profiles, in table order.
#include "system_profiles.h"

#include <initializer_list>

// Each profile names only its non-zero fields.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// Capability word number -> field; words 5, 6, 27 and 28 hold pointers and
// are never set from a list.
constexpr int32_t *word_field(SystemProfile &p, int word) {
    switch (word) {
    case 1: return &p.cap_1;
    case 2: return &p.player_cards;
    case 3: return &p.save_cap_3;
    case 4: return &p.save_cap_4;
    case 7: return &p.cap_7;
    case 8: return &p.cap_8;
    case 9: return &p.cap_9;
    case 10: return &p.cap_10;
    case 11: return &p.cap_11;
    case 12: return &p.cap_12;
    case 13: return &p.cap_13;
    case 14: return &p.cap_14;
    case 15: return &p.cap_15;
    case 16: return &p.cap_16;
    case 17: return &p.cap_17;
    case 18: return &p.cap_18;
    case 19: return &p.cap_19;
    case 20: return &p.cap_20;
    case 21: return &p.cap_21;
    case 22: return &p.cap_22;
    case 23: return &p.has_widescreen;
    case 24: return &p.cap_24;
    case 25: return &p.disc_based;
    case 26: return &p.cap_26;
    case 29: return &p.short_checklist;
    case 30: return &p.cap_30;
    case 32: return &p.cap_32;
    default: return nullptr;
    }
}

constexpr SystemProfile with_words(SystemProfile p, std::initializer_list<int> words, uint32_t hotkeys = 0) {
    for (int w : words)
        if (int32_t *f = word_field(p, w)) *f = 1;
    p.hotkey_mask = hotkeys;
    return p;
}

constexpr int count_of(const auto &array) { return (int)(sizeof array / sizeof array[0]); }

// --- buttons ---
const SystemProfileButton kButtonsGb[] = {{"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3},
                                          {"A", 4},  {"B", 5},    {"Start", 6}, {"Select", 7}};
const SystemProfileButton kButtons12[] = {{"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3}, {"A", 4},      {"B", 5},
                                          {"X", 6},  {"Y", 7},    {"L", 8},    {"R", 9},     {"Start", 10}, {"Select", 11}};
const SystemProfileButton kButtons3ds[] = {
    {"Up", 0},     {"Down", 1},    {"Left", 2},  {"Right", 3},          {"A", 4},
    {"B", 5},      {"X", 6},       {"Y", 7},     {"Start", 8},          {"Select", 9},
    {"L", 10},     {"R", 11},      {"Circle Pad Up", 12}, {"Circle Pad Down", 13}, {"Circle Pad Left", 14},
    {"Circle Pad Right", 15}};
const SystemProfileButton kButtons3do[] = {{"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3}, {"A", 4},           {"B", 5},
                                           {"C", 6},  {"L", 7},    {"R", 8},    {"Play / Pause", 9}, {"Stop", 10}};
const SystemProfileButton kButtonsGba[] = {{"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3},  {"A", 4},
                                           {"B", 5},  {"L", 6},    {"R", 7},    {"Start", 8}, {"Select", 9}};
const SystemProfileButton kButtonsVb[] = {
    {"Left Up", 0},     {"Left Down", 1},  {"Left Left", 2},  {"Left Right", 3}, {"Right Up", 4},
    {"Right Down", 5},  {"Right Left", 6}, {"Right Right", 7}, {"A", 8},         {"B", 9},
    {"L", 10},          {"R", 11},         {"Start", 12},     {"Select", 13}};
const SystemProfileButton kButtonsGenesis[] = {{"Up", 0}, {"Down", 1}, {"Left", 2},  {"Right", 3},
                                               {"A", 4},  {"B", 5},    {"C", 6},     {"Start", 7},
                                               {"X", 8},  {"Y", 9},    {"Z", 10},    {"Mode", 11}};
const SystemProfileButton kButtonsN64[] = {
    {"A", 0},         {"B", 1},           {"Z", 2},          {"Start", 3},       {"D-Pad Up", 4},    {"D-Pad Down", 5},
    {"D-Pad Left", 6}, {"D-Pad Right", 7}, {"L", 8},          {"R", 9},           {"C-Up", 10},       {"C-Down", 11},
    {"C-Left", 12},   {"C-Right", 13},    {"Stick Up", 14},  {"Stick Down", 15}, {"Stick Left", 16}, {"Stick Right", 17}};
const SystemProfileButton kButtonsPsx[] = {
    {"Up", 0},          {"Down", 1},          {"Left", 2},          {"Right", 3},          {"Triangle", 4},
    {"Circle", 5},      {"Cross", 6},         {"Square", 7},        {"L1", 8},             {"L2", 9},
    {"R1", 10},         {"R2", 11},           {"L3", 12},           {"R3", 13},            {"Start", 14},
    {"Select", 15},     {"L-Stick Up", 16},   {"L-Stick Down", 17}, {"L-Stick Left", 18},  {"L-Stick Right", 19},
    {"R-Stick Up", 20}, {"R-Stick Down", 21}, {"R-Stick Left", 22}, {"R-Stick Right", 23}};
const SystemProfileButton kButtonsPsp[] = {{"Up", 0}, {"Right", 1}, {"Down", 2}, {"Left", 3},  {"Triangle", 4}, {"Circle", 5},
                                           {"Cross", 6}, {"Square", 7}, {"L", 8}, {"R", 9}, {"Start", 10}, {"Select", 11}};
const SystemProfileButton kButtonsVita[] = {
    {"Up", 0},           {"Down", 1},             {"Left", 2},            {"Right", 3},
    {"Cross", 4},        {"Circle", 5},           {"Square", 6},          {"Triangle", 7},
    {"L", 8},            {"R", 9},                {"Start", 10},          {"Select", 11},
    {"Left stick up", 12}, {"Left stick down", 13}, {"Left stick left", 14}, {"Left stick right", 15},
    {"Right stick up", 16}, {"Right stick down", 17}, {"Right stick left", 18}, {"Right stick right", 19}};
const SystemProfileButton kButtonsCdi[] = {{"Left", 0},  {"Up", 1},       {"Right", 2},
                                           {"Down", 3},  {"Button 1", 4}, {"Button 2", 5}};

// --- pad types, key tables ---
const SystemProfilePadType kPadTypesGenesis[] = {{0, "3-Button", 8}, {1, "6-Button", 12}};
const SystemProfilePadType kPadTypesPsx[] = {{1, "Auto", 24}};
// Binding grids, column-major cell -> button index.
const int32_t kKeyTableN64[] = {4, 5, 6, 7, 0, 1, 2, 3, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
const int32_t kKeyTableSnes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

// --- panels, screen kinds, patterns ---
const char *const kPanelsGameController[] = {"game", "controller", nullptr};
const char *const kPanelsGameControllerIdentity[] = {"game", "controller", "identity", nullptr};
const char *const kPanelsGameControllerTpak[] = {"game", "controller", "tpak", nullptr};
const char *const kPanelsGameControllerSave[] = {"game", "controller", "save", nullptr};
const char *const kSetVideoAudio[] = {"video", "audio", nullptr};
const char *const kSetVideoAudioSystem[] = {"video", "audio", "system", nullptr};
const char *const kSetVideoAudioInput[] = {"video", "audio", "input", nullptr};
const char *const kSetVideoAudioSystemHotkeys[] = {"video", "audio", "system", "hotkeys", nullptr};
const char *const kSetVideoAudioHotkeys[] = {"video", "audio", "hotkeys", nullptr};
const char *const kSetGba[] = {"video", "audio", "system", "solar", "hotkeys", nullptr};
const char *const kSetPsx[] = {"video", "audio", "input", "system", "hotkeys", nullptr};
const char *const kSetSystemAudio[] = {"system", "audio", nullptr};
const char *const kConfigPanels[] = {"controller_config", nullptr};

const char *const kScreenKindsGb[] = {"DMG",           "Game Boy Pocket", "Game Boy Light",
                                      "Black & White", "Amber (Phosphor)", "Super Game Boy",
                                      "Super Game Boy (No Border)"};
const char *const kScreenKindsGba[] = {"Raw", "Unlit", "Frontlit", "Backlit", "Classic"};
const char *const kRendererNamesNes[] = {"Accelerated", "Software"};

const char *const kPatGb[] = {"*.gb", "*.gbc", "*.sgb"};
const char *const kPatNds[] = {"*.nds", "*.srl"};
const char *const kPat3ds[] = {"*.3ds", "*.cci"};
const char *const kPat3do[] = {"*.chd"};
const char *const kPatNes[] = {"*.nes"};
const char *const kPatGba[] = {"*.gba", "*.agb", "*.bin"};
const char *const kPatVb[] = {"*.vb", "*.vboy", "*.bin"};
const char *const kPatGenesis[] = {"*.bin", "*.md", "*.gen", "*.smd"};
const char *const kPatN64[] = {"*.z64", "*.n64", "*.v64"};
const char *const kPatSnes[] = {"*.sfc", "*.smc", "*.fig", "*.swc"};
const char *const kPatPsx[] = {"*.cue", "*.bin", "*.car", "*.sbi", "*.chd"};
const char *const kPatPsp[] = {"*.iso", "*.prx"};
const char *const kPatVita[] = {"*.vpk", "*.zip", "*.rar", "*.pup"};
const char *const kPatCdi[] = {"*.cue", "*.bin"};

#define BUTTONS(a) .buttons = a, .button_count = count_of(a)
#define PAD_TYPES(a) .pad_types = a, .pad_type_count = count_of(a)
#define SCREEN_KINDS(a) .screen_kind_names = a, .screen_kind_count = count_of(a)
#define PATTERNS(a) .file_patterns = a, .file_pattern_count = count_of(a)

}  // namespace

// Fields not named stay zero.
const SystemProfile kSystemProfileGb = with_words(
    {.id = "gb", .console_name = "GAME BOY", .short_id = "gb", .media_noun = "ROM", BUTTONS(kButtonsGb),
     .pad_image = "pad_gb.tga", .max_players = 1, .keys_per_button = 2, .dashboard_panels = kPanelsGameController,
     .settings_panels = kSetVideoAudioSystem, .config_panels = kConfigPanels, SCREEN_KINDS(kScreenKindsGb),
     PATTERNS(kPatGb), .file_filter_label = "Game Boy ROM (.gb/.gbc)", .brand_image = "brand_gb.tga"},
    {3, 4, 7, 8, 9, 21});
const SystemProfile kSystemProfileGbc = with_words(
    {.id = "gbc", .console_name = "GAME BOY COLOR", .short_id = "gbc", .media_noun = "ROM",
     BUTTONS(kButtonsGb), .pad_image = "pad_gbc.tga", .max_players = 1, .keys_per_button = 2,
     .dashboard_panels = kPanelsGameController, .settings_panels = kSetVideoAudioSystem, .config_panels = kConfigPanels,
     SCREEN_KINDS(kScreenKindsGb), PATTERNS(kPatGb),
     .file_filter_label = "Game Boy Color ROM (.gbc/.gb)", .brand_image = "brand_gbc.tga"},
    {3, 4, 7, 8, 9, 21});
const SystemProfile kSystemProfileNds = with_words(
    {.id = "nds", .console_name = "NINTENDO DS", .short_id = "nds", .media_noun = "ROM",
     BUTTONS(kButtons12), .pad_image = "pad_nds.tga", .max_players = 1,
     .dashboard_panels = kPanelsGameControllerIdentity, .settings_panels = kSetVideoAudioInput,
     .config_panels = kConfigPanels, PATTERNS(kPatNds), .file_filter_label = "Nintendo DS ROM (.nds .srl)",
     .fixed_sample_rate = 1, .brand_image = "brand_nds.tga"},
    {7, 8, 12, 17, 21});
const SystemProfile kSystemProfile3ds = with_words(
    {.id = "3ds", .console_name = "NINTENDO 3DS", .media_noun = "Cartridge", BUTTONS(kButtons3ds),
     .pad_image = "", .max_players = 1, .dashboard_panels = kPanelsGameController, .settings_panels = kSetVideoAudio,
     .config_panels = kConfigPanels, PATTERNS(kPat3ds),
     .file_filter_label = "Nintendo 3DS cartridge (.3ds .cci)", .fixed_sample_rate = 1, .brand_image = ""},
    {7, 8});
const SystemProfile kSystemProfile3do = with_words(
    {.id = "3do", .console_name = "3DO", .media_noun = "Disc", BUTTONS(kButtons3do), .pad_image = "",
     .max_players = 1, .dashboard_panels = kPanelsGameController, .settings_panels = kSetVideoAudioSystemHotkeys,
     .config_panels = kConfigPanels, PATTERNS(kPat3do), .file_filter_label = "3DO disc image (.chd)",
     .fixed_sample_rate = 1, .brand_image = ""},
    {3, 4, 7, 8, 9, 15, 21}, 487);
const SystemProfile kSystemProfileNes = with_words(
    {.id = "nes", .console_name = "NINTENDO ENTERTAINMENT SYSTEM", .short_id = "nes", .media_noun = "ROM",
     BUTTONS(kButtonsGb), .pad_image = "pad_nes.tga", .max_players = 4,
     .dashboard_panels = kPanelsGameController, .settings_panels = kSetVideoAudioSystem, .config_panels = kConfigPanels,
     PATTERNS(kPatNes), .file_filter_label = "NES ROM (.nes)", .renderer_names = kRendererNamesNes,
     .fixed_sample_rate = 1, .brand_image = "brand_nes.tga"},
    {3, 4, 7, 8, 9, 10});
const SystemProfile kSystemProfileGba = with_words(
    {.id = "gba", .console_name = "GAME BOY ADVANCE", .short_id = "gba", .media_noun = "ROM",
     BUTTONS(kButtonsGba), .pad_image = "pad_gba.tga", .max_players = 1, .keys_per_button = 1,
     .pad_bindings = 1, .dashboard_panels = kPanelsGameController, .settings_panels = kSetGba,
     .config_panels = kConfigPanels, SCREEN_KINDS(kScreenKindsGba), PATTERNS(kPatGba),
     .file_filter_label = "Game Boy Advance ROM (.gba)"},
    {3, 4, 7, 8, 9, 10, 13, 21}, 1013);
const SystemProfile kSystemProfile_smsgg = with_words(
    {.id = "smsgg", .console_name = "MASTER SYSTEM", .media_noun = "ROM", BUTTONS(kButtons12),
     .pad_image = "pad.tga", .max_players = 2, .dashboard_panels = kPanelsGameController,
     .settings_panels = kSetVideoAudioHotkeys, .config_panels = kConfigPanels},
    {7, 9}, 2047);
const SystemProfile kSystemProfile_vb = with_words(
    {.id = "vb", .console_name = "VIRTUAL BOY", .media_noun = "ROM", BUTTONS(kButtonsVb),
     .pad_image = "pad.tga", .max_players = 4, .keys_per_button = 1, .pad_bindings = 1,
     .dashboard_panels = kPanelsGameController, .settings_panels = kSetVideoAudioHotkeys, .config_panels = kConfigPanels,
     PATTERNS(kPatVb), .file_filter_label = "Virtual Boy ROM (.vb .vboy .bin)"},
    {3, 4, 7, 8, 9}, 2047);
const SystemProfile kSystemProfileGenesis = with_words(
    {.id = "genesis", .console_name = "SEGA GENESIS", .short_id = "genesis", .media_noun = "ROM",
     BUTTONS(kButtonsGenesis), .pad_image = "pad_genesis.tga", .max_players = 6, .pad_capability = 1,
     .keys_per_button = 1, PAD_TYPES(kPadTypesGenesis), .pad_bindings = 1,
     .dashboard_panels = kPanelsGameController, .settings_panels = kSetVideoAudio, .config_panels = kConfigPanels,
     PATTERNS(kPatGenesis), .file_filter_label = "Sega Genesis ROM (.bin/.md/.gen/.smd)",
     .brand_image = "brand_genesis.tga"},
    {3, 4, 7, 8, 9, 10, 23});
const SystemProfile kSystemProfileN64 = with_words(
    {.id = "n64", .console_name = "NINTENDO 64", .short_id = "n64", .media_noun = "ROM",
     BUTTONS(kButtonsN64), .pad_image = "pad_n64.tga", .max_players = 4, .keys_per_button = 1,
     .pad_bindings = 1, .bind_layout = kKeyTableN64, .bind_layout_columns = 3, .bind_layout_rows = 6,
     .dashboard_panels = kPanelsGameControllerTpak, .settings_panels = kSetVideoAudio, .config_panels = kConfigPanels,
     PATTERNS(kPatN64), .file_filter_label = "N64 ROM (.z64 .n64 .v64)", .brand_image = "",
     .wordmark_image = "wordmark_n64.tga"},
    {1, 3, 4, 8, 10, 11, 12, 17});
const SystemProfile kSystemProfileSnes = with_words(
    {.id = "snes", .console_name = "SUPER NINTENDO", .media_noun = "ROM", BUTTONS(kButtons12),
     .pad_image = "pad.tga", .max_players = 8, .keys_per_button = 1, .pad_bindings = 1, .bind_layout = kKeyTableSnes,
     .bind_layout_columns = 3, .bind_layout_rows = 4, .dashboard_panels = kPanelsGameController,
     .settings_panels = kSetVideoAudioHotkeys, .config_panels = kConfigPanels, PATTERNS(kPatSnes),
     .file_filter_label = "SNES ROM (.sfc .smc .fig .swc)"},
    {3, 4, 7, 8, 9, 10}, 51199);
static SystemProfile psx_profile() {
    SystemProfile p = with_words(
        {.id = "psx", .console_name = "PLAYSTATION", .short_id = "psx", .media_noun = "Disc",
         BUTTONS(kButtonsPsx), .pad_image = "pad.tga", .pad_image_analog = "pad_analog.tga",
         .pad_image_digital = "pad_digital.tga", .max_players = 8, .pad_capability = 1, .keys_per_button = 2,
         PAD_TYPES(kPadTypesPsx), .dashboard_panels = kPanelsGameControllerSave, .settings_panels = kSetPsx,
         .config_panels = kConfigPanels, PATTERNS(kPatPsx),
         .file_filter_label = "PlayStation disc / SBI (.cue/.bin/.car/.sbi/.chd)", .fixed_sample_rate = 1,
         .brand_image = "brand_psx.tga"},
        {2, 8, 11, 14, 15, 19, 20, 21, 22, 25}, 967569);
    p.save_cap_3 = 2;
    p.save_cap_4 = 2;
    return p;
}
const SystemProfile kSystemProfilePsx = psx_profile();
const SystemProfile kSystemProfilePs2 = with_words(
    {.id = "ps2", .console_name = "PLAYSTATION 2", .short_id = "ps2", .media_noun = "Disc",
     BUTTONS(kButtonsPsx), .pad_image = "pad_ps2.png", .max_players = 2, .pad_capability = 1,
     .keys_per_button = 1, .dashboard_panels = kPanelsGameController, .settings_panels = kSetVideoAudio,
     .config_panels = kConfigPanels, PATTERNS(kPatPsx), .file_filter_label = "PlayStation 2 disc (.iso/.bin)",
     .fixed_sample_rate = 1, .brand_image = ""},
    {8, 22});
const SystemProfile kSystemProfilePsp = with_words(
    {.id = "psp", .console_name = "PSP", .short_id = "psp", .media_noun = "Game / VSH", BUTTONS(kButtonsPsp),
     .pad_image = "", .max_players = 1, .dashboard_panels = kPanelsGameController, .settings_panels = kSetSystemAudio,
     .config_panels = kConfigPanels, PATTERNS(kPatPsp), .file_filter_label = "PSP ISO / VSH module",
     .fixed_sample_rate = 1, .brand_image = ""},
    {25, 29});
const SystemProfile kSystemProfileVita = with_words(
    {.id = "psvita", .console_name = "PLAYSTATION VITA", .media_noun = "Backup", BUTTONS(kButtonsVita),
     .pad_image = "pad_vita.tga", .max_players = 1, .keys_per_button = 1, .dashboard_panels = kPanelsGameController,
     .settings_panels = kSetVideoAudio, .config_panels = kConfigPanels, PATTERNS(kPatVita),
     .file_filter_label = "Vita original backup or firmware (.vpk .zip .rar .pup)", .fixed_sample_rate = 1,
     .brand_image = ""},
    {7, 8, 22, 25, 29});
const SystemProfile kSystemProfileCdi = with_words(
    {.id = "cdi", .console_name = "PHILIPS CD-I", .short_id = "cdi", .media_noun = "Disc",
     BUTTONS(kButtonsCdi), .pad_image = "", .max_players = 1, .keys_per_button = 1, .pad_bindings = 1,
     .dashboard_panels = kPanelsGameController, .settings_panels = kSetVideoAudioSystem, .config_panels = kConfigPanels,
     PATTERNS(kPatCdi), .file_filter_label = "CD-i disc (.cue .bin)", .fixed_sample_rate = 1,
     .brand_image = ""},
    {7, 8, 9, 15, 21, 25, 29});

const SystemProfile *const kSystemProfiles[kSystemProfileCount] = {
    &kSystemProfileGb,     &kSystemProfileGbc,  &kSystemProfileNds,     &kSystemProfile3ds, &kSystemProfile3do,
    &kSystemProfileNes,    &kSystemProfileGba,  &kSystemProfile_smsgg,  &kSystemProfile_vb, &kSystemProfileGenesis,
    &kSystemProfileN64,    &kSystemProfileSnes, &kSystemProfilePsx,     &kSystemProfilePs2, &kSystemProfilePsp,
    &kSystemProfileVita,   &kSystemProfileCdi};

int32_t system_profile_word(const SystemProfile *profile, int word) {
    if (!profile) return 0;
    if (word == 5 || word == 6) return profile->memcard_sample_fn ? 1 : 0;
    if (word == 27 || word == 28) return profile->disc_verify_fn ? 1 : 0;
    if (word == 31) return (int32_t)profile->hotkey_mask;
    SystemProfile copy = *profile;
    const int32_t *f = word_field(copy, word);
    return f ? *f : 0;
}

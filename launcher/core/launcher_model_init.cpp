// LauncherModel initialisation from the launch description and the settings
// block, the view switch and the remembered-file helpers.
#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <unistd.h>

#include "launcher_model.h"
#include "user_file.h"

namespace {

// Choices for presentation_fps in rising order, with 0 first. refresh_class returns how many
// leading entries a display may use, so a new rate needs a matching step there and in the loop
// bound of 7 in normalise_display.
const int32_t kInterpFps[7] = {0, 90, 120, 144, 165, 240, 360};
// Labels for the first twelve binding rows of the first player, by row index. reset_labels writes
// them over the "(unbound)" text.
const char *const kDefaultKeyNames[12] = {"Up", "Down", "Left", "Right", "X", "Z",
                                          "S",  "A",    "D",    "C",     "Enter", "RShift"};

std::string s_exe_dir_override;
// A flag apart from the string, because an empty override is meaningful: it says there is no
// executable directory, while a cleared flag sends lm_running_exe_dir back to asking the system.
bool s_exe_dir_overridden = false;

// The lower bound is tested first and lo must not exceed hi. Callers that pass count - 1 as hi
// therefore check first that the count is positive.
template <typename T>
T clamp_to(T v, T lo, T hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Lists count only with a pointer and a positive count.
template <typename P>
int32_t take_list(P *dst, int32_t *count_out, P src, int64_t count) {
    // Pointer and count are settled together, so afterwards the list is non-null exactly when its
    // count is above zero. Later steps rely on this and test only the count. The array itself is
    // not copied and has to outlive the model.
    if (src && count > 0) {
        *dst = src;
        *count_out = (int32_t)count;
    } else {
        *dst = nullptr;
        *count_out = 0;
    }
    return *count_out;
}

// Turns a refresh rate into the number of leading kInterpFps entries on offer, so that no choice
// exceeds the display. At 144 Hz the result is 4, giving 0, 90, 120 and 144; at 143 Hz it is 3. An
// unknown rate, zero or below, gives 6, which stops at 240.
int refresh_class(int hz) {
    if (hz <= 0) return 6;
    if (hz < 90) return 1;
    if (hz < 120) return 2;
    if (hz < 144) return 3;
    if (hz < 165) return 4;
    if (hz < 240) return 5;
    if (hz < 360) return 6;
    return 7;
}

// Both slash kinds count as separators on any platform. The result points into p, and it is an
// empty string when p ends in a separator.
const char *last_component(const char *p) {
    const char *s = p;
    for (const char *c = p; *c; ++c)
        if (*c == '/' || *c == '\\') s = c + 1;
    return s;
}

// "Configuration directory": the config path up to its last separator, or the
// working directory for a bare file name.
void set_config_dir(LauncherModel *m, const char *config_path) {
    m->game_dir[0] = '\0';
    if (!config_path || !*config_path) return;
    const char *base = last_component(config_path);
    // The length includes the separator itself, so "cfg/game.ini" gives 4 and the directory
    // "cfg/". Zero means a bare file name.
    size_t n = (size_t)(base - config_path);
    if (n > 0) {
        if (n <= 511) {
            memcpy(m->game_dir, config_path, n);
            m->game_dir[n] = '\0';
        }
        // A directory too long for the buffer leaves game_dir empty. It does not fall through to
        // the working directory, which would name the wrong place.
        return;
    }
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return;
    size_t len = strlen(cwd);
    // The extra one is for the slash added below, so that both ways of filling game_dir end in a
    // separator.
    if (len + 1 > 511) return;  // left empty when it does not fit
    memcpy(m->game_dir, cwd, len);
    m->game_dir[len] = '/';
    m->game_dir[len + 1] = '\0';
}

struct ProfileName {
    const char *name;
    const SystemProfile *profile;
};
// Names are matched whole and without regard to case, so the order of rows does not matter and
// "NINTENDO" cannot catch "NINTENDO 64". Several names may share one profile. A console missing
// here is not an error: choose_profile then decides from the feature flags.
const ProfileName kProfileNames[] = {
    {"PHILIPS CD-I", &kSystemProfileCdi},
    {"PLAYSTATION VITA", &kSystemProfileVita},
    {"PSP", &kSystemProfilePsp},
    {"PLAYSTATION 2", &kSystemProfilePs2},
    {"PLAYSTATION", &kSystemProfilePsx},
    {"SUPER NINTENDO", &kSystemProfileSnes},
    {"NINTENDO 64", &kSystemProfileN64},
    {"SEGA GENESIS", &kSystemProfileGenesis},
    {"GENESIS", &kSystemProfileGenesis},
    {"SEGA 32X", &kSystemProfileGenesis},
    {"GAME BOY ADVANCE", &kSystemProfileGba},
    {"NINTENDO ENTERTAINMENT SYSTEM", &kSystemProfileNes},
    {"NINTENDO", &kSystemProfileNes},
    {"FAMICOM", &kSystemProfileNes},
    {"FAMICOM DISK SYSTEM", &kSystemProfileNes},
    {"GAME BOY COLOR", &kSystemProfileGbc},
    {"GAME BOY", &kSystemProfileGb},
    {"NINTENDO DS", &kSystemProfileNds},
    {"NINTENDO 3DS", &kSystemProfile3ds},
    {"3DO", &kSystemProfile3do},
    {"MASTER SYSTEM", &kSystemProfile_smsgg},
    {"VIRTUAL BOY", &kSystemProfile_vb},
};

// The console name decides when the table knows it; an absent or unknown name falls back to the
// launch flags. The result is never null, which launcher_model_init needs because it reads the
// profile's max_players straight away. The name is read from the model, so copy_description has to
// run first.
const SystemProfile *choose_profile(const LauncherModel *m, const TarvexLauncherCConfig *c) {
    if (m->console_name && *m->console_name)
        for (const ProfileName &p : kProfileNames)
            if (lps_streq_ci(m->console_name, p.name)) return p.profile;
    bool psx_like = c->has_pad_modes || c->has_window_size || c->has_renderer_choice || c->has_system_file ||
                    c->has_supersampling;
    return psx_like ? &kSystemProfilePsx : &kSystemProfileSnes;
}

bool in_list(const int32_t *values, int count, int32_t v) {
    for (int i = 0; i < count; ++i)
        if (values[i] == v) return true;
    return false;
}

// --- The launch description into the model ---
//
// Most fields land unchanged in the model field of the same name, or as a
// yes/no flag: the tables below describe those once. The named steps after
// them take the rest (defaults for absent texts, lists with their counts,
// clamps, fields that depend on each other).

enum LaunchFieldKind : uint8_t { kLaunchCopy, kLaunchFlag };

// One row of the copy tables. copy_fields works on raw bytes at these offsets, so the type checks
// happen when a row is built, in launch_copy and launch_flag.
struct LaunchField {
    size_t from;  // offset in the launch description
    size_t to;    // offset in the model
    size_t size;
    LaunchFieldKind kind;
};

// Both types are compared at compile time because the copy itself is a memcpy of sizeof(From)
// bytes. A model field of another type would otherwise be filled with misread bytes or overrun.
template <class From, class To>
consteval LaunchField launch_copy(size_t from, size_t to) {
    static_assert(std::is_same_v<From, To>, "a copied field keeps its type");
    return {from, to, sizeof(From), kLaunchCopy};
}

// The size recorded here is that of the int32 source. copy_fields does not use it for flags, since
// the bool at the destination is narrower.
template <class From, class To>
consteval LaunchField launch_flag(size_t from, size_t to) {
    static_assert(std::is_same_v<From, int32_t> && std::is_same_v<To, bool>, "a flag is an int32 read as a bool");
    return {from, to, sizeof(From), kLaunchFlag};
}

// Standard layout is what makes offsetof dependable here, and trivial copyability is what permits
// writing the fields with memcpy and clearing the whole model with memset.
static_assert(std::is_standard_layout_v<LauncherModel> && std::is_trivially_copyable_v<LauncherModel>,
              "the model is filled by offset");

// Builds one row from the field names, taking types and offsets from the declarations, so a
// renamed or retyped field is caught by the compiler. The model field comes first and the launch
// description's field second, which matters where the two names differ.
#define LAUNCH_AS(kind, model_field, config_field)                                                         \
    launch_##kind<decltype(TarvexLauncherCConfig::config_field), decltype(LauncherModel::model_field)>( \
        offsetof(TarvexLauncherCConfig, config_field), offsetof(LauncherModel, model_field))
#define LAUNCH_COPY(f) LAUNCH_AS(copy, f, f)
#define LAUNCH_FLAG(f) LAUNCH_AS(flag, f, f)

// Rows run in table order but do not depend on each other. Pointers are copied as pointers, so the
// texts, tables and callbacks they refer to stay the caller's and must remain valid while the
// model is used.
constexpr LaunchField kLaunchFields[] = {
    // Game identity.
    LAUNCH_COPY(console_name), LAUNCH_COPY(rom_cfg_name), LAUNCH_FLAG(kept_flag), LAUNCH_FLAG(has_msu1),
    LAUNCH_COPY(msu1_note), LAUNCH_COPY(msu1_patch_path), LAUNCH_COPY(battery_save_path),
    LAUNCH_COPY(battery_save_path_fn), LAUNCH_COPY(battery_save_user), LAUNCH_FLAG(has_solar_sensor),
    LAUNCH_FLAG(game_running), LAUNCH_FLAG(mouse_key_binds), LAUNCH_AS(flag, has_launcher_hotkey, has_hotkeys),
    LAUNCH_FLAG(has_chat_moderation), LAUNCH_FLAG(has_integer_scale), LAUNCH_FLAG(has_hd_textures),
    // Save data and password.
    LAUNCH_COPY(password_text_path), LAUNCH_COPY(password_name), LAUNCH_COPY(password_record_path),
    LAUNCH_COPY(password_caption), LAUNCH_COPY(save_data), LAUNCH_FLAG(has_zapper),
    // Disc, card and BIOS services.
    LAUNCH_COPY(disc_verify_fn), LAUNCH_AS(copy, sbi_attach_fn, companion_fn), LAUNCH_COPY(card_service),
    LAUNCH_COPY(card_inspect_fn), LAUNCH_AS(copy, bios_check_fn, bios_verify_simple_fn), LAUNCH_COPY(bios_verify_fn),
    LAUNCH_COPY(bios_verify_user), LAUNCH_FLAG(keeps_setup_paths), LAUNCH_COPY(setup_paths_fn),
    LAUNCH_COPY(setup_disc_paths_fn), LAUNCH_COPY(setup_paths_user),
    // The FMV hooks and their texts; the rest of the preparation group is in
    // kPrepFlowFields.
    LAUNCH_FLAG(bios_flow_enabled), LAUNCH_COPY(fmv_optimize_hook), LAUNCH_COPY(fmv_optimize_status),
    LAUNCH_COPY(fmv_optimize_done), LAUNCH_COPY(fmv_timing_hook), LAUNCH_COPY(fmv_timing_status),
    LAUNCH_COPY(fmv_timing_done),
    // Artwork and paks.
    LAUNCH_COPY(boxart_image), LAUNCH_COPY(cover_url_template), LAUNCH_COPY(pak_describe_fn),
    // Option lists and flags.
    LAUNCH_FLAG(has_controller_paks), LAUNCH_COPY(renderer_note), LAUNCH_COPY(internal_res_note),
    LAUNCH_FLAG(has_render_pipeline), LAUNCH_FLAG(has_smooth_motion), LAUNCH_FLAG(has_frame_interpolation),
    LAUNCH_AS(flag, no_bindings, has_ps2_bindings), LAUNCH_FLAG(has_kb_mouse), LAUNCH_FLAG(has_ps1_mouse),
    LAUNCH_FLAG(has_guncon),
    LAUNCH_FLAG(has_negcon), LAUNCH_FLAG(has_motion), LAUNCH_FLAG(has_scaling_filter),
    LAUNCH_FLAG(has_automatic_quality), LAUNCH_FLAG(has_frame_blending), LAUNCH_FLAG(has_run_ahead),
    LAUNCH_FLAG(has_record_replay), LAUNCH_COPY(record_replay_tooltip), LAUNCH_FLAG(has_shader),
    LAUNCH_FLAG(has_fmv_filter), LAUNCH_COPY(netplay_data), LAUNCH_COPY(on_netplay_mode),
    // Launch status and ROM patching.
    LAUNCH_FLAG(has_rom_patch), LAUNCH_COPY(rom_patch_note), LAUNCH_COPY(patch_cache_dir),
    LAUNCH_COPY(expected_patched_sha1),
    // Display and assist data.
    LAUNCH_FLAG(aspect_experimental), LAUNCH_COPY(aspect_row_label), LAUNCH_COPY(aspect_tooltip),
    LAUNCH_FLAG(has_aspect_option), LAUNCH_FLAG(has_affine_smoothing), LAUNCH_FLAG(has_virtual_stylus),
    LAUNCH_FLAG(zapper_from_game), LAUNCH_FLAG(has_assist_tools), LAUNCH_COPY(assist_description),
    LAUNCH_COPY(assist_keys_table), LAUNCH_FLAG(assist_pad_only), LAUNCH_COPY(credits_text),
    // Players and identity checks.
    LAUNCH_COPY(fixed_controller), LAUNCH_COPY(save_panel_value), LAUNCH_COPY(expected_crc32),
    LAUNCH_COPY(expected_sha256), LAUNCH_COPY(expected_sha1), LAUNCH_COPY(rom_hint), LAUNCH_COPY(describe_fn),
    LAUNCH_COPY(describe_user),
    // Display option flags, patterns, profile.
    LAUNCH_FLAG(has_pad_modes), LAUNCH_FLAG(pad_mode_per_player), LAUNCH_FLAG(players_hidden),
    LAUNCH_COPY(aspect_mask), LAUNCH_FLAG(has_window_size), LAUNCH_FLAG(has_renderer_choice),
    LAUNCH_FLAG(has_supersampling), LAUNCH_FLAG(has_internal_resolution), LAUNCH_FLAG(has_antialiasing),
    LAUNCH_FLAG(has_texture_filter), LAUNCH_FLAG(has_screen_kind), LAUNCH_FLAG(has_settings_page),
    LAUNCH_FLAG(has_scaling_vsync_rows), LAUNCH_FLAG(has_present_target_rows), LAUNCH_FLAG(widescreen_lock_gate),
    LAUNCH_COPY(file_filter_label), LAUNCH_FLAG(has_interp_fps), LAUNCH_FLAG(has_rewind), LAUNCH_FLAG(has_vsync),
    LAUNCH_FLAG(vsync_four_state), LAUNCH_FLAG(has_system_file), LAUNCH_COPY(system_file_name),
    LAUNCH_COPY(bios_filter_label), LAUNCH_FLAG(has_deadzone_step), LAUNCH_FLAG(has_identity_panel),
    LAUNCH_COPY(identity_text), LAUNCH_COPY(window_scale_fn),
    // The chosen game file.
    LAUNCH_COPY(artwork_root), LAUNCH_FLAG(has_quick_memcard),
};

// The preparation group, taken only when the game uses that flow.
constexpr LaunchField kPrepFlowFields[] = {
    LAUNCH_COPY(prepare_disc_fn), LAUNCH_COPY(generate_label), LAUNCH_COPY(disc_step_text),
    LAUNCH_FLAG(setup_generate_option), LAUNCH_COPY(setup_text), LAUNCH_COPY(prep_status_preparing),
    LAUNCH_COPY(prep_status_ready), LAUNCH_COPY(prepare_disc_progress_fn), LAUNCH_COPY(rebuild_fn),
    LAUNCH_FLAG(build_after_prepare), LAUNCH_FLAG(restart_after_build), LAUNCH_COPY(build_status),
    LAUNCH_COPY(build_done_status), LAUNCH_FLAG(build_step_required), LAUNCH_FLAG(has_tools_step),
    LAUNCH_COPY(tools_present_fn), LAUNCH_COPY(ensure_toolchain_fn), LAUNCH_COPY(verified_file_fn),
    LAUNCH_COPY(bios_prepare_fn), LAUNCH_COPY(bios_job_title), LAUNCH_COPY(bios_step_text),
    LAUNCH_COPY(bios_prepare_label), LAUNCH_COPY(bios_job_status), LAUNCH_COPY(bios_job_done),
};

#undef LAUNCH_FLAG
#undef LAUNCH_COPY
#undef LAUNCH_AS

// Only the offset is needed for the two lists below. They copy nothing and exist so that
// launch_fields_complete can account for these fields.
#define LAUNCH_AT(f) offsetof(TarvexLauncherCConfig, f)

// Fields the named steps below read.
constexpr size_t kLaunchFieldsByStep[] = {
    LAUNCH_AT(title), LAUNCH_AT(region), LAUNCH_AT(media_noun), LAUNCH_AT(config_path), LAUNCH_AT(pak_port_count),
    LAUNCH_AT(audio_devices), LAUNCH_AT(audio_device_count), LAUNCH_AT(renderer_labels), LAUNCH_AT(renderer_ids),
    LAUNCH_AT(renderer_count), LAUNCH_AT(internal_res_values), LAUNCH_AT(internal_res_count),
    LAUNCH_AT(internal_res_labels), LAUNCH_AT(aspect_labels), LAUNCH_AT(aspect_count),
    LAUNCH_AT(display_layout_labels), LAUNCH_AT(display_layout_count), LAUNCH_AT(texture_filter_values),
    LAUNCH_AT(texture_filter_count), LAUNCH_AT(texture_filter_labels), LAUNCH_AT(file_patterns),
    LAUNCH_AT(file_pattern_count), LAUNCH_AT(bios_patterns), LAUNCH_AT(bios_pattern_count),
    LAUNCH_AT(language_names), LAUNCH_AT(language_count), LAUNCH_AT(rom_dumps), LAUNCH_AT(rom_dump_count),
    LAUNCH_AT(netplay_enabled), LAUNCH_AT(netplay), LAUNCH_AT(netplay_count), LAUNCH_AT(assist_key_count),
    LAUNCH_AT(assist_pad_only_mask), LAUNCH_AT(assist_select_preset), LAUNCH_AT(fast_forward_min),
    LAUNCH_AT(fast_forward_max), LAUNCH_AT(fast_forward_mode), LAUNCH_AT(max_players), LAUNCH_AT(port_mask),
    LAUNCH_AT(has_expected_crc32), LAUNCH_AT(expected_sha256_count), LAUNCH_AT(expected_sha1_count),
    LAUNCH_AT(read_fn), LAUNCH_AT(release_fn), LAUNCH_AT(read_user), LAUNCH_AT(default_pad_mode),
    LAUNCH_AT(display_refresh_hz), LAUNCH_AT(discs), LAUNCH_AT(disc_count),
};

// Fields the model does not copy: the later initialisation steps read some,
// the launcher's window or the game's own side the others, and the reserved
// ones nobody.
constexpr size_t kLaunchFieldsNotCopied[] = {
    LAUNCH_AT(platform_id), LAUNCH_AT(settings_path), LAUNCH_AT(reserved_34), LAUNCH_AT(open_lobby),
    LAUNCH_AT(lobby_name), LAUNCH_AT(setup_at_start), LAUNCH_AT(mod_provider), LAUNCH_AT(reserved_104),
    LAUNCH_AT(bios_notice_fn), LAUNCH_AT(default_settings), LAUNCH_AT(assist_default_keys),
    LAUNCH_AT(assist_default_pads), LAUNCH_AT(window_icon), LAUNCH_AT(file_lock),
};

#undef LAUNCH_AT

// Stands in for any field when counting an aggregate's fields.
struct AnyField {
    // Declared without a body because it is used only in unevaluated expressions, where the
    // compiler asks whether an initialiser would fit and never runs the conversion.
    template <class T>
    constexpr operator T() const noexcept;
};

// Tells whether T can be brace-initialised with as many values as there are indices. The comma
// expression drops each index and leaves one AnyField in its place.
template <class T, size_t... I>
constexpr bool takes_fields(std::index_sequence<I...>) {
    // Too many initialisers make the expression ill-formed, and inside requires that yields false
    // instead of stopping the build.
    return requires { T{(void(I), AnyField{})...}; };
}

// The largest count in [lo, hi) that T's braces take, found by halving.
template <class T, size_t lo = 0, size_t hi = 512>
constexpr size_t aggregate_field_count() {
    // Halving works because an aggregate that takes n values also takes fewer. The lower bound is
    // known to fit and the upper one is treated as too many. With five fields and the range 0 to
    // 8, 4 fits, 6 does not and 5 does, leaving 5. The default range can report at most 511, so a
    // larger record needs a higher hi.
    if constexpr (hi - lo <= 1) {
        return lo;
    } else {
        constexpr size_t mid = (lo + hi) / 2;
        if constexpr (takes_fields<T>(std::make_index_sequence<mid>{}))
            return aggregate_field_count<T, mid, hi>();
        else
            return aggregate_field_count<T, lo, mid>();
    }
}

// Every field of the launch description is named exactly once above, so a
// field added to the record fails here until it is described.
consteval bool launch_fields_complete() {
    // The array is sized from the four tables together, so it has exactly one slot for each row
    // and the fills below cannot leave a gap.
    std::array<size_t, std::size(kLaunchFields) + std::size(kPrepFlowFields) + std::size(kLaunchFieldsByStep) +
                           std::size(kLaunchFieldsNotCopied)>
        at{};
    size_t n = 0;
    for (const LaunchField &f : kLaunchFields) at[n++] = f.from;
    for (const LaunchField &f : kPrepFlowFields) at[n++] = f.from;
    for (size_t off : kLaunchFieldsByStep) at[n++] = off;
    for (size_t off : kLaunchFieldsNotCopied) at[n++] = off;
    // Sorting brings equal offsets next to each other, which is all adjacent_find can detect.
    std::sort(at.begin(), at.end());
    // Both tests are needed. The count alone would accept one field listed twice while another is
    // left out, and the duplicate test alone would accept a missing field.
    return std::adjacent_find(at.begin(), at.end()) == at.end() &&
           at.size() == aggregate_field_count<TarvexLauncherCConfig>();
}
static_assert(launch_fields_complete(), "each field of the launch description is copied, read by a step or listed "
                                        "as not copied, once");

// Copies the listed rows by offset. Going through memcpy avoids reading or writing a field through
// a pointer of the wrong type.
void copy_fields(LauncherModel *m, const TarvexLauncherCConfig *c, std::span<const LaunchField> fields) {
    const auto *from = reinterpret_cast<const unsigned char *>(c);
    auto *to = reinterpret_cast<unsigned char *>(m);
    for (const LaunchField &f : fields) {
        if (f.kind == kLaunchFlag) {
            int32_t v;
            memcpy(&v, from + f.from, sizeof v);
            // The int32 is reduced to a real bool before it is stored, so 2 or -1 becomes true.
            // Copying its four bytes as they are would spill past a one-byte flag and could leave
            // a value that is no valid bool.
            const bool yes = v != 0;
            memcpy(to + f.to, &yes, sizeof yes);
        } else {
            memcpy(to + f.to, from + f.from, f.size);
        }
    }
}

// Absent texts get their defaults; a save-data service is there when either
// of its paths is.
void take_identity(LauncherModel *m, const TarvexLauncherCConfig *c) {
    // An empty title counts as absent, whereas the region may stay empty: only a null one is
    // replaced. After this step none of the three texts is null.
    m->title = (c->title && *c->title) ? c->title : "Unknown Game";
    m->region = c->region ? c->region : "";
    m->media_noun = (c->media_noun && *c->media_noun) ? c->media_noun : "ROM";
    m->has_battery_save = c->battery_save_path || c->battery_save_path_fn;
    set_config_dir(m, c->config_path);
    m->pak_port_count = clamp_to(c->pak_port_count, 0, 4);
}

void take_option_lists(LauncherModel *m, const TarvexLauncherCConfig *c) {
    take_list(&m->audio_devices, &m->audio_device_count, c->audio_devices, c->audio_device_count);
    // Renderers come as labels, ids or both, parallel lists of one count.
    m->renderer_count = (c->renderer_count > 0 && (c->renderer_labels || c->renderer_ids)) ? c->renderer_count : 0;
    // With a positive count, one of the two lists may still be null, because either alone is
    // enough. Code that reads them has to test the pointer, as normalise_display does.
    m->renderer_labels = m->renderer_count ? c->renderer_labels : nullptr;
    m->renderer_ids = m->renderer_count ? c->renderer_ids : nullptr;
    take_list(&m->internal_res_values, &m->internal_res_count, c->internal_res_values, c->internal_res_count);
    // Labels run parallel to the values and are dropped with them. They may be null even when
    // values are present.
    m->internal_res_labels = m->internal_res_count > 0 ? c->internal_res_labels : nullptr;
    take_list(&m->aspect_labels, &m->aspect_count, c->aspect_labels, c->aspect_count);
    take_list(&m->display_layout_labels, &m->display_layout_count, c->display_layout_labels, c->display_layout_count);
    take_list(&m->texture_filter_values, &m->texture_filter_count, c->texture_filter_values, c->texture_filter_count);
    m->texture_filter_labels = m->texture_filter_count > 0 ? c->texture_filter_labels : nullptr;
    take_list(&m->file_patterns, &m->file_pattern_count, c->file_patterns, c->file_pattern_count);
    take_list(&m->bios_patterns, &m->bios_pattern_count, c->bios_patterns, c->bios_pattern_count);
    take_list(&m->language_names, &m->language_count, c->language_names, c->language_count);
    take_list(&m->rom_dumps, &m->rom_dump_count, c->rom_dumps, c->rom_dump_count);
}

void take_netplay(LauncherModel *m, const TarvexLauncherCConfig *c) {
    // Netplay needs both the switch and the callback table. From here on, has_netplay is true
    // exactly when m->netplay is non-null.
    m->has_netplay = c->netplay_enabled && c->netplay;
    m->netplay = m->has_netplay ? c->netplay : nullptr;
    m->netplay_count = m->has_netplay ? clamp_to(c->netplay_count, 0, 16) : 0;
    m->mod_provider = nullptr;  // the game's provider serves only the netplay hand-off
}

void take_assist(LauncherModel *m, const TarvexLauncherCConfig *c) {
    // The bound of 16 also limits the loop in normalise_settings that fills the assist defaults,
    // so the two must change together.
    m->assist_key_count = clamp_to(c->assist_key_count, 0, 16);
    m->assist_pad_only_mask = (uint32_t)c->assist_pad_only_mask;
    // The description counts presets from 1 and the model from 0, with -1 for none. With five
    // keys, preset 3 becomes index 2, while 0 and 6 both become -1. The clamped key count above is
    // used, so the index stays within it.
    m->assist_select_index = (c->assist_select_preset >= 1 && c->assist_select_preset <= m->assist_key_count)
                                 ? c->assist_select_preset - 1
                                 : -1;
    m->fast_forward_min = c->fast_forward_min <= 0 ? 2 : c->fast_forward_min;
    // The upper limit is raised to the lower one when it falls short, so a minimum of 4 with a
    // maximum of 3 becomes 4 to 4. The clamp in normalise_settings depends on this order.
    m->fast_forward_max = c->fast_forward_max < m->fast_forward_min ? m->fast_forward_min : c->fast_forward_max;
    m->fast_forward_mode = (c->fast_forward_mode >= 1 && c->fast_forward_mode <= 1000) ? c->fast_forward_mode : 1;
}

// Players, the expected identity and the file reader; a reader counts only
// with both of its calls.
void take_players_and_identity(LauncherModel *m, const TarvexLauncherCConfig *c) {
    // Zero means the game did not say and gives 2. A negative count gives 1 and 12 gives 8.
    // launcher_model_init narrows the result again to what the profile allows.
    m->max_players = c->max_players == 0 ? 2 : clamp_to(c->max_players, 1, 8);
    m->port_mask = c->port_mask;
    m->default_pad_mode = clamp_to(c->default_pad_mode, 0, 2);
    m->interp_choice_count = refresh_class(c->display_refresh_hz);
    m->has_expected_crc32 = c->has_expected_crc32 != 0;
    // A digest count without its list is dropped, so a positive count implies that there is a list
    // to read.
    m->expected_sha256_count = c->expected_sha256 ? c->expected_sha256_count : 0;
    m->expected_sha1_count = c->expected_sha1 ? c->expected_sha1_count : 0;
    // With either call absent all three fields keep the null left by the initial memset, so
    // testing read_fn is enough to know that release_fn exists as well.
    if (c->read_fn && c->release_fn) {
        m->read_fn = c->read_fn;
        m->release_fn = c->release_fn;
        m->read_user = c->read_user;
    }
}

// Disc rows: the leading rows with a default path, at most 8.
void take_discs(LauncherModel *m, const TarvexLauncherCConfig *c) {
    // Counting stops at the first row without a path, so rows behind a gap are ignored: paths in
    // rows 0, 1 and 3 give two discs. The row array is used in place, not copied.
    int discs = 0;
    if (c->discs)
        while (discs < c->disc_count && discs < 8 && c->discs[discs].path && c->discs[discs].path[0]) discs++;
    m->discs = discs > 0 ? c->discs : nullptr;
    m->disc_count = discs;
}

void copy_description(LauncherModel *m, const TarvexLauncherCConfig *c) {
    // The table copy comes first because the steps below replace or depend on what it stored, and
    // because the next line reads bios_flow_enabled from the model.
    copy_fields(m, c, kLaunchFields);
    // Without that flow the group keeps the zeroes from the memset, even if the game filled those
    // fields in.
    if (m->bios_flow_enabled) copy_fields(m, c, kPrepFlowFields);
    take_identity(m, c);
    take_option_lists(m, c);
    take_netplay(m, c);
    take_assist(m, c);
    take_players_and_identity(m, c);
    take_discs(m, c);
}

// --- steps 5 to 11: the settings block made consistent ---
void normalise_settings(LauncherModel *m, const TarvexLauncherCConfig *c) {
    // Everything here edits the model's own copy of the settings; the caller's block is left
    // alone. The description must already be in the model, since its flags and limits decide what
    // is kept.
    TarvexLauncherCSettings &s = m->settings;
    // Rewind depth and interval stay as given, off the rows' choices too: the
    // rows show the nearest choice, and a value the user does not touch goes
    // back to the game as it came.

    if (m->has_rom_patch) {
        // Patching cannot be on without a patch file. When the game does not support patching at
        // all, the branch below also clears the path, so a leftover from stored settings is not
        // carried on.
        if (!s.rom_patch_path[0]) s.rom_patch_enabled = 0;
    } else {
        s.rom_patch_enabled = 0;
        s.rom_patch_path[0] = '\0';
    }
    // These three are emptied on every start, whatever the stored settings held, so values from an
    // earlier session are not taken for the current file.
    s.rom_patch_base_path[0] = '\0';
    s.rom_patch_base_digest[0] = '\0';
    s.rom_patch_crc[0] = '\0';

    s.fast_forward_toggle = s.fast_forward_toggle ? 1 : 0;
    // Anything below 1 counts as not set. With limits of 2 and 8, a stored 0 becomes 2 and a
    // stored 12 becomes 8.
    if (s.fast_forward_speed < 1) s.fast_forward_speed = m->fast_forward_min;
    s.fast_forward_speed = clamp_to(s.fast_forward_speed, m->fast_forward_min, m->fast_forward_max);

    // Both default tables are needed for either to be used. A stored 0 means the entry has no
    // binding yet and takes the default, while other stored values stay.
    if (c->assist_default_keys && c->assist_default_pads) {
        for (int i = 0; i < m->assist_key_count; ++i) {
            m->assist_default_keys[i] = c->assist_default_keys[i];
            m->assist_default_pads[i] = c->assist_default_pads[i];
            if (s.assist_keys[i] == 0) s.assist_keys[i] = c->assist_default_keys[i];
            if (s.assist_pads[i] == 0) s.assist_pads[i] = c->assist_default_pads[i];
        }
    } else {
        // Without tables from the game, the bindings that arrived in the settings serve as the
        // defaults.
        memcpy(m->assist_default_keys, s.assist_keys, sizeof m->assist_default_keys);
        memcpy(m->assist_default_pads, s.assist_pads, sizeof m->assist_default_pads);
    }

    if (m->has_scaling_filter) {
        s.linear_filter = s.linear_filter ? 1 : 0;
        // The two filters exclude each other and the linear one wins: if both are stored as on,
        // sharp_fractional is turned off.
        s.sharp_fractional = s.linear_filter ? 0 : (s.sharp_fractional ? 1 : 0);
    }
    if (m->has_frame_blending) s.frame_blending = s.frame_blending ? 1 : 0;
    if (m->has_run_ahead) s.run_ahead = clamp_to(s.run_ahead, 0, 4);
    s.record_replay = (m->has_negcon && !m->game_running && s.record_replay > 0) ? 1 : 0;

    // Netplay identity.
    memset(s.netplay_seat, 0, sizeof s.netplay_seat);
    // A name in the settings takes priority. The callback is asked only when there is none, and it
    // may be missing or return null, in which case the name stays empty.
    if (!s.netplay_name[0] && m->netplay && m->netplay->stored_player_name) {
        const char *n = m->netplay->stored_player_name(m->netplay->user_data);
        if (n) copy_str(s.netplay_name, 64, n);
    }
    // Copied after the lookup above so that the edit box starts with the settled name, wherever it
    // came from.
    copy_str(m->name_edit, sizeof m->name_edit, s.netplay_name);
    m->netplay_text[0] = '\0';
    if (m->netplay && m->netplay->lobby_url) {
        const char *t = m->netplay->lobby_url(m->netplay->user_data);
        if (t) copy_str(m->netplay_text, sizeof m->netplay_text, t);
    }
    // The name "Ann" gives "Ann's Lobby". Without a player name the field keeps its empty text
    // instead of becoming "'s Lobby".
    if (s.netplay_name[0]) snprintf(m->host_lobby_name, sizeof m->host_lobby_name, "%s's Lobby", s.netplay_name);

    copy_str(m->port_text, sizeof m->port_text, "7777");
    copy_str(m->network_status, sizeof m->network_status, "Detecting...");
    copy_str(m->host_text, sizeof m->host_text, "127.0.0.1");
    copy_str(m->join_port_text, sizeof m->join_port_text, "7777");
    // Starting values. launcher_model_init may later replace room_size and lobby_flag with what
    // the netplay callbacks report.
    m->room_size = 6;
    m->lobby_counter = 10;
    m->lobby_flag = 1;
    m->selected_lobby = -1;
    if (c->default_settings) {
        // A full copy, so the caller's block is not needed afterwards. The flag is what tells real
        // defaults from a block of zeroes.
        memcpy(&m->default_settings, c->default_settings, sizeof m->default_settings);
        m->has_default_settings = true;
    }
    // A stored lock has no effect in a game without the gate, because it is forced to 0 here.
    s.widescreen_locked = m->widescreen_lock_gate ? (s.widescreen_locked ? 1 : 0) : 0;
    // Only a negative value turns a card off. Zero counts as on, so a zeroed settings block starts
    // with both cards enabled.
    for (int i = 0; i < 2; ++i) s.memcard_enabled[i] = s.memcard_enabled[i] < 0 ? 0 : 1;
}

// --- step 14 ---
void normalise_pad_types(LauncherModel *m) {
    // Needs the profile, so it runs after choose_profile. Games without pad modes keep their
    // stored types unchanged.
    if (!m->has_pad_modes) return;
    TarvexLauncherCSettings &s = m->settings;
    const SystemProfile *p = m->profile;
    bool negcon = launcher_model_negcon_mode_available(m) != 0;
    for (int i = 0; i < kLmMaxPlayers; ++i) {
        int32_t &t = s.player_pad_type[i];
        if (!m->pad_mode_per_player) {
            // When players cannot choose for themselves, the game's default replaces whatever was
            // stored for every player.
            t = m->default_pad_mode;
            continue;
        }
        // Type 3 is accepted ahead of the profile's list, so it survives even where the list does
        // not name it, provided the mode is available.
        if (t == 3 && negcon) continue;
        if (p && p->pad_types && p->pad_type_count > 0) {
            bool listed = false;
            for (int k = 0; k < p->pad_type_count; ++k) listed |= p->pad_types[k].value == t;
            // The list holds type values, not indices, and its first entry is the fallback for a
            // value it does not contain.
            if (!listed) t = p->pad_types[0].value;
        } else if (s.player_source[i] == 1) {
            t = 2;
        } else if (t == 0 || t == 3) {
            // Reached without a profile list. A 3 that gets this far is unavailable, and 0 is no
            // usable choice either, so both become 1. Other stored values are kept.
            t = 1;
        }
    }
}

// --- step 16 to 18 ---
void normalise_display(LauncherModel *m) {
    TarvexLauncherCSettings &s = m->settings;
    if (m->aspect_count > 0) {
        // A list of labels takes priority over the mask. With neither, the stored index is left as
        // it is.
        s.aspect_index = clamp_to(s.aspect_index, 0, m->aspect_count - 1);
    } else if (m->aspect_mask) {
        int v = s.aspect_index < 1 ? 0 : (s.aspect_index > 2 ? 2 : s.aspect_index);
        // Bit v of the mask permits choice v, and 0 is allowed without a test. A refused 2 falls
        // back to 1 if bit 1 is set, otherwise to 0; a refused 1 goes to 0. With mask 2 a stored 2
        // becomes 1, and with mask 4 a stored 1 becomes 0.
        if (v != 0 && !(m->aspect_mask & (1 << v))) v = (v != 1 && (m->aspect_mask & 2)) ? 1 : 0;
        s.aspect_index = v;
    }
    s.display_layout = m->display_layout_count > 0 ? clamp_to(s.display_layout, 0, m->display_layout_count - 1) : 0;
    if (m->has_window_size) {
        int w = s.window_width;
        // Only these four widths are offered, and any other value returns to the smallest.
        if (w != 960 && w != 1280 && w != 1600 && w != 1920) s.window_width = 960;
    }
    if (m->has_supersampling) {
        if (s.supersampling == 0) s.supersampling = 1;
        s.supersampling = clamp_to(s.supersampling, 1, 4);
        if (m->internal_res_count > 0 && !in_list(m->internal_res_values, m->internal_res_count, s.internal_resolution))
            s.internal_resolution = m->internal_res_values[0];
    }
    if (m->has_screen_kind) {
        // The profile's own list of names sets the number of kinds; without one there are four, so
        // the valid indices are 0 to 3.
        int n = (m->profile && m->profile->screen_kind_names && m->profile->screen_kind_count > 0)
                    ? m->profile->screen_kind_count
                    : 4;
        s.screen_kind = clamp_to(s.screen_kind, 0, n - 1);
    }
    if (m->has_texture_filter) {
        if (m->texture_filter_count > 0) {
            // The setting stores one of the listed values, not a position in the list, so a clamp
            // would not do. A value the game no longer offers is replaced by the first one.
            if (!in_list(m->texture_filter_values, m->texture_filter_count, s.texture_filter))
                s.texture_filter = m->texture_filter_values[0];
        } else {
            s.texture_filter = s.texture_filter ? 1 : 0;
        }
    }
    if (m->has_fmv_filter && (s.fmv_filter < 1 || s.fmv_filter > 4)) s.fmv_filter = 4;

    if (m->has_renderer_choice) {
        // With ids the stored id decides and the stored index is ignored, so a choice survives a
        // change in the order or number of renderers. An id that is not found selects entry 0.
        if (m->renderer_ids) {
            int found = 0;
            for (int i = 0; i < m->renderer_count; ++i)
                if (m->renderer_ids[i] && strcmp(m->renderer_ids[i], s.renderer_id) == 0) {
                    found = i;
                    break;
                }
            s.renderer_index = found;
            // The id is written back so that index and id name the same renderer, also after the
            // fallback to entry 0.
            copy_str(s.renderer_id, sizeof s.renderer_id, m->renderer_ids[found] ? m->renderer_ids[found] : "");
        } else if (m->renderer_labels) {
            // Labels alone give no stable identity, so an index within range is trusted as it is.
            // Otherwise the first label containing "OpenGL" is chosen, or entry 0 if there is
            // none.
            if (s.renderer_index < 0 || s.renderer_index >= m->renderer_count) {
                int gl = 0;
                for (int i = 0; i < m->renderer_count; ++i)
                    if (m->renderer_labels[i] && strstr(m->renderer_labels[i], "OpenGL")) {
                        gl = i;
                        break;
                    }
                s.renderer_index = gl;
            }
        } else {
            // With neither list the choice is a plain pair, 0 or 1.
            s.renderer_index = s.renderer_index ? 1 : 0;
        }
    }

    if (m->has_interp_fps) {
        bool ok = s.presentation_fps == 0;
        // Only the entries the display can use are accepted. On a 144 Hz display four are offered,
        // so a stored 165 falls back to 0.
        for (int i = 0; i < m->interp_choice_count && i < 7; ++i) ok |= s.presentation_fps == kInterpFps[i];
        if (!ok) s.presentation_fps = 0;
    }
    if (m->has_vsync) {
        int hi = m->vsync_four_state ? 4 : 3;
        // Modes count from 1, so a zeroed block also lands on mode 1. Mode 4 is kept only where
        // the game has four states.
        if (s.vsync_mode < 1 || s.vsync_mode > hi) s.vsync_mode = 1;
    }
    if (m->language_count > 0) s.language_index = clamp_to(s.language_index, 0, m->language_count - 1);
    // The integer division rounds towards zero to a step of 5 before the clamp: 13 becomes 10, 57
    // becomes 55 and then 50, and negative values end at 0.
    if (m->has_deadzone_step)
        for (int i = 0; i < 2; ++i) s.player_deadzone[i] = clamp_to(s.player_deadzone[i] / 5 * 5, 0, 50);
    if (m->has_kb_mouse) {
        // A sensitivity of zero or less marks mouse settings that were never filled in, so the
        // whole group gets its defaults, including the first player's source.
        if (s.mouse_sensitivity <= 0.0f) {
            s.kb_mouse = 1;
            s.mouse_sensitivity = 0.06f;
            s.mouse_invert_x = 0;
            s.mouse_invert_y = 1;
            s.mouse_buttons[0] = 0;
            s.mouse_buttons[1] = 2;
            s.mouse_buttons[2] = -1;
            s.player_source[0] = 1;
        } else {
            // The lower bound stays above zero, so a clamped value is not mistaken for an unset
            // one at the next start.
            s.mouse_sensitivity = clamp_to(s.mouse_sensitivity, 0.01f, 0.5f);
        }
    }
    // Zero or less means unset and gives 1.0, while a small positive value such as 0.1 is raised
    // to 0.25.
    if (m->has_motion) s.gyro_sensitivity = s.gyro_sensitivity <= 0.0f ? 1.0f : clamp_to(s.gyro_sensitivity, 0.25f, 4.0f);
    if (m->profile && m->profile->has_widescreen)
        s.widescreen_cells = s.widescreen_cells == 0 ? 8 : clamp_to(s.widescreen_cells, 1, 16);
}

// --- step 19 ---
void choose_remembered_file(LauncherModel *m, const char *incoming, bool locked) {
    const char *in = incoming ? incoming : "";
    // A locked path is taken even if it cannot be read, and no remembered file may replace it.
    // Otherwise the incoming path is used only if it opens.
    if (locked || lm_path_readable(in)) {
        launcher_model_set_rom(m, in);
        return;
    }
    const char *sidecar = (m->rom_cfg_name && *m->rom_cfg_name) ? m->rom_cfg_name : "rom.cfg";
    char found[1024];
    // The game's own sidecar is tried first, then the two common names. The name comparison skips
    // a common name that is the same as the sidecar, which would only repeat the search.
    if (lm_try_cached_rom_name(sidecar, found) ||
        (!lm_same_cache_name(sidecar, "rom.cfg") && lm_try_cached_rom_name("rom.cfg", found)) ||
        (!lm_same_cache_name(sidecar, "disc.cfg") && lm_try_cached_rom_name("disc.cfg", found))) {
        launcher_model_set_rom(m, found);
        return;
    }
    // Nothing remembered could be opened, so the incoming path is set after all, even though it is
    // unreadable or empty.
    launcher_model_set_rom(m, in);
}

void reset_labels(LauncherModel *m) {
    const SystemProfile *p = m->profile;
    // The profile's button count limits how many default names are shown, and twelve are used
    // without a profile. The loop below also stops at twelve, the length of kDefaultKeyNames.
    int buttons = p ? (p->button_count < 24 ? p->button_count : 24) : 12;
    for (int pl = 0; pl < kLmMaxPlayers; ++pl)
        for (int b = 0; b < kLmBindRows; ++b) {
            copy_str(m->key_labels[pl][b], 32, "(unbound)");
            copy_str(m->key_alt_labels[pl][b], 32, "(unbound)");
            copy_str(m->pad_labels[pl][b], 32, "(unbound)");
            copy_str(m->pad_alt_labels[pl][b], 32, "(unbound)");
        }
    // Only the first player has default keys; the other players stay at "(unbound)".
    for (int b = 0; b < buttons && b < 12; ++b) copy_str(m->key_labels[0][b], 32, kDefaultKeyNames[b]);
    for (int h = 0; h < kLmHotkeys; ++h) m->hotkey_labels[h][0] = '\0';
}

}  // namespace

int lps_streq_ci(const char *a, const char *b) {
    // Null matches nothing, not even another null.
    if (!a || !b) return 0;
    for (; *a && *b; ++a, ++b) {
        unsigned char x = (unsigned char)*a, y = (unsigned char)*b;
        // Folds ASCII letters by hand, so the result does not depend on the locale and other bytes
        // must match exactly.
        if (x >= 'A' && x <= 'Z') x = (unsigned char)(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = (unsigned char)(y - 'A' + 'a');
        if (x != y) return 0;
    }
    // At least one text has ended here, so they are equal only if both have. "PSP" and "PSP2"
    // differ at this point.
    return *a == *b;
}

int lm_same_cache_name(const char *a, const char *b) {
    if (!a || !b || !*a || !*b) return 0;
    // Directories are ignored, so "saves/ROM.CFG" and "rom.cfg" count as the same name. Empty
    // names were turned away above, so they never match.
    return lps_streq_ci(last_component(a), last_component(b));
}

// The buffer at out must hold at least 1,024 bytes. It is emptied before anything can fail, so it
// holds a valid string whatever the outcome, and the result is 1 only for a non-empty line.
int lm_read_first_line(const char *path, char *out) {
    out[0] = '\0';
    if (!path || !*path) return 0;
    FILE *f = user_file_open(path, UINT64_MAX, nullptr);  // only the first line is read
    if (!f) return 0;
    // One byte more than out needs, so that fgets can return 1,024 characters and reveal a line
    // that is too long.
    char line[1025];
    bool got = fgets(line, sizeof line, f) != nullptr;
    fclose(f);
    if (!got) return 0;
    size_t n = strlen(line);
    // A line that did not end within 1,023 characters is cut: it names no file.
    bool ended = n > 0 && line[n - 1] == '\n';
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
    // A last line without a newline is accepted up to 1,023 characters. With 1,024 characters left
    // after trimming, the line is refused; this also keeps the copy below within the 1,024 bytes
    // of out.
    if (!ended && n > 1023) return 0;
    memcpy(out, line, n + 1);
    return n > 0;
}

int lm_cache_candidate_path(const char *dir, const char *name, char *out, size_t size) {
    if (!name || !*name || !out || size == 0) return 0;
    int n;
    // A name with a separator is a path of its own and ignores dir. Without a directory the bare
    // name is used, which resolves against the working directory.
    if (strchr(name, '/') || strchr(name, '\\') || !dir || !*dir)
        n = snprintf(out, size, "%s", name);
    else
        n = snprintf(out, size, "%s/%s", dir, name);
    // snprintf returns the length it needed, so a result of size or more means the text was cut.
    // The cut text remains in out, and callers must go by the return value.
    return n >= 0 && (size_t)n < size;
}

int lm_path_readable(const char *path) {
    if (!path || !*path) return 0;
    FILE *f = user_file_open(path, UINT64_MAX, nullptr);
    if (!f) return 0;
    fclose(f);
    return 1;
}

void lm_set_exe_dir_override(const char *dir) {
    // Null removes the override, while an empty string keeps it in force with no directory. The
    // text is copied, so the caller's buffer is not kept.
    s_exe_dir_overridden = dir != nullptr;
    s_exe_dir_override = dir ? dir : "";
}

void lm_running_exe_dir(char *out, size_t size) {
    if (!out || size == 0) return;
    out[0] = '\0';
    if (s_exe_dir_overridden) {
        copy_str(out, size, s_exe_dir_override.c_str());
        return;
    }
    char link[1024];
    // readlink does not terminate its result, so one byte is held back for the zero written below.
    ssize_t n = readlink("/proc/self/exe", link, sizeof link - 1);
    if (n <= 0) return;
    link[n] = '\0';
    char *slash = strrchr(link, '/');
    if (!slash) return;
    *slash = '\0';
    copy_str(out, size, link);
}

int lm_try_cached_rom_name(const char *name, char *out) {
    out[0] = '\0';
    char exe_dir[1024];
    lm_running_exe_dir(exe_dir, sizeof exe_dir);
    // The null entry stands for the working directory, which is searched before the executable's
    // directory.
    const char *dirs[2] = {nullptr, exe_dir};
    for (const char *dir : dirs) {
        // An empty executable directory is skipped because lm_cache_candidate_path would treat it
        // as the working directory again.
        if (dir && !*dir) continue;
        char candidate[1024], line[1024];
        if (!lm_cache_candidate_path(dir, name, candidate, sizeof candidate)) continue;
        // A sidecar counts only if the file it names can be opened. A stale one does not end the
        // search, and the next directory is tried. The buffer at out must hold 1,024 bytes.
        if (lm_read_first_line(candidate, line) && lm_path_readable(line)) {
            copy_str(out, 1024, line);
            return 1;
        }
    }
    return 0;
}

void launcher_model_init(LauncherModel *model, const TarvexLauncherCSettings *settings,
                         const TarvexLauncherCConfig *config, const char *incoming_path) {
    // Clears everything first, since many steps below set a field only when there is something to
    // store and rely on zero or null otherwise. Anything the model held before is lost.
    memset(model, 0, sizeof *model);
    static const TarvexLauncherCConfig kNoConfig = {};
    const TarvexLauncherCConfig *c = config ? config : &kNoConfig;
    copy_description(model, c);
    // Must come before the lines below, which read and correct this copy. Without settings the
    // block stays zeroed and the normalising steps supply defaults.
    if (settings) memcpy(&model->settings, settings, sizeof model->settings);

    // The setting counts discs from 1 and the model from 0. With three discs, a stored 2 gives
    // index 1, 0 gives 0 and 9 gives 2. Without discs the index is -1.
    model->disc_index = model->disc_count > 0 ? clamp_to(model->settings.boot_disc - 1, 0, model->disc_count - 1) : -1;
    normalise_settings(model, c);

    // Chosen before the player limit, pad types, display settings and labels, all of which read
    // it.
    model->profile = choose_profile(model, c);
    model->max_players = clamp_to(model->max_players, 1, model->profile->max_players);
    model->host_max_players = launcher_model_netplay_room_max_players(model);
    if (model->has_netplay && model->netplay && model->netplay->set_max_players) {
        int v = model->netplay->set_max_players(model->netplay->user_data, model->host_max_players);
        // A negative reply gives no answer, so lobby_flag keeps the 1 set by normalise_settings.
        if (v >= 0) model->lobby_flag = v != 0;
    }
    normalise_pad_types(model);
    for (int port = 0; port < launcher_model_pak_ports(model); ++port) lm_inspect_tpak(model, port);
    normalise_display(model);

    // The lock is stored after the choice, which it would otherwise refuse.
    choose_remembered_file(model, incoming_path, c->file_lock != 0);
    model->disc_locked = c->file_lock != 0;
    model->has_quick_memcard = c->has_quick_memcard != 0;

    launcher_model_password_reload(model);
    lm_inspect_memcard(model, 0);
    lm_inspect_memcard(model, 1);

    // Screen state.
    model->page = kPageDashboard;
    model->result_action = kActionNone;
    model->config_player = 0;
    model->launch_pending = 0;
    model->prep_progress[0] = -1.0f;
    model->prep_progress[1] = -1.0f;
    model->setup_step = 0;
    model->start_entry_selected = -1;
    model->setup_entry = -1;
    model->relaunch_exe[0] = '\0';
    if (c->bios_notice_fn) {
        const char *notice = c->bios_notice_fn();
        if (notice) copy_str(model->bios_notice, sizeof model->bios_notice, notice);
    }
    // The table copy may have brought in BIOS callbacks even though the game uses no system file.
    // They are dropped before the status refresh below.
    if (!c->has_system_file) {
        model->has_system_file = false;
        model->bios_check_fn = nullptr;
        model->bios_verify_fn = nullptr;
        model->bios_verify_user = nullptr;
    }
    launcher_model_refresh_bios_status(model);

    // Netplay at start.
    const TarvexLauncherCNetplayCallbacks *np = model->netplay;
    if (c->open_lobby && model->has_netplay && np) {
        // Goes through the view switch instead of setting the page, so that netplay mode is turned
        // on and the game is told.
        launcher_model_set_view(model, kPageLobbyList);
        model->lobby_requested = true;
        // When the game is already in a lobby, the values that lobby reports replace the starting
        // ones set earlier.
        if (np->in_lobby && np->in_lobby(np->user_data)) {
            model->lobby_name_given = c->lobby_name && *c->lobby_name;
            if (model->lobby_name_given) copy_str(model->start_lobby_name, 96, c->lobby_name);
            if (np->rollback_enabled) model->lobby_flag = np->rollback_enabled(np->user_data) != 0;
            if (np->input_delay) {
                int size = np->input_delay(np->user_data);
                // A reply below 2 is not taken as a room size and gives 6 instead.
                model->room_size = size < 2 ? 6 : size;
            }
        }
    } else {
        model->lobby_name_given = false;
    }

    // Opens the setup when there is no game file, when the caller asks for it, when the size text
    // is "--", or when a required system file is not ready. It depends on both the file choice and
    // the BIOS refresh above.
    if (model->bios_flow_enabled)
        model->setup_wizard_open = !model->has_rom || c->setup_at_start || strcmp(model->rom_size_text, "--") == 0 ||
                                   (model->has_system_file && !model->bios_ready);

    reset_labels(model);
}

void launcher_model_set_view(LauncherModel *model, int view) {
    // Netplay mode starts with the first netplay view and ends only on the dashboard, so other
    // pages in between leave it on. The callback runs on a change of mode, not on each switch of
    // view.
    if (!model) return;
    bool netplay_view =
        view == kPageLobbyList || view == kPageLobbyRoom || view == kPageNetplayMode || view == kPageNetplaySignIn;
    if (netplay_view && model->has_netplay && !model->netplay_mode) {
        // The mode is stored before the callback runs, so a callback that reads the model already
        // sees the new state.
        model->netplay_mode = true;
        if (model->on_netplay_mode) model->on_netplay_mode(1);
    }
    if (view == kPageDashboard && model->netplay_mode) {
        model->netplay_mode = false;
        if (model->on_netplay_mode) model->on_netplay_mode(0);
    }
    // Has to run before the page is overwritten, because it compares the old page with the new
    // one. Choosing the lobby list again keeps the request.
    if (model->page == kPageLobbyList && view != kPageLobbyList) model->lobby_requested = false;
    model->page = view;
}

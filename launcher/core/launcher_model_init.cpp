// LauncherModel initialisation from the launch description and the settings
// block, the view switch and the remembered-file helpers.
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "launcher_model.h"

namespace {

const int32_t kInterpFps[7] = {0, 90, 120, 144, 165, 240, 360};
const char *const kDefaultKeyNames[12] = {"Up", "Down", "Left", "Right", "X", "Z",
                                          "S",  "A",    "D",    "C",     "Enter", "RShift"};

std::string s_exe_dir_override;
bool s_exe_dir_overridden = false;

template <typename T>
T clamp_to(T v, T lo, T hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Lists count only with a pointer and a positive count.
template <typename P>
int32_t take_list(P *dst, int32_t *count_out, P src, int64_t count) {
    if (src && count > 0) {
        *dst = src;
        *count_out = (int32_t)count;
    } else {
        *dst = nullptr;
        *count_out = 0;
    }
    return *count_out;
}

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
    size_t n = (size_t)(base - config_path);
    if (n > 0) {
        if (n <= 511) {
            memcpy(m->game_dir, config_path, n);
            m->game_dir[n] = '\0';
        }
        return;
    }
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return;
    size_t len = strlen(cwd);
    if (len + 1 > 511) return;  // left empty when it does not fit
    memcpy(m->game_dir, cwd, len);
    m->game_dir[len] = '/';
    m->game_dir[len + 1] = '\0';
}

struct ProfileName {
    const char *name;
    const SystemProfile *profile;
};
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

// --- step 2: the launch description into groups 1 to 12 ---
void copy_description(LauncherModel *m, const TarvexLauncherCConfig *c) {
    m->title = (c->title && *c->title) ? c->title : "Unknown Game";
    m->region = c->region ? c->region : "";
    m->console_name = c->console_name;
    m->rom_cfg_name = c->rom_cfg_name;
    m->kept_flag = c->kept_flag != 0;
    m->has_msu1 = c->has_msu1 != 0;
    m->msu1_note = c->msu1_note;
    m->msu1_patch_path = c->msu1_patch_path;
    m->battery_save_path = c->battery_save_path;
    m->battery_save_path_fn = c->battery_save_path_fn;
    m->battery_save_user = c->battery_save_user;
    m->has_battery_save = c->battery_save_path || c->battery_save_path_fn;
    m->has_solar_sensor = c->has_solar_sensor != 0;
    m->game_running = c->game_running != 0;
    m->mouse_key_binds = c->mouse_key_binds != 0;
    m->has_hotkeys = c->has_hotkeys != 0;
    m->has_chat_moderation = c->has_chat_moderation != 0;
    m->has_integer_scale = c->has_integer_scale != 0;
    m->has_hd_textures = c->has_hd_textures != 0;

    m->password_text_path = c->password_text_path;
    m->password_name = c->password_name;
    m->password_record_path = c->password_record_path;
    m->password_caption = c->password_caption;
    m->save_data = c->save_data;
    m->has_zapper = c->has_zapper != 0;

    m->disc_verify_fn = c->disc_verify_fn;
    m->sbi_attach_fn = c->companion_fn;
    m->card_service = c->card_service;
    m->card_inspect_fn = c->card_inspect_fn;
    m->bios_check_fn = c->bios_verify_simple_fn;
    m->bios_verify_fn = c->bios_verify_fn;
    m->bios_verify_user = c->bios_verify_user;
    m->keeps_setup_paths = c->keeps_setup_paths != 0;
    m->setup_paths_fn = c->setup_paths_fn;
    m->setup_disc_paths_fn = c->setup_disc_paths_fn;
    m->setup_paths_user = c->setup_paths_user;

    // The preparation group is taken only when the game uses that flow; the
    // FMV hooks and their texts always.
    m->bios_flow_enabled = c->bios_flow_enabled != 0;
    if (m->bios_flow_enabled) {
        m->prepare_disc_fn = c->prepare_disc_fn;
        m->generate_label = c->generate_label;
        m->disc_step_text = c->disc_step_text;
        m->setup_generate_option = c->setup_generate_option != 0;
        m->setup_text = c->setup_text;
        m->prep_status_preparing = c->prep_status_preparing;
        m->prep_status_ready = c->prep_status_ready;
        m->prepare_disc_progress_fn = c->prepare_disc_progress_fn;
        m->rebuild_fn = c->rebuild_fn;
        m->build_after_prepare = c->build_after_prepare != 0;
        m->restart_after_build = c->restart_after_build != 0;
        m->build_status = c->build_status;
        m->build_done_status = c->build_done_status;
        m->build_step_required = c->build_step_required != 0;
        m->has_tools_step = c->has_tools_step != 0;
        m->tools_present_fn = c->tools_present_fn;
        m->ensure_toolchain_fn = c->ensure_toolchain_fn;
        m->verified_file_fn = c->verified_file_fn;
        m->bios_prepare_fn = c->bios_prepare_fn;
        m->bios_job_title = c->bios_job_title;
        m->bios_step_text = c->bios_step_text;
        m->bios_prepare_label = c->bios_prepare_label;
        m->bios_job_status = c->bios_job_status;
        m->bios_job_done = c->bios_job_done;
    }
    m->fmv_optimize_hook = c->fmv_optimize_hook;
    m->fmv_optimize_status = c->fmv_optimize_status;
    m->fmv_optimize_done = c->fmv_optimize_done;
    m->fmv_timing_hook = c->fmv_timing_hook;
    m->fmv_timing_status = c->fmv_timing_status;
    m->fmv_timing_done = c->fmv_timing_done;

    m->boxart_image = c->boxart_image;
    set_config_dir(m, c->config_path);
    m->cover_url_template = c->cover_url_template;
    m->pak_port_count = clamp_to(c->pak_port_count, 0, 4);
    m->pak_describe_fn = c->pak_describe_fn;

    m->has_controller_paks = c->has_controller_paks != 0;
    take_list(&m->audio_devices, &m->audio_device_count, c->audio_devices, c->audio_device_count);
    // Renderers come as labels, ids or both, parallel lists of one count.
    m->renderer_count = (c->renderer_count > 0 && (c->renderer_labels || c->renderer_ids)) ? c->renderer_count : 0;
    m->renderer_labels = m->renderer_count ? c->renderer_labels : nullptr;
    m->renderer_ids = m->renderer_count ? c->renderer_ids : nullptr;
    m->renderer_note = c->renderer_note;
    take_list(&m->internal_res_values, &m->internal_res_count, c->internal_res_values, c->internal_res_count);
    m->internal_res_labels = m->internal_res_count > 0 ? c->internal_res_labels : nullptr;
    m->internal_res_note = c->internal_res_note;
    m->has_render_pipeline = c->has_render_pipeline != 0;
    m->has_smooth_motion = c->has_smooth_motion != 0;
    m->has_frame_interpolation = c->has_frame_interpolation != 0;
    m->has_ps2_bindings = c->has_ps2_bindings != 0;
    m->has_kb_mouse = c->has_kb_mouse != 0;
    m->has_ps1_mouse = c->has_ps1_mouse != 0;
    m->has_guncon = c->has_guncon != 0;
    m->has_negcon = c->has_negcon != 0;
    m->has_motion = c->has_motion != 0;
    m->has_scaling_filter = c->has_scaling_filter != 0;
    m->has_automatic_quality = c->has_automatic_quality != 0;
    m->has_frame_blending = c->has_frame_blending != 0;
    m->has_run_ahead = c->has_run_ahead != 0;
    m->has_record_replay = c->has_record_replay != 0;
    m->record_replay_tooltip = c->record_replay_tooltip;
    m->has_shader = c->has_shader != 0;
    m->has_fmv_filter = c->has_fmv_filter != 0;
    m->has_netplay = c->netplay_enabled && c->netplay;
    m->netplay = m->has_netplay ? c->netplay : nullptr;
    m->netplay_data = c->netplay_data;
    m->netplay_count = m->has_netplay ? clamp_to(c->netplay_count, 0, 16) : 0;
    m->on_netplay_mode = c->on_netplay_mode;
    m->mod_provider = nullptr;  // the game's provider serves only the netplay hand-off

    m->has_rom_patch = c->has_rom_patch != 0;
    m->rom_patch_note = c->rom_patch_note;
    m->patch_cache_dir = c->patch_cache_dir;
    m->expected_patched_sha1 = c->expected_patched_sha1;

    take_list(&m->aspect_labels, &m->aspect_count, c->aspect_labels, c->aspect_count);
    m->aspect_experimental = c->aspect_experimental != 0;
    m->aspect_row_label = c->aspect_row_label;
    m->aspect_tooltip = c->aspect_tooltip;
    m->has_aspect_option = c->has_aspect_option != 0;
    take_list(&m->display_layout_labels, &m->display_layout_count, c->display_layout_labels, c->display_layout_count);
    m->has_affine_smoothing = c->has_affine_smoothing != 0;
    m->has_virtual_stylus = c->has_virtual_stylus != 0;
    m->zapper_from_game = c->zapper_from_game != 0;
    m->has_assist_tools = c->has_assist_tools != 0;
    m->assist_description = c->assist_description;
    m->assist_keys_table = c->assist_keys_table;
    m->assist_key_count = clamp_to(c->assist_key_count, 0, 16);
    m->assist_pad_only = c->assist_pad_only != 0;
    m->assist_pad_only_mask = (uint32_t)c->assist_pad_only_mask;
    m->assist_select_index = (c->assist_select_preset >= 1 && c->assist_select_preset <= m->assist_key_count)
                                 ? c->assist_select_preset - 1
                                 : -1;
    m->credits_text = c->credits_text;
    m->fast_forward_min = c->fast_forward_min <= 0 ? 2 : c->fast_forward_min;
    m->fast_forward_max = c->fast_forward_max < m->fast_forward_min ? m->fast_forward_min : c->fast_forward_max;
    m->fast_forward_mode = (c->fast_forward_mode >= 1 && c->fast_forward_mode <= 1000) ? c->fast_forward_mode : 1;

    m->max_players = c->max_players == 0 ? 2 : clamp_to(c->max_players, 1, 8);
    m->port_mask = c->port_mask;
    m->fixed_controller = c->fixed_controller;
    m->save_panel_value = c->save_panel_value;
    m->expected_crc32 = c->expected_crc32;
    m->has_expected_crc32 = c->has_expected_crc32 != 0;
    m->expected_sha256 = c->expected_sha256;
    m->expected_sha256_count = c->expected_sha256 ? c->expected_sha256_count : 0;
    m->expected_sha1 = c->expected_sha1;
    m->expected_sha1_count = c->expected_sha1 ? c->expected_sha1_count : 0;
    take_list(&m->rom_dumps, &m->rom_dump_count, c->rom_dumps, c->rom_dump_count);
    m->rom_hint = c->rom_hint;
    m->describe_fn = c->describe_fn;
    m->describe_user = c->describe_user;
    if (c->read_fn && c->release_fn) {
        m->read_fn = c->read_fn;
        m->release_fn = c->release_fn;
        m->read_user = c->read_user;
    }

    m->has_pad_modes = c->has_pad_modes != 0;
    m->pad_mode_per_player = c->pad_mode_per_player != 0;
    m->default_pad_mode = clamp_to(c->default_pad_mode, 0, 2);
    m->players_hidden = c->players_hidden != 0;
    m->aspect_mask = c->aspect_mask;
    m->has_window_size = c->has_window_size != 0;
    m->has_renderer_choice = c->has_renderer_choice != 0;
    m->has_supersampling = c->has_supersampling != 0;
    m->has_internal_resolution = c->has_internal_resolution != 0;
    m->has_antialiasing = c->has_antialiasing != 0;
    m->has_texture_filter = c->has_texture_filter != 0;
    take_list(&m->texture_filter_values, &m->texture_filter_count, c->texture_filter_values, c->texture_filter_count);
    m->texture_filter_labels = m->texture_filter_count > 0 ? c->texture_filter_labels : nullptr;
    m->has_screen_kind = c->has_screen_kind != 0;
    m->has_settings_page = c->has_settings_page != 0;
    m->has_scaling_vsync_rows = c->has_scaling_vsync_rows != 0;
    m->has_present_target_rows = c->has_present_target_rows != 0;
    m->widescreen_lock_gate = c->widescreen_lock_gate != 0;
    take_list(&m->file_patterns, &m->file_pattern_count, c->file_patterns, c->file_pattern_count);
    m->file_filter_label = c->file_filter_label;
    m->has_interp_fps = c->has_interp_fps != 0;
    m->interp_choice_count = refresh_class(c->display_refresh_hz);
    m->has_rewind = c->has_rewind != 0;
    m->has_vsync = c->has_vsync != 0;
    m->vsync_four_state = c->vsync_four_state != 0;
    m->has_system_file = c->has_system_file != 0;
    m->system_file_name = c->system_file_name;
    take_list(&m->bios_patterns, &m->bios_pattern_count, c->bios_patterns, c->bios_pattern_count);
    m->bios_filter_label = c->bios_filter_label;
    m->has_deadzone_step = c->has_deadzone_step != 0;
    m->has_identity_panel = c->has_identity_panel != 0;
    m->identity_text = c->identity_text;
    m->media_noun = (c->media_noun && *c->media_noun) ? c->media_noun : "ROM";
    take_list(&m->language_names, &m->language_count, c->language_names, c->language_count);

    // Disc rows: the leading rows with a default path, at most 8.
    int discs = 0;
    if (c->discs)
        while (discs < c->disc_count && discs < 8 && c->discs[discs].path && c->discs[discs].path[0]) discs++;
    m->discs = discs > 0 ? c->discs : nullptr;
    m->disc_count = discs;
    m->artwork_root = c->artwork_root;
    m->has_quick_memcard = c->has_quick_memcard != 0;
}

// --- steps 5 to 11: the settings block made consistent ---
void normalise_settings(LauncherModel *m, const TarvexLauncherCConfig *c) {
    TarvexLauncherCSettings &s = m->settings;
    int d = s.rewind_depth;
    if (d != 50 && d != 100 && d != 150 && d != 200) s.rewind_depth = 50;
    int iv = s.rewind_interval;
    if (iv != 1 && iv != 4 && iv != 8 && iv != 12 && iv != 15 && iv != 30) s.rewind_interval = 15;

    if (m->has_rom_patch) {
        if (!s.rom_patch_path[0]) s.rom_patch_enabled = 0;
    } else {
        s.rom_patch_enabled = 0;
        s.rom_patch_path[0] = '\0';
    }
    s.rom_patch_base_path[0] = '\0';
    s.rom_patch_base_digest[0] = '\0';
    s.rom_patch_crc[0] = '\0';

    s.fast_forward_toggle = s.fast_forward_toggle ? 1 : 0;
    if (s.fast_forward_speed < 1) s.fast_forward_speed = m->fast_forward_min;
    s.fast_forward_speed = clamp_to(s.fast_forward_speed, m->fast_forward_min, m->fast_forward_max);

    if (c->assist_default_keys && c->assist_default_pads) {
        for (int i = 0; i < m->assist_key_count; ++i) {
            m->assist_default_keys[i] = c->assist_default_keys[i];
            m->assist_default_pads[i] = c->assist_default_pads[i];
            if (s.assist_keys[i] == 0) s.assist_keys[i] = c->assist_default_keys[i];
            if (s.assist_pads[i] == 0) s.assist_pads[i] = c->assist_default_pads[i];
        }
    } else {
        memcpy(m->assist_default_keys, s.assist_keys, sizeof m->assist_default_keys);
        memcpy(m->assist_default_pads, s.assist_pads, sizeof m->assist_default_pads);
    }

    if (m->has_scaling_filter) {
        s.linear_filter = s.linear_filter ? 1 : 0;
        s.sharp_fractional = s.linear_filter ? 0 : (s.sharp_fractional ? 1 : 0);
    }
    if (m->has_frame_blending) s.frame_blending = s.frame_blending ? 1 : 0;
    if (m->has_run_ahead) s.run_ahead = clamp_to(s.run_ahead, 0, 4);
    s.record_replay = (m->has_negcon && !m->game_running && s.record_replay > 0) ? 1 : 0;

    // Netplay identity.
    memset(s.netplay_seat, 0, sizeof s.netplay_seat);
    if (!s.netplay_name[0] && m->netplay && m->netplay->stored_player_name) {
        const char *n = m->netplay->stored_player_name(m->netplay->user_data);
        if (n) copy_str(s.netplay_name, 64, n);
    }
    copy_str(m->name_edit, sizeof m->name_edit, s.netplay_name);
    m->netplay_text[0] = '\0';
    if (m->netplay && m->netplay->lobby_url) {
        const char *t = m->netplay->lobby_url(m->netplay->user_data);
        if (t) copy_str(m->netplay_text, sizeof m->netplay_text, t);
    }
    if (s.netplay_name[0]) snprintf(m->host_lobby_name, sizeof m->host_lobby_name, "%s's Lobby", s.netplay_name);

    copy_str(m->port_text, sizeof m->port_text, "7777");
    copy_str(m->network_status, sizeof m->network_status, "Detecting...");
    copy_str(m->host_text, sizeof m->host_text, "127.0.0.1");
    copy_str(m->join_port_text, sizeof m->join_port_text, "7777");
    m->room_size = 6;
    m->lobby_counter = 10;
    m->lobby_flag = 1;
    m->selected_lobby = -1;
    if (c->default_settings) {
        memcpy(&m->default_settings, c->default_settings, sizeof m->default_settings);
        m->has_default_settings = true;
    }
    s.widescreen_locked = m->widescreen_lock_gate ? (s.widescreen_locked ? 1 : 0) : 0;
    for (int i = 0; i < 2; ++i) s.memcard_enabled[i] = s.memcard_enabled[i] < 0 ? 0 : 1;
}

// --- step 14 ---
void normalise_pad_types(LauncherModel *m) {
    if (!m->has_pad_modes) return;
    TarvexLauncherCSettings &s = m->settings;
    const SystemProfile *p = m->profile;
    bool negcon = launcher_model_negcon_mode_available(m) != 0;
    for (int i = 0; i < kLmMaxPlayers; ++i) {
        int32_t &t = s.player_pad_type[i];
        if (!m->pad_mode_per_player) {
            t = m->default_pad_mode;
            continue;
        }
        if (t == 3 && negcon) continue;
        if (p && p->pad_types && p->pad_type_count > 0) {
            bool listed = false;
            for (int k = 0; k < p->pad_type_count; ++k) listed |= p->pad_types[k].value == t;
            if (!listed) t = p->pad_types[0].value;
        } else if (s.player_source[i] == 1) {
            t = 2;
        } else if (t == 0 || t == 3) {
            t = 1;
        }
    }
}

// --- step 16 to 18 ---
void normalise_display(LauncherModel *m) {
    TarvexLauncherCSettings &s = m->settings;
    if (m->aspect_count > 0) {
        s.aspect_index = clamp_to(s.aspect_index, 0, m->aspect_count - 1);
    } else if (m->aspect_mask) {
        int v = s.aspect_index < 1 ? 0 : (s.aspect_index > 2 ? 2 : s.aspect_index);
        if (v != 0 && !(m->aspect_mask & (1 << v))) v = (v != 1 && (m->aspect_mask & 2)) ? 1 : 0;
        s.aspect_index = v;
    }
    s.display_layout = m->display_layout_count > 0 ? clamp_to(s.display_layout, 0, m->display_layout_count - 1) : 0;
    if (m->has_window_size) {
        int w = s.window_width;
        if (w != 960 && w != 1280 && w != 1600 && w != 1920) s.window_width = 960;
    }
    if (m->has_supersampling) {
        if (s.supersampling == 0) s.supersampling = 1;
        s.supersampling = clamp_to(s.supersampling, 1, 4);
        if (m->internal_res_count > 0 && !in_list(m->internal_res_values, m->internal_res_count, s.internal_resolution))
            s.internal_resolution = m->internal_res_values[0];
    }
    if (m->has_screen_kind) {
        int n = (m->profile && m->profile->screen_kind_names && m->profile->screen_kind_count > 0)
                    ? m->profile->screen_kind_count
                    : 4;
        s.screen_kind = clamp_to(s.screen_kind, 0, n - 1);
    }
    if (m->has_texture_filter) {
        if (m->texture_filter_count > 0) {
            if (!in_list(m->texture_filter_values, m->texture_filter_count, s.texture_filter))
                s.texture_filter = m->texture_filter_values[0];
        } else {
            s.texture_filter = s.texture_filter ? 1 : 0;
        }
    }
    if (m->has_fmv_filter && (s.fmv_filter < 1 || s.fmv_filter > 4)) s.fmv_filter = 4;

    if (m->has_renderer_choice) {
        if (m->renderer_ids) {
            int found = 0;
            for (int i = 0; i < m->renderer_count; ++i)
                if (m->renderer_ids[i] && strcmp(m->renderer_ids[i], s.renderer_id) == 0) {
                    found = i;
                    break;
                }
            s.renderer_index = found;
            copy_str(s.renderer_id, sizeof s.renderer_id, m->renderer_ids[found] ? m->renderer_ids[found] : "");
        } else if (m->renderer_labels) {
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
            s.renderer_index = s.renderer_index ? 1 : 0;
        }
    }

    if (m->has_interp_fps) {
        bool ok = s.presentation_fps == 0;
        for (int i = 0; i < m->interp_choice_count && i < 7; ++i) ok |= s.presentation_fps == kInterpFps[i];
        if (!ok) s.presentation_fps = 0;
    }
    if (m->has_vsync) {
        int hi = m->vsync_four_state ? 4 : 3;
        if (s.vsync_mode < 1 || s.vsync_mode > hi) s.vsync_mode = 1;
    }
    if (m->language_count > 0) s.language_index = clamp_to(s.language_index, 0, m->language_count - 1);
    if (m->has_deadzone_step)
        for (int i = 0; i < 2; ++i) s.player_deadzone[i] = clamp_to(s.player_deadzone[i] / 5 * 5, 0, 50);
    if (m->has_kb_mouse) {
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
            s.mouse_sensitivity = clamp_to(s.mouse_sensitivity, 0.01f, 0.5f);
        }
    }
    if (m->has_motion) s.gyro_sensitivity = s.gyro_sensitivity <= 0.0f ? 1.0f : clamp_to(s.gyro_sensitivity, 0.25f, 4.0f);
    if (m->profile && m->profile->has_widescreen)
        s.widescreen_cells = s.widescreen_cells == 0 ? 8 : clamp_to(s.widescreen_cells, 1, 16);
}

// --- step 19 ---
void choose_remembered_file(LauncherModel *m, const char *incoming, bool locked) {
    const char *in = incoming ? incoming : "";
    if (locked || lm_path_readable(in)) {
        launcher_model_set_rom(m, in);
        return;
    }
    const char *sidecar = (m->rom_cfg_name && *m->rom_cfg_name) ? m->rom_cfg_name : "rom.cfg";
    char found[1024];
    if (lm_try_cached_rom_name(sidecar, found) ||
        (!lm_same_cache_name(sidecar, "rom.cfg") && lm_try_cached_rom_name("rom.cfg", found)) ||
        (!lm_same_cache_name(sidecar, "disc.cfg") && lm_try_cached_rom_name("disc.cfg", found))) {
        launcher_model_set_rom(m, found);
        return;
    }
    launcher_model_set_rom(m, in);
}

void reset_labels(LauncherModel *m) {
    const SystemProfile *p = m->profile;
    int buttons = p ? (p->button_count < 24 ? p->button_count : 24) : 12;
    for (int pl = 0; pl < kLmMaxPlayers; ++pl)
        for (int b = 0; b < kLmBindRows; ++b) {
            copy_str(m->key_labels[pl][b], 32, "(unbound)");
            copy_str(m->key_alt_labels[pl][b], 32, "(unbound)");
            copy_str(m->pad_labels[pl][b], 32, "(unbound)");
            copy_str(m->pad_alt_labels[pl][b], 32, "(unbound)");
        }
    for (int b = 0; b < buttons && b < 12; ++b) copy_str(m->key_labels[0][b], 32, kDefaultKeyNames[b]);
    for (int h = 0; h < kLmHotkeys; ++h) m->hotkey_labels[h][0] = '\0';
}

}  // namespace

int lps_streq_ci(const char *a, const char *b) {
    if (!a || !b) return 0;
    for (; *a && *b; ++a, ++b) {
        unsigned char x = (unsigned char)*a, y = (unsigned char)*b;
        if (x >= 'A' && x <= 'Z') x = (unsigned char)(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = (unsigned char)(y - 'A' + 'a');
        if (x != y) return 0;
    }
    return *a == *b;
}

int lm_same_cache_name(const char *a, const char *b) {
    if (!a || !b || !*a || !*b) return 0;
    return lps_streq_ci(last_component(a), last_component(b));
}

int lm_read_first_line(const char *path, char *out) {
    out[0] = '\0';
    if (!path || !*path) return 0;
    FILE *f = fopen(path, "rb");
    if (!f) return 0;
    char line[1025];
    bool got = fgets(line, sizeof line, f) != nullptr;
    fclose(f);
    if (!got) return 0;
    size_t n = strlen(line);
    // A line that did not end within 1,023 characters is cut: it names no file.
    bool ended = n > 0 && line[n - 1] == '\n';
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
    if (!ended && n > 1023) return 0;
    memcpy(out, line, n + 1);
    return n > 0;
}

int lm_cache_candidate_path(const char *dir, const char *name, char *out, size_t size) {
    if (!name || !*name || !out || size == 0) return 0;
    int n;
    if (strchr(name, '/') || strchr(name, '\\') || !dir || !*dir)
        n = snprintf(out, size, "%s", name);
    else
        n = snprintf(out, size, "%s/%s", dir, name);
    return n >= 0 && (size_t)n < size;
}

int lm_path_readable(const char *path) {
    if (!path || !*path) return 0;
    FILE *f = fopen(path, "rb");
    if (!f) return 0;
    fclose(f);
    return 1;
}

void lm_set_exe_dir_override(const char *dir) {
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
    const char *dirs[2] = {nullptr, exe_dir};
    for (const char *dir : dirs) {
        if (dir && !*dir) continue;
        char candidate[1024], line[1024];
        if (!lm_cache_candidate_path(dir, name, candidate, sizeof candidate)) continue;
        if (lm_read_first_line(candidate, line) && lm_path_readable(line)) {
            copy_str(out, 1024, line);
            return 1;
        }
    }
    return 0;
}

void launcher_model_init(LauncherModel *model, const TarvexLauncherCSettings *settings,
                         const TarvexLauncherCConfig *config, const char *incoming_path) {
    memset(model, 0, sizeof *model);
    static const TarvexLauncherCConfig kNoConfig = {};
    const TarvexLauncherCConfig *c = config ? config : &kNoConfig;
    copy_description(model, c);
    if (settings) memcpy(&model->settings, settings, sizeof model->settings);

    model->disc_index = model->disc_count > 0 ? clamp_to(model->settings.boot_disc - 1, 0, model->disc_count - 1) : -1;
    normalise_settings(model, c);

    model->profile = choose_profile(model, c);
    model->max_players = clamp_to(model->max_players, 1, model->profile->max_players);
    model->host_max_players = launcher_model_netplay_room_max_players(model);
    if (model->has_netplay && model->netplay && model->netplay->set_max_players) {
        int v = model->netplay->set_max_players(model->netplay->user_data, model->host_max_players);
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
    model->page = kViewHome;
    model->result_action = 0;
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
        launcher_model_set_view(model, kViewLobby);
        model->lobby_requested = true;
        if (np->in_lobby && np->in_lobby(np->user_data)) {
            model->lobby_name_given = c->lobby_name && *c->lobby_name;
            if (model->lobby_name_given) copy_str(model->start_lobby_name, 96, c->lobby_name);
            if (np->rollback_enabled) model->lobby_flag = np->rollback_enabled(np->user_data) != 0;
            if (np->input_delay) {
                int size = np->input_delay(np->user_data);
                model->room_size = size < 2 ? 6 : size;
            }
        }
    } else {
        model->lobby_name_given = false;
    }

    if (model->bios_flow_enabled)
        model->setup_wizard_open = !model->has_rom || c->setup_at_start || strcmp(model->rom_size_text, "--") == 0 ||
                                   (model->has_system_file && !model->bios_ready);

    reset_labels(model);
}

void launcher_model_set_view(LauncherModel *model, int view) {
    if (!model) return;
    bool netplay_view = view == 3 || view == 7 || view == 8 || view == 9;
    if (netplay_view && model->has_netplay && !model->netplay_mode) {
        model->netplay_mode = true;
        if (model->on_netplay_mode) model->on_netplay_mode(1);
    }
    if (view == kViewHome && model->netplay_mode) {
        model->netplay_mode = false;
        if (model->on_netplay_mode) model->on_netplay_mode(0);
    }
    if (model->page == kViewLobby && view != kViewLobby) model->lobby_requested = false;
    model->page = view;
}

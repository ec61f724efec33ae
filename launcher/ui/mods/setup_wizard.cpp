// The first-run setup wizard: build tools, BIOS, the game image or disc set
// and the generate step, until the model says setup can finish. While a
// setup job runs the progress modal takes its place.
//  - Launch-description texts are drawn as they are, never as formats.
//  - Build tools are always the system's own on this platform: "Check tools"
//    probes them and, when missing, runs the game's toolchain check.
#include <SDL.h>

#include <cfloat>
#include <cstdio>
#include <cstring>

#include "dashboard.h"
#include "imgui_compat.h"
#include "launcher_pickers.h"
#include "launcher_widgets.h"
#include "mods_setup.h"
#include "prep_jobs.h"
#include "setup_screens.h"

namespace {

// Serves as the popup's title and as its identity: IsPopupOpen, OpenPopup and BeginPopupModal in
// draw_setup_wizard_modal must be given the same string, or the modal would be opened under one
// name and looked up under another.
constexpr const char *kWizardName = "First-run setup";
constexpr const char *kRedumperUrl = "https://github.com/superg/redumper";
constexpr const char *kDiscSetHelp =
    "These games accept a Redump-style .cue with its .bin tracks, a .chd, or an official re-release .car image. "
    "A single-track .bin or .iso cannot be turned into a multitrack dump. You can dump your own physical disc with "
    "a disc-dump tool such as redumper. When a .cue exists, point Generate at the .cue.";
// Drawn for a PlayStation game with a single image; a game with several discs gets kDiscSetHelp in
// the disc frame instead.
constexpr const char *kDiscNote =
    "Use a Redump-style .cue with its .bin tracks, a .chd, or an official re-release .car image, and mind the number "
    "of tracks this game requires. A single-track .bin or .iso cannot be turned into a multitrack dump. Dump your own "
    "disc with a disc-dump tool, and point Generate at the .cue when one exists.";

// Where the build tools come from: the system's own, checked by the game.
struct ToolchainSource {
    bool use_system;
    // When this is false, setup_check_tools insists on a non-empty zip_path and hands that path to
    // the job; when true, zip_path is not read.
    bool auto_download;
    const char *zip_path;
};
// With use_system set, setup_check_tools picks the "Checking" texts and leaves the job's
// toolchain_mode as prep_setup_job left it. The install, update and zip wordings apply to other
// combinations of the flags.
constexpr ToolchainSource kToolchainSource = {true, true, ""};

// Treats null and empty alike, so an optional launch-description text that is missing in either
// way falls back to the built-in wording.
bool has_text(const char *s) { return s && *s; }
const char *title_of(const LauncherModel *m) { return has_text(m->title) ? m->title : "this game"; }
const char *noun_of(const LauncherModel *m) { return has_text(m->media_noun) ? m->media_noun : "ROM"; }

bool generate_fn(const LauncherModel *m) { return m->prepare_disc_progress_fn != nullptr; }
bool prepare_fn(const LauncherModel *m) { return m->prepare_disc_fn != nullptr; }
// Either flag is enough. When this holds, a missing user BIOS does not block the generate step,
// and the "Use OpenBIOS" buttons appear.
bool openbios_offered(const LauncherModel *m) { return m->bios_default_usable || m->bios_fallback; }
bool bios_needed(const LauncherModel *m) { return m->has_system_file; }
bool bios_mismatch(const LauncherModel *m) { return m->bios_needs_build; }
bool game_chosen(const LauncherModel *m) { return m->has_rom && m->rom_path[0]; }
// A chosen file is not enough: while the size text is still "--" the image counts as unidentified,
// so the game section says "Needed" and the generate button stays disabled even though a path is
// shown.
bool game_identified(const LauncherModel *m) { return game_chosen(m) && strcmp(m->rom_size_text, "--") != 0; }
bool verifies(const LauncherModel *m) { return lm_profile_disc_based(m); }
bool verdict_unusable(const LauncherModel *m) { return m->disc_verdict == 0 || m->disc_verdict == 3; }
// Looks at the upper 32 bits alone: 0x0000000100000000 gives 1 and passes, while
// 0x00000000FFFFFFFF gives 0 and does not, whatever the lower half holds.
bool tracks_ok(const LauncherModel *m) { return (m->disc_value >> 32) != 0; }
bool build_pending(const LauncherModel *m) { return m->build_step_required; }
// Chooses between the "Prepare BIOS" and "Generate & rebuild" wordings in the bottom row and in
// the finish tooltip, so both must ask the same question.
bool prepare_bios_offered(const LauncherModel *m) { return m->bios_flow_enabled && m->bios_prepare_fn; }

// Emptying prep_error also matters to scroll_to_new_error, which then forgets the error it last
// showed and treats the same text as new if it comes back.
void clear_texts(LauncherModel *m) {
    m->prep_status[0] = '\0';
    m->prep_error[0] = '\0';
}

void text_muted_wrapped(const LauncherTheme &t, const char *text) { tui::text_wrapped_colored(t.text_muted, text); }

// Must directly follow the item it describes, because ImGui answers the hover question for the
// last item submitted. AllowWhenDisabled is needed since many of these tips explain why a button
// is greyed out. Null text draws nothing.
void tooltip_if_hovered(const char *text) {
    if (text && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) tui::tooltip(text);
}

// ---------------------------------------------------------------------------
// Build tools

void draw_tools_step(LauncherModel *m, const LauncherTheme &t) {
    char line[400];
    tui::text_colored(t.accent, "Build tools");
    snprintf(line, sizeof line,
             "%s builds game sources on your machine. Linux and macOS use build tools installed on your system.",
             title_of(m));
    text_muted_wrapped(t, line);
    vgap(12);
    tui::text("1. Native build tools");
    text_muted_wrapped(t, "Install CMake, Ninja, Python 3, and either Clang or GCC with your package manager. Make "
                          "sure they are on PATH, then select Check tools.");
    if (m->prep_status[0]) tui::text_wrapped_colored(t.good, m->prep_status);
    if (m->prep_error[0]) tui::text_wrapped_colored(t.warn, m->prep_error);
    vgap(14);
    // The press is dropped while a job is running. Otherwise setup_check_tools either moves
    // setup_step to 1, leaves an error for the line above to show, or starts a job that replaces
    // the wizard with the progress modal.
    if (tui::button("Check tools##tc_next", ImVec2(140, 34)) && !m->prep_busy) setup_check_tools(m);
    ImGui::SameLine();
    // Quitting just records the action in the model; the wizard stays open and its state is
    // untouched here.
    if (tui::button("Quit", ImVec2(100, 34))) m->result_action = kActionQuit;
}

// ---------------------------------------------------------------------------
// Main step

void draw_heading(LauncherModel *m, const LauncherTheme &t, int kind, const SetupHeading &h) {
    char line[640];
    const bool bios = bios_needed(m);
    // Three headings, each a title plus one wrapped paragraph. The same buffer is reused for both,
    // which works because the title is drawn before the paragraph is formatted over it.
    if (h.heading == kSetupHeadConfirm) {
        snprintf(line, sizeof line, bios ? "Confirm BIOS and %s" : "Confirm %s", noun_of(m));
        tui::text_colored(t.accent, line);
        // Each format below takes exactly one string, but not the same one: the PlayStation texts
        // take the title, the other two the media noun. Changing a text means checking its
        // argument as well.
        if (kind == 1 && bios)
            snprintf(line, sizeof line,
                     openbios_offered(m)
                         ? "This build is already generated. Select a PlayStation BIOS (or keep OpenBIOS) and a "
                           "Redump-style .cue with sibling .bin tracks so %s can launch. Your previous disc/BIOS picks "
                           "were cleared from settings."
                         : "This build is already generated. Select a PlayStation BIOS and a Redump-style .cue with "
                           "sibling .bin tracks so %s can launch. Your previous disc/BIOS picks were cleared from "
                           "settings.",
                     title_of(m));
        else if (!bios)
            snprintf(line, sizeof line,
                     "This build is already ready. Confirm a playable %s below \xE2\x80\x94 the previous pick was "
                     "cleared from settings.",
                     noun_of(m));
        else
            snprintf(line, sizeof line,
                     "This build is already ready. Confirm a BIOS image and a playable %s below \xE2\x80\x94 previous "
                     "picks were cleared from settings.",
                     noun_of(m));
        text_muted_wrapped(t, line);
    } else if (h.heading == kSetupHeadBiosAction) {
        // Testing the callback alone agrees with prepare_bios_offered here, because setup_heading
        // returns the BIOS action heading only when the BIOS flow is enabled.
        if (m->bios_prepare_fn) {
            tui::text_colored(t.accent, has_text(m->bios_job_title) ? m->bios_job_title : "Prepare this BIOS");
            text_muted_wrapped(t, has_text(m->bios_step_text)
                                      ? m->bios_step_text
                                      : "This BIOS is not part of the build yet. Preparing it compiles a backend from "
                                        "your own image on this machine, once; no disc or rebuild is needed. Or switch "
                                        "back to OpenBIOS to play now.");
        } else {
            tui::text_colored(t.accent, "Rebuild required for this BIOS");
            snprintf(line, sizeof line,
                     openbios_offered(m)
                         ? "%s was built against a different BIOS. Keep your selection below and choose Generate & "
                           "rebuild to compile this one in (you need a disc image for that), or switch back to "
                           "OpenBIOS to play now."
                         : "%s was built against a different BIOS. Keep your selection below and choose Generate & "
                           "rebuild to compile this one in (you need a disc image for that).",
                     title_of(m));
            text_muted_wrapped(t, line);
        }
    } else {
        tui::text_colored(t.accent, "Setup required");
        const char *plain = "%s needs a playable %s before you can launch. Pick your file below (you must legally "
                            "own this dump).";
        // Every format chosen here must take the title first and the noun second, since one
        // snprintf serves them all. Console kinds 0, 1 and 2 without a BIOS keep the plain text,
        // so with both names missing it reads "this game needs a playable ROM before you can
        // launch."
        const char *format = plain;
        if (kind == 1 && bios)
            format = "%s needs a %s to launch. You must legally own the dumps.";
        else if (kind == 2 && bios)
            format = "%s needs a Game Boy Advance BIOS dump and a playable %s before you can launch. Pick both below "
                     "(you must legally own these dumps).";
        else if (kind == 3)
            format = "%s needs a playable Super Nintendo %s before you can launch. Pick your file below (you must "
                     "legally own this dump).";
        else if (kind == 0 && bios)
            format = "%s needs a BIOS image and a playable %s before you can launch. Pick both below (you must legally "
                     "own these dumps).";
        snprintf(line, sizeof line, format, title_of(m), noun_of(m));
        text_muted_wrapped(t, line);
    }
    vgap(10);
}

void draw_bios_section(LauncherModel *m, const LauncherTheme &t, int kind) {
    const bool openbios = openbios_offered(m);
    // These defaults remain for kinds 0 and 3; the branches below replace both strings together
    // for PlayStation and Game Boy Advance.
    const char *title = "1. BIOS", *text = "Browse for a BIOS image required by this console.";
    if (kind == 1 && openbios) {
        title = "1. PlayStation BIOS (optional)";
        text = "Optional \xE2\x80\x94 OpenBIOS is used unless you browse for a retail dump (exactly 512 KB).";
    } else if (kind == 1) {
        title = "1. PlayStation BIOS";
        text = "This build needs a PlayStation BIOS image (exactly 512 KB). Select your own dump.";
    } else if (kind == 2) {
        title = "1. GBA BIOS (required)";
        text = "Browse for your gba_bios.bin dump (16 KB, SHA-1 300c20df\xE2\x80\xA6 \xE2\x80\x94 dumped from a Game "
               "Boy Advance). Setup packages do not ship a redistributable GBA BIOS.";
    }
    tui::text(title);
    text_muted_wrapped(t, text);
    // Readiness comes from the model, not from the path: the path decides just the text beside the
    // mark, where an empty one reads "OpenBIOS" or "(none selected)".
    if (m->bios_ready)
        tui::text_colored(t.good, "OK");
    else
        tui::text_colored(t.warn, "Needed");
    ImGui::SameLine();
    const char *path = m->settings.bios_path;
    if (path[0]) {
        char shown[220];
        elide_left(path, 300, shown, sizeof shown);
        tui::text_colored(t.text, shown);
    } else {
        tui::text_colored(t.text_muted, kind == 1 && openbios ? "OpenBIOS" : "(none selected)");
    }
    // Wider padding for the buttons of this section; the PopStyleVar below must be reached on
    // every path, so do not return in between.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12, 6));
    if (tui::button("Browse BIOS##setup", ImVec2(120, 32)))
        request_bios_picker(m, kind == 1 ? "Select PlayStation BIOS"
                               : kind == 2 ? "Select GBA BIOS (gba_bios.bin)"
                                           : "Select BIOS file",
                            true);
    if (openbios) {
        ImGui::SameLine();
        // Sampled once before the button, because a click asks for the path to change and
        // BeginDisabled and EndDisabled must still come in pairs within this frame.
        const bool none = !path[0];
        if (none) ImGui::BeginDisabled();
        // An empty path is the request for OpenBIOS; the bottom row's button sends the same one.
        if (tui::button("Use OpenBIOS##setup", ImVec2(128, 32)) && !none) launcher_model_request_bios_path(m, "");
        if (none) ImGui::EndDisabled();
        tooltip_if_hovered(none ? "OpenBIOS is already selected." : "Switch to bundled OpenBIOS (no rebuild).");
    }
    ImGui::PopStyleVar();
    // The note is drawn as a warning when the model reports an error, a rejected file or a BIOS
    // the build was not made for; otherwise it is muted information.
    if (m->bios_note[0])
        tui::text_wrapped_colored(m->bios_error || m->bios_rejected || bios_mismatch(m) ? t.warn : t.text_muted,
                                  m->bios_note);
    vgap(12);
}

// Compares from the last dot and copies the extension with its dot and its original case, so
// "Track 01.BIN" yields ".BIN". Without a match the result is false and out is left unwritten, so
// test the result before using it.
bool track_extension(const char *path, char *out, size_t size) {
    const char *dot = strrchr(path, '.');
    if (!dot || !(lps_streq_ci(dot, ".bin") || lps_streq_ci(dot, ".img"))) return false;
    copy_str(out, size, dot);
    return true;
}

void draw_game_section(LauncherModel *m, const LauncherTheme &t, int kind) {
    // The BIOS section takes number 1 when it is drawn, which moves the game to 2;
    // draw_generate_section counts on from there with 3 or 2.
    const char *step = bios_needed(m) ? "2" : "1";
    char line[400];
    // A set of discs has its own frame with its own pickers, so nothing below this branch runs for
    // it, including the single-image verdict and the track warning.
    if (m->disc_count > 1) {
        snprintf(line, sizeof line, "%s. Disc images (%d)", step, m->disc_count);
        tui::text(line);
        draw_setup_disc_frame(m, t, kDiscSetHelp);
        return;
    }
    snprintf(line, sizeof line, "%s. %s image", step, noun_of(m));
    tui::text(line);
    if (kind == 1) {
        text_muted_wrapped(t, kDiscNote);
        if (lvk::text_link("Open redumper", lvk_u32(t.accent))) SDL_OpenURL(kRedumperUrl);
        ui_probe_last("link", "Open redumper", lvk_u32(t.accent));
        tooltip_if_hovered(kRedumperUrl);
    } else {
        text_muted_wrapped(t, kind == 2   ? "Select your verified Game Boy Advance ROM (.gba)."
                              : kind == 3 ? "Select your Super Nintendo ROM (.sfc / .smc)."
                                          : "Select your game ROM file.");
    }
    // Identification is required of every game, the verdict just of disc-based ones: an identified
    // disc with verdict 0 or 3 is still "Needed", while a cartridge game ignores the verdict
    // field.
    const bool needed = !game_identified(m) || (verifies(m) && verdict_unusable(m));
    if (needed)
        tui::text_colored(t.warn, "Needed");
    else
        tui::text_colored(t.good, "OK");
    ImGui::SameLine();
    if (game_chosen(m)) {
        char shown[260];
        elide_left(m->rom_path, 360, shown, sizeof shown);
        tui::text_colored(t.text, shown);
    } else {
        tui::text_colored(t.text, "(none selected)");
    }
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12, 6));
    snprintf(line, sizeof line, "Browse %s##setup", noun_of(m));
    if (tui::button(line, ImVec2(128, 32))) {
        char title[96];
        snprintf(title, sizeof title, kind == 1 ? "Select %s (.cue/.bin/.car/.chd)" : "Select %s", noun_of(m));
        request_game_file_picker(m, title, true);
    }
    ImGui::PopStyleVar();
    if (verifies(m)) draw_verdict_block(m, t, ImGui::GetContentRegionAvail().x, true, false);
    char extension[32];
    // A .bin or .img is accepted but earns advice to pick the .cue. The extension buffer is filled
    // only if track_extension succeeds, which the short-circuit guarantees before the text is
    // formatted.
    if (kind == 1 && game_chosen(m) && track_extension(m->rom_path, extension, sizeof extension)) {
        snprintf(line, sizeof line,
                 "You picked a track image (%s). Prefer the matching .cue in the same folder so multitrack discs are "
                 "handled correctly.",
                 extension);
        tui::text_wrapped_colored(t.warn, line);
    }
}

void draw_generate_section(LauncherModel *m, const LauncherTheme &t, int kind) {
    const char *step = bios_needed(m) ? "3" : "2";
    char line[400];
    vgap(12);
    // A title from the launch description replaces the built-in one but keeps the step number. It
    // goes in as an argument, so a percent sign in it is harmless.
    if (has_text(m->setup_text))
        snprintf(line, sizeof line, "%s. %s", step, m->setup_text);
    else
        snprintf(line, sizeof line, kind == 1 ? "%s. Generate from disc" : "%s. Convert raw dump (optional)", step);
    tui::text(line);
    text_muted_wrapped(t, has_text(m->disc_step_text) ? m->disc_step_text
                          : kind == 1 ? "Uses the selected disc image (.cue + track .bin files, or a single-file "
                                        ".bin/.car) with the local SDK, then verifies digests against the game "
                                        "identity. Always point Generate at the .cue when one exists."
                                      : "If your disc image is a raw dump that this game cannot boot directly, "
                                        "convert it here. Output is written next to the game.");
    // Falls through in order: the description's own label, then "Generate & rebuild" if a build
    // follows and a rebuild callback exists, then a console-specific wording.
    const char *label = has_text(m->generate_label)            ? m->generate_label
                        : m->build_after_prepare && m->rebuild_fn ? "Generate & rebuild\xE2\x80\xA6"
                        : kind == 1                            ? "Prepare disc\xE2\x80\xA6"
                                                               : "Convert raw dump\xE2\x80\xA6";
    // Two ways to supply the input. Without setup_generate_option the button asks for a file of
    // its own and the pick starts the job; with it, the image already chosen in the game section
    // is used and must be identified first.
    if (!m->setup_generate_option) {
        if (tui::button(label, ImVec2(240, 32))) {
            PickRequest r;
            r.kind = kPickOpen;
            r.title = kind == 1 ? "Select disc (.cue/.bin/.car)" : "Select raw disc dump to convert";
            if (kind == 1)
                r.patterns = {"*.cue", "*.bin", "*.car"};
            else
                r.patterns = {"*.cue", "*.iso", "*.bin", "*.img", "*.car", "*.chd", "*.*"};
            r.filter_label = kind == 1 ? "PlayStation disc (.cue/.bin/.car)" : "Disc dump";
            // draw_setup_wizard_modal draws an embedded picker in place of the wizard's contents,
            // inside the same popup.
            r.embedded = true;
            // The callback tests the busy flag and the job functions again when the file is
            // picked, as both may have changed since the button was pressed.
            r.on_pick = setup_disc_picker_callback(m);
            ui_pick(m, std::move(r));
        }
        return;
    }
    // A BIOS that needs a build is deliberately let through, because generating is what compiles
    // it in. What blocks is a required BIOS that is neither ready nor mismatched, with no OpenBIOS
    // to fall back on.
    const bool bios_blocks = bios_needed(m) && !openbios_offered(m) && !m->bios_ready && !bios_mismatch(m);
    const bool disabled = !game_identified(m) || bios_blocks;
    if (disabled) ImGui::BeginDisabled();
    const bool pressed = tui::button(label, ImVec2(240, 32));
    if (disabled) ImGui::EndDisabled();
    if (disabled) {
        // The tooltip names the first unmet need: the game while it is unidentified, and the BIOS
        // once the game is in order.
        snprintf(line, sizeof line, "Select a verified %s first", noun_of(m));
        tooltip_if_hovered(game_identified(m) ? "Select a PlayStation BIOS first" : line);
    }
    if (pressed && !disabled && !m->prep_busy && (generate_fn(m) || prepare_fn(m)))
        launcher_model_start_prepare_disc(m, m->rom_path);
}

void draw_bottom_row(LauncherModel *m, const LauncherTheme &t, const SetupHeading &h) {
    if (m->prep_status[0]) {
        vgap(8);
        tui::text_wrapped_colored(t.good, m->prep_status);
    }
    if (m->prep_error[0]) {
        vgap(6);
        tui::text_wrapped_colored(t.warn, m->prep_error);
    }
    vgap(14);
    bool first = true;
    // Puts SameLine before every button but the first one drawn. Which buttons appear depends on
    // the state, so each must call this just before it is submitted.
    auto next = [&first] {
        if (!first) ImGui::SameLine();
        first = false;
    };
    if (m->has_tools_step) {
        next();
        if (tui::button("Back", ImVec2(100, 34))) {
            m->setup_step = 0;
            // With tool_steps[0] set, clearing this makes setup_check_tools see an update, so the
            // next "Check tools" starts the job even if the tools are already known to be ready.
            m->tool_steps[1] = false;
            clear_texts(m);
        }
    }
    if (h.rebuild) {
        // Null means the BIOS build may start; otherwise the returned text both disables the
        // button and becomes its tooltip.
        const char *blocker = launcher_model_setup_bios_regen_blocker(m);
        next();
        if (blocker) ImGui::BeginDisabled();
        const bool pressed = tui::button(prepare_bios_offered(m) ? (has_text(m->bios_prepare_label)
                                                                        ? m->bios_prepare_label
                                                                        : "Prepare BIOS")
                                                                  : "Generate & rebuild",
                                         ImVec2(220, 34));
        if (blocker) ImGui::EndDisabled();
        tooltip_if_hovered(blocker);
        // Starts the build only for a required, selected BIOS that does not match the current
        // build.
        if (pressed && !blocker && m->bios_flow_enabled && bios_needed(m) && m->settings.bios_path[0] &&
            bios_mismatch(m)) {
            // Recorded before the job is started, so the wish to come back to this wizard is
            // already in the model when the BIOS build begins.
            if (m->setup_wizard_open) m->bios_return_to_setup = true;
            lm_bios_kick_generate(m);
        }
        if (openbios_offered(m)) {
            next();
            if (tui::button("Use OpenBIOS", ImVec2(130, 34))) launcher_model_request_bios_path(m, "");
            tooltip_if_hovered("Play now with the bundled OpenBIOS (no rebuild).");
        }
    } else if (!build_pending(m)) {
        char label[64];
        if (!h.confirm)
            copy_str(label, sizeof label, "Continue to launcher");
        else
            snprintf(label, sizeof label, bios_needed(m) ? "Confirm BIOS and %s" : "Confirm %s", noun_of(m));
        // The tooltip is looked up only while finishing is refused. setup_finish_blocker may
        // return null even then, in which case no tip is drawn.
        const bool can = launcher_model_can_finish_setup(m);
        next();
        if (!can) ImGui::BeginDisabled();
        const bool pressed = tui::button(label, ImVec2(220, 34));
        if (!can) ImGui::EndDisabled();
        if (!can) {
            char tip[128];
            tooltip_if_hovered(setup_finish_blocker(m, tip, sizeof tip));
        }
        if (pressed) {
            if (launcher_model_can_finish_setup(m)) {
                // The sidecars are written before the wizard is marked closed, and the status and
                // error texts go last so they do not linger in the model.
                lm_persist_setup_sidecars(m);
                m->setup_wizard_open = false;
                clear_texts(m);
            }
            ImGui::CloseCurrentPopup();
        }
    } else if (launcher_model_can_finish_setup(m) && m->result_action != kActionRestart) {
        // A generated build finishes by itself once everything it needs is there.
        lm_persist_setup_sidecars(m);
        // draw_setup_wizard_modal reads this flag after the contents are drawn and closes the
        // popup in the same frame. The branch is skipped while a restart is pending.
        m->setup_wizard_open = false;
        clear_texts(m);
    }
    next();
    if (tui::button("Quit", ImVec2(100, 34))) m->result_action = kActionQuit;
}

// A new error scrolls into view for two frames (the second once its height is known).
void scroll_to_new_error(LauncherModel *m) {
    // Keeps a copy of the last error scrolled to, so a change is found by comparing texts.
    // setup_check_tools empties it before a job, which lets a repeated failure scroll into view
    // again.
    char *shown = m->prep_extra[0];
    bool scroll = false;
    if (!m->prep_error[0]) {
        shown[0] = '\0';
        m->setup_error_scroll = 0;
    } else if (strcmp(m->prep_error, shown) != 0) {
        // Uses sizeof on the array element, since shown is a pointer and would give the pointer's
        // size.
        copy_str(shown, sizeof m->prep_extra[0], m->prep_error);
        // Leaves one more frame to go: this frame scrolls with the counter at 1, the next lowers
        // it to 0 and scrolls again, and the third leaves the user's scroll position alone.
        m->setup_error_scroll = 1;
        scroll = true;
    } else if (m->setup_error_scroll > 0) {
        --m->setup_error_scroll;
        scroll = true;
    }
    // Aligns the current cursor position with the bottom of the window, so this has to run after
    // the step's contents have been submitted.
    if (scroll) ImGui::SetScrollHereY(1.0f);
}

void draw_main_step(LauncherModel *m, const LauncherTheme &t, int kind) {
    // Computed once and passed on, so the heading, the generate section and the bottom row agree
    // within a frame even if a click in between changes the model.
    const SetupHeading h = setup_heading(m);
    draw_heading(m, t, kind, h);
    if (bios_needed(m)) draw_bios_section(m, t, kind);
    draw_game_section(m, t, kind);
    // Left out when the heading asks for confirmation, and also when the model has no disc job to
    // run.
    if (!h.confirm && (prepare_fn(m) || generate_fn(m))) draw_generate_section(m, t, kind);
    if (m->prep_busy) return;  // the progress modal takes over in this frame
    draw_bottom_row(m, t, h);
}

// Changes a to z and nothing else, independent of the locale; bytes of multi-byte UTF-8 characters
// pass through unchanged.
char ascii_upper(unsigned char c) { return (char)(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c); }

// The needle must already be upper case, since only the text is folded. Tries each start position
// in turn: "Sony PlayStation" matches PLAYSTATION at index 5. Reaching the text's end inside a
// match stops the inner loop, and an empty text gives false.
bool contains_ci(const char *text, const char *upper_needle) {
    const size_t n = strlen(upper_needle);
    for (const char *p = text; *p; ++p) {
        size_t i = 0;
        while (i < n && p[i] && ascii_upper((unsigned char)p[i]) == upper_needle[i]) ++i;
        if (i == n) return true;
    }
    return false;
}

}  // namespace

int setup_console_kind(const char *name) {
    if (!name || !*name) return 0;
    static const struct {
        const char *needle;
        int kind;
    } kNames[] = {{"PLAYSTATION", 1}, {"PSX", 1},  {"PS1", 1},           {"GAME BOY ADVANCE", 2},
                  {"GBA", 2},         {"SUPER NINTENDO", 3}, {"SNES", 3}};
    // Table order decides, not the position in the name: a name holding needles of two kinds gets
    // the kind listed first. New needles must be upper case for contains_ci.
    for (const auto &n : kNames)
        if (contains_ci(name, n.needle)) return n.kind;
    return 0;
}

SetupHeading setup_heading(const LauncherModel *m) {
    // A mismatch changes the heading only together with a required and selected BIOS; with no path
    // set, the cases below ignore it.
    const bool bios = bios_needed(m), path = m->settings.bios_path[0] != '\0', mismatch = bios_mismatch(m);
    const bool generate = generate_fn(m), prepare = prepare_fn(m);
    if (!m->bios_flow_enabled) return {kSetupHeadRequired, false, false};
    // Build already there: a generate callback leads to confirmation unless the selected BIOS
    // mismatches. With just a prepare callback, a selected mismatched BIOS gives {BiosAction,
    // true, true}, so the bottom row offers the BIOS build and no generate section is drawn.
    if (!build_pending(m)) {
        if (generate) {
            if (bios && path && mismatch) return {kSetupHeadBiosAction, true, true};
            return {kSetupHeadConfirm, false, true};
        }
        if (!bios || !path) return {prepare ? kSetupHeadConfirm : kSetupHeadRequired, false, prepare};
        if (prepare) return {mismatch ? kSetupHeadBiosAction : kSetupHeadConfirm, mismatch, true};
        return {mismatch ? kSetupHeadBiosAction : kSetupHeadRequired, mismatch, false};
    }
    if (!bios || !path) return {kSetupHeadRequired, false, false};
    const int heading = mismatch ? kSetupHeadBiosAction : kSetupHeadRequired;
    // While the build is pending and a disc job exists, that job does the building, so rebuild
    // stays false even on a mismatch. Without one, the bottom row has to offer the BIOS build
    // itself.
    if (prepare || generate) return {heading, false, false};
    return {heading, mismatch, false};
}

void setup_check_tools(LauncherModel *m) {
    if (m->prep_busy) return;
    const ToolchainSource &source = kToolchainSource;
    // An update is wanted when the first tool flag is set and the second is not; it overrides
    // readiness, so the job runs instead of moving on.
    const bool update = m->tool_steps[0] && !m->tool_steps[1];
    // The probe is called just when the model does not already know the tools are ready; a
    // successful one is remembered below, sparing later calls.
    const bool ready = m->build_tools_ready || (m->tools_present_fn && m->tools_present_fn());
    if (ready && !update) {
        m->build_tools_ready = true;
        // Step 1 is the main step, drawn from the next frame on. The status text set here carries
        // over and appears above its bottom row.
        m->setup_step = 1;
        m->prep_error[0] = '\0';
        copy_str(m->prep_status, sizeof m->prep_status,
                 source.use_system ? "Using existing build tools." : "Using existing portable toolchain.");
        return;
    }
    if (!m->ensure_toolchain_fn) {
        copy_str(m->prep_error, sizeof m->prep_error, "Toolchain install is not available in this build.");
        return;
    }
    if (!source.auto_download && !has_text(source.zip_path)) {
        copy_str(m->prep_error, sizeof m->prep_error,
                 "Select a cmake-clang-v1 toolchain zip, or enable automatic download.");
        return;
    }
    const char *title = source.use_system ? "Checking build tools\xE2\x80\xA6"
                        : update          ? "Updating build tools\xE2\x80\xA6"
                                          : "Installing build tools\xE2\x80\xA6";
    const char *status = source.use_system      ? "Checking for CMake, Ninja, Python 3 and Clang or GCC\xE2\x80\xA6"
                         : !source.auto_download ? "Installing toolchain from zip\xE2\x80\xA6"
                         : update                ? "Downloading toolchain update\xE2\x80\xA6"
                                                 : "Downloading portable cmake/clang\xE2\x80\xA6";
    // Fills in the job first; the adjustments to g_prep_job and the model that follow must come
    // after it and before prep_spawn_thread, so the job starts with its final settings.
    prep_setup_job(m, kPrepToolchain, "", title, status);
    // Matters for downloads alone: 2 asks for an update, 1 for a first install.
    if (source.auto_download && !source.use_system) g_prep_job.toolchain_mode = update ? 2 : 1;
    if (!source.auto_download) copy_str(g_prep_job.toolchain_arg, sizeof g_prep_job.toolchain_arg, source.zip_path);
    m->prep_progress[1] = 0.0f;
    m->prep_extra[0][0] = '\0';
    m->setup_error_scroll = 0;
    prep_spawn_thread(m);
}

const char *setup_finish_blocker(const LauncherModel *m, char *out, size_t size) {
    // A refused track layout blocks finishing only for disc-based games with netplay. It is
    // reported last, after the game, a running job and the BIOS, so the user is told of the first
    // thing to put right.
    const bool layout_refused = m->has_netplay && verifies(m) && !tracks_ok(m);
    if (!game_chosen(m)) {
        // The one message built in the caller's buffer; the others are literals. The result may
        // therefore point into out and must not outlive it.
        snprintf(out, size, "Select a %s first", noun_of(m));
        return out;
    }
    if (m->prep_busy) return "Wait for the current job to finish";
    if (!bios_needed(m)) return layout_refused ? "Disc mount / track layout not accepted" : nullptr;
    if (bios_mismatch(m)) {
        const bool prepare = prepare_bios_offered(m);
        if (openbios_offered(m))
            return prepare ? "Prepare this BIOS first, or switch to OpenBIOS"
                           : "Generate & rebuild with this BIOS first, or switch to OpenBIOS";
        return prepare ? "Prepare this BIOS first" : "Generate & rebuild with this BIOS first";
    }
    if (!m->bios_ready) return "BIOS check required";
    return layout_refused ? "Disc mount / track layout not accepted" : nullptr;
}

// Captures the bare model pointer, so the model must outlive the callback. A null or empty path is
// ignored, as is a pick made while a job runs.
std::function<void(const char *)> setup_disc_picker_callback(LauncherModel *m) {
    return [m](const char *path) {
        if (path && *path && !m->prep_busy && (generate_fn(m) || prepare_fn(m)))
            launcher_model_start_prepare_disc(m, path);
    };
}

void draw_setup_wizard_modal(LauncherModel *m, const LauncherTheme *theme) {
    if (!m || !theme) return;
    const LauncherTheme &t = *theme;
    if (m->setup_wizard_requested) {
        // The request is used up even when the BIOS flow is disabled, so it cannot open the wizard
        // later if the flow is switched on.
        m->setup_wizard_requested = false;
        if (m->bios_flow_enabled) m->setup_wizard_open = true;
    }
    if (!((m->bios_flow_enabled && m->setup_wizard_open) || m->prep_busy)) return;
    // Polled before the flags are tested again, since taking in a job's result can change both;
    // the test below then picks the right modal for this frame.
    launcher_model_poll_prepare_disc(m);
    if (!m->setup_wizard_open || m->prep_busy) {
        // A job started outside the wizard gets its progress modal here too, although the wizard
        // is closed.
        if (m->prep_busy) draw_setup_progress_modal(m, t);
        return;
    }

    // Also brings the wizard back after a job: its popup was closed when the job began, while
    // setup_wizard_open stayed true.
    if (!ImGui::IsPopupOpen(kWizardName)) ImGui::OpenPopup(kWizardName);
    const ImGuiViewport *vp = ImGui::GetMainViewport();
    const bool picker_inside = g_picker.open && g_picker.embedded;
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    // Caps the height at 92% of the viewport, 920 pixels of 1000, beyond which the contents
    // scroll. The zero height in the size below asks ImGui to fit the contents.
    ImGui::SetNextWindowSizeConstraints(ImVec2(520, 0), ImVec2(FLT_MAX, vp->Size.y * 0.92f));
    ImGui::SetNextWindowSize(ImVec2(picker_inside ? 720.0f : 640.0f, 0), ImGuiCond_Always);
    // When this returns false the popup was not begun, so EndPopup must not be called; every exit
    // after it has to call EndPopup.
    if (!ImGui::BeginPopupModal(kWizardName, nullptr,
                                ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                                    ImGuiWindowFlags_NoSavedSettings))
        return;
    if (picker_inside) {
        draw_builtin_rom_picker_contents(m, t, false);
        ImGui::EndPopup();
        return;
    }
    const int kind = setup_console_kind(m->console_name);
    if (m->has_tools_step && m->setup_step == 0)
        draw_tools_step(m, t);
    else
        draw_main_step(m, t, kind);
    scroll_to_new_error(m);
    // Read after drawing, because a button in the step may have just started a job.
    const bool busy = m->prep_busy;
    if (busy || !m->setup_wizard_open) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    // Drawn after EndPopup so the progress modal is not nested in the wizard's popup, and in this
    // same frame so no frame passes without either.
    if (busy) draw_setup_progress_modal(m, t);
}

// The dashboard's game panel: the chosen game file, its art, verdict and
// facts, the browse button and the built-in browser offer, the system-file
// warning, the status line, the MSU-1 offer and the save row. Three layouts
// by console profile: standard (Genesis), disc, and PLAYSTATION 2.
//  - The art shares the visible height with the blocks under it: those are
//    reserved first and the art is left out below 96 px.
//  - The MSU-1 copy is written whole through the atomic file write, so a
//    failed write leaves no partial copy beside the game file, and never
//    through a link.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dashboard.h"
#include "imgui_compat.h"
#include "launcher_frame.h"
#include "launcher_pickers.h"
#include "launcher_widgets.h"
#include "prep_jobs.h"
#include "rom_patch.h"
#include "user_file.h"

namespace {

// Pixel limits of the art's height. game_panel_art_height returns either 0 or a value from 96 to
// 368, and draw_game_panel compares with kArtMin again, so both must use the same constant.
constexpr float kArtMin = 96.0f, kArtMax = 368.0f;

enum class Layout { kStandard, kDisc, kPs2 };

// A model may have no profile. A true result therefore also proves that m->profile can be
// dereferenced, which the kDisc branches below rely on.
bool is_disc(const LauncherModel *m) { return m->profile && m->profile->disc_based == 1; }

// The PS2 host is tested first, so it keeps its own layout even when its profile is disc-based.
// That is why draw_art asks is_disc separately instead of comparing with kDisc.
Layout layout_of(const LauncherModel *m) {
    if (is_ps2_host(m)) return Layout::kPs2;
    return is_disc(m) ? Layout::kDisc : Layout::kStandard;
}

// A null and an empty noun both fall back to "ROM", so the labels built with %s get usable text.
const char *noun_of(const LauncherModel *m) { return m->media_noun && *m->media_noun ? m->media_noun : "ROM"; }

bool has_text(const char *s) { return s && *s; }

// Shared by game_panel_art_height and draw_game_panel, so the space is reserved under the same
// condition that draws the warning. It also guarantees the non-null name that
// draw_system_file_block prints.
bool system_file_block_shows(const LauncherModel *m) {
    return m->system_file_name && m->has_system_file && !m->bios_alt_ok && !m->bios_ready;
}

bool has_password_save(const LauncherModel *m) { return m->password_text_path || m->password_record_path; }

float wrapped_height(const char *text, float width) {
    return ImGui::CalcTextSize(text, nullptr, false, width).y;
}

// The number of the selected disc of a set (0 without a set).
int selected_disc_number(const LauncherModel *m) {
    // 0 means "no number to show" to draw_browse, so a single disc and a missing disc table both
    // give the plain label.
    if (m->disc_count <= 1 || !m->discs) return 0;
    const int i = std::clamp(m->disc_index, 0, m->disc_count - 1);
    // A disc without a positive number is counted by its place: index 1 with number 0 gives 2. The
    // clamp above keeps a stale index inside the table.
    return m->discs[i].number > 0 ? m->discs[i].number : i + 1;
}

// Borrowed pointers into the model or its profile; nothing is copied, so they live only as long as
// their owner. A count of 0 with a null list means no filter.
struct Patterns {
    const char *const *list;
    int count;
    const char *label;
};

// The model's own patterns win over the profile's. List, count and label are taken from the same
// source, so a label does not end up describing the other list.
Patterns game_patterns(const LauncherModel *m) {
    if (m->file_patterns && m->file_pattern_count > 0) return {m->file_patterns, m->file_pattern_count, m->file_filter_label};
    const SystemProfile *p = m->profile;
    if (p && p->file_patterns && p->file_pattern_count > 0)
        return {p->file_patterns, p->file_pattern_count, p->file_filter_label};
    return {nullptr, 0, nullptr};
}

// ---------------------------------------------------------------------------
// Art

void draw_ps2_disc(const LauncherTheme &t, float inner_w, float art_h) {
    // The disc is a square of side d fitted to both limits: with inner_w 300 and art_h 368, d is
    // min(240, 368) = 240, the outer radius 115.2 and the hub's 16.8.
    const float d = std::min(0.8f * inner_w, art_h);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const ImVec2 c(p.x + inner_w * 0.5f, p.y + d * 0.5f);
    ImDrawList *dl = ImGui::GetWindowDrawList();
    // Each shape is skipped when its theme colour is fully transparent. The order matters, as
    // later shapes cover earlier ones: the hub must come after the filled disc.
    if (t.panel_hovered.a > 0) dl->AddCircleFilled(c, 0.48f * d, lvk_u32(t.panel_hovered), 80);
    if (t.border.a > 0) dl->AddCircle(c, 0.48f * d, lvk_u32(t.border), 80, 2.0f);
    if (t.accent_dim.a > 0) dl->AddCircle(c, 0.4f * d, lvk_u32(t.accent_dim), 80, 1.0f);
    if (t.panel.a > 0) dl->AddCircleFilled(c, 0.07f * d, lvk_u32(t.panel), 32);
    if (t.border.a > 0) dl->AddCircle(c, 0.07f * d, lvk_u32(t.border), 32, 1.0f);
    // Draw-list calls do not move the layout cursor; the Dummy claims the full width and height d,
    // so the next block starts below the picture.
    ImGui::Dummy(ImVec2(inner_w, d));
    ui_probe_last("art", "disc", lvk_u32(t.panel_hovered));
}

void draw_cover_toast(const LauncherTheme &t, float inner_w) {
    if (!g_cover_line[0] || ImGui::GetTime() > g_cover_line_until) return;
    // The toast hangs on the bottom edge of the last submitted item, so this must run directly
    // after the artwork is drawn, before another widget replaces that item.
    const float bottom = ImGui::GetItemRectMax().y;
    const float left = ImGui::GetWindowPos().x + ImGui::GetCursorPosX();
    const ImVec2 size = ImGui::CalcTextSize(g_cover_line, nullptr, false, inner_w - 12);
    // The box grows upwards from that edge: text 26 px high gives a box of 36, with 5 px above and
    // below. It is only painted over the art and takes no layout space.
    const ImVec2 a(left, bottom - (size.y + 10)), b(left + inner_w, bottom);
    ImDrawList *dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(a, b, lvk_u32(t.panel, 0.92f), 4.0f);
    dl->AddRect(a, b, lvk_u32(t.border), 4.0f, 0, 1.0f);
    // A null font and size 0 select ImGui's current font. The wrap width must equal the one used
    // for measuring above, or the text would not fit its box.
    dl->AddText(nullptr, 0.0f, ImVec2(a.x + 6, a.y + 5), lvk_u32(t.text), g_cover_line, nullptr, inner_w - 12);
    if (g_ui_probe) g_ui_probe(UiProbeItem{"toast", g_cover_line, a, b, true, lvk_u32(t.text), false});
}

// PS2 falls back to the drawn disc only without usable box art; with it, the is_disc test decides
// between the gallery and the plain box art. origin is the panel's content start, taken before the
// art moved the cursor.
void draw_art(LauncherModel *m, const LauncherTheme &t, Layout layout, float inner_w, float art_h, ImVec2 origin) {
    const bool boxart = g_boxart.id != 0 && g_boxart.width > 0 && g_boxart.height > 0;
    if (layout == Layout::kPs2 && !boxart) {
        draw_ps2_disc(t, inner_w, art_h);
    } else if (is_disc(m)) {
        draw_artwork_gallery(m, art_h, inner_w);
        if (m->profile->id && strcmp(m->profile->id, "psx") == 0) {
            // Toast before buttons: it reads the last item's rectangle, which the buttons would
            // change.
            draw_cover_toast(t, inner_w);
            draw_cover_buttons(m, t, origin, inner_w);
        }
    } else {
        hero_boxart_centered(g_boxart, art_h, inner_w);
    }
    vgap(10);
}

// ---------------------------------------------------------------------------
// Blocks under the art

void draw_ps2_body(LauncherModel *m, const LauncherTheme &t, float inner_w) {
    tui::text_wrapped(m->title ? m->title : "");
    vgap(12);
    if (ImGui::BeginTable("ps2_game_facts", 3, ImGuiTableFlags_SizingStretchProp)) {
        ImGui::TableSetupColumn("k", ImGuiTableColumnFlags_WidthFixed, 84.0f);
        ImGui::TableSetupColumn("v", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("status", ImGuiTableColumnFlags_WidthFixed, 1.0f);
        kv_row("Platform", m->console_name ? m->console_name : "PLAYSTATION 2", t, false, false, nullptr);
        if (has_text(m->region)) kv_row("Region", m->region, t, false, false, nullptr);
        if (m->has_rom) kv_row("Game ID", m->rom_file_name, t, false, false, nullptr);
        ImGui::EndTable();
    }
    // Only the model's own patterns count here, without the profile fallback of game_patterns, and
    // the button is gone while the game runs.
    if (!m->game_running && m->file_patterns && m->file_pattern_count > 0) {
        vgap(12);
        if (tui::button("Change Game...", ImVec2(inner_w, 34)))
            request_rom_picker(m, "Select game image", m->file_patterns, m->file_pattern_count, m->file_filter_label,
                               false);
    }
}

void draw_headline(LauncherModel *m, const LauncherTheme &t, float inner_w) {
    // Only a present and verified file gets the good colour and mark; no file, an unchecked one
    // and a wrong one all share the warning look.
    const bool ok = m->has_rom && m->rom_verdict == kVerdictVerified;
    char headline[64];
    launcher_model_rom_headline(m, headline);
    // The mark is counted as one font size wide plus the 6 px gap that SameLine uses below. With
    // font size 16 and a 120 px headline the row is 142 wide, so in a 300 px panel it is moved
    // right by 79.
    const float row_w = ImGui::GetFontSize() + 6 + text_w(headline);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (inner_w - row_w) * 0.5f);
    state_mark(ok, t, nullptr);
    ImGui::SameLine(0.0f, 6.0f);
    tui::text_colored(ok ? t.good : t.warn, headline);
    // The copy button belongs to the note, so without a note both are left out.
    // game_panel_art_height reserves their room under the same test.
    if (!m->rom_note[0]) return;
    vgap(4);
    tui::text_wrapped_colored(t.text_muted, m->rom_note);
    if (tui::small_button("Copy details")) {
        // Without a clipboard function in ImGui's IO a click does nothing, and the text is not
        // built.
        if (ImGui::GetIO().SetClipboardTextFn) {
            char details[2048];
            game_details_text(m, details, sizeof details);
            ImGui::SetClipboardText(details);
        }
    }
    // Refers to the last item, which is still the button because the click branch submits no
    // widget. A widget added in between would take over the tooltip.
    if (ImGui::IsItemHovered()) tui::tooltip("Copy this file's checksums and the required ROM");
}

void draw_facts(LauncherModel *m, const LauncherTheme &t, Layout layout) {
    vgap(10);
    if (ImGui::BeginTable("meta", 2, ImGuiTableFlags_SizingStretchProp)) {
        ImGui::TableSetupColumn("k", ImGuiTableColumnFlags_WidthFixed, 76.0f);
        ImGui::TableSetupColumn("v", ImGuiTableColumnFlags_WidthStretch);
        // The region is the game's image's: beside a file that is not it, the
        // row would say something false about that file.
        const bool file_is_not_it = m->has_rom && m->rom_verdict != kVerdictVerified &&
                                    m->rom_verdict != kVerdictNotVerified && m->rom_verdict != kVerdictNone;
        // A file not yet verified, or without a verdict, keeps the Region row; only a verdict that
        // tells against the file hides it.
        if (layout == Layout::kStandard && has_text(m->region) && !file_is_not_it)
            kv_row("Region", m->region, t, false, false, nullptr);
        kv_row("File", m->rom_file_name, t, false, false, nullptr);
        ImGui::EndTable();
    }
    vgap(12);
}

void draw_browse(LauncherModel *m, const LauncherTheme &t, float inner_w) {
    const char *noun = noun_of(m);
    // A set of discs puts the number on the button, as in "Browse For Disc 2"; 0 leaves it out.
    const int n = selected_disc_number(m);
    char label[48];
    if (n != 0)
        snprintf(label, sizeof label, "%s %s %d", "Browse For", noun, n);
    else
        snprintf(label, sizeof label, "%s %s", "Browse For", noun);
    // The limit given to strncat is the room left without the terminator: "Browse For Disc 2" has
    // 17 characters, so 48 - 17 - 1 = 30 may still be added.
    if (m->sbi_attach_fn) strncat(label, " / SBI", sizeof label - strlen(label) - 1);
    const Patterns p = game_patterns(m);
    if (tui::button(label, ImVec2(inner_w, 34))) {
        char title[64];
        if (n != 0)
            snprintf(title, sizeof title, "Select %s %d", noun, n);
        else
            snprintf(title, sizeof title, "Select %s%s", noun, m->sbi_attach_fn ? " / SBI" : "");
        request_rom_picker(m, title, p.list, p.count, p.label, false);
    }
    // The same question is asked in game_panel_art_height, which adds 84 px for the explanation
    // and the second button.
    if (!builtin_file_picker_should_be_offered()) return;
    tui::text_wrapped_colored(t.text_muted, g_native_picker_failed ? "The desktop file picker could not run."
                                                                   : "No desktop file picker (zenity/kdialog) found.");
    char builtin[64];
    snprintf(builtin, sizeof builtin, "%s %s (built-in)", "Browse For", noun);
    if (tui::button(builtin, ImVec2(inner_w, 28))) {
        char title[64];
        snprintf(title, sizeof title, "Select %s", noun);
        PickRequest request = rom_pick_request(m, title, p.list, p.count, p.label, false);
        // The callback keeps the bare model pointer, so the model must still exist when a file is
        // picked. A null path means no choice and leaves the current game as it is.
        request.on_pick = [m](const char *path) {
            if (path) launcher_model_set_rom(m, path);
        };
        // The request is moved away here and must not be used afterwards; on_pick has to be set
        // before this call.
        open_builtin_picker(m, std::move(request));
    }
}

void draw_system_file_block(const LauncherModel *m, const LauncherTheme &t) {
    vgap(10);
    char line[192];
    snprintf(line, sizeof line, "%s %s", m->system_file_name, "required");
    tui::text_wrapped_colored(t.warn, line);
    if (m->bios_note[0]) tui::text_wrapped_colored(t.text_muted, m->bios_note);
    tui::text_wrapped_colored(t.text_muted, "Select it in Settings > System.");
}

void draw_msu1_block(LauncherModel *m, const LauncherTheme &t, float inner_w) {
    vgap(10);
    // Both colours are pushed before the child begins, because its background and border are drawn
    // with the colours current at that moment. They are popped together after end_child, outside
    // the if, so the stack stays balanced when the child is clipped.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, lvk_vec4(t.panel_hovered));
    ImGui::PushStyleColor(ImGuiCol_Border, lvk_vec4(t.warn));
    // Height 0 with auto-resize lets the block grow with its wrapped note, so scrolling is turned
    // off.
    if (begin_child("msu1_patch_block", ImVec2(inner_w, 0), kChildBorder | kChildAutoResizeY,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse)) {
        tui::text_colored(t.warn, "MSU-1 patch available");
        tui::text_wrapped_colored(t.text_muted, has_text(m->msu1_note)
                                                    ? m->msu1_note
                                                    : "An MSU-1 patch exists for this game. Patch a copy beside your "
                                                      "ROM (the original is never modified)?");
        vgap(8);
        const float w = ImGui::GetContentRegionAvail().x;
        // The result is not needed here: on failure msu1_patch_rom has left the model unchanged,
        // so the offer stays and can be tried again.
        if (tui::button("Patch ROM", ImVec2(w, 32))) msu1_patch_rom(m);
        vgap(th_stack_gap(t));
        // The offer is tested again because the patch button above may already have dealt with it
        // in this frame. Skipping keeps the chosen file and records that the question was
        // answered.
        if (tui::button("Skip (Play Unpatched)", ImVec2(w, 32)) && m->msu1_offer_pending) {
            m->msu1_offer_pending = false;
            m->msu1_decided = true;
        }
    }
    end_child();
    ImGui::PopStyleColor(2);
}

void draw_save_block(LauncherModel *m, const LauncherTheme &t) {
    vgap(8);
    ImGui::PushStyleColor(ImGuiCol_Separator, lvk_vec4(t.border));
    ImGui::Separator();
    ImGui::PopStyleColor();
    vgap(6);
    draw_save_row(m, t);
}

}  // namespace

// ---------------------------------------------------------------------------

float game_panel_art_height(const LauncherModel *m, float visible_height, float inner_width) {
    // Starts from a fixed reserve per layout and adds each optional block. Example: standard
    // layout, one disc, battery save: 198 + 96 = 294. With 8 px window padding, a visible height
    // of 700 leaves 390, capped to 368; a height of 400 leaves 90, below 96, so the result is 0. A
    // block that gains height in draw_game_panel needs its number changed here too.
    const Layout layout = layout_of(m);
    const bool many = m->disc_count > 1;
    float reserve;
    if (layout == Layout::kDisc)
        reserve = many ? (m->profile->player_cards ? 464.0f : 434.0f) : 372.0f;
    else
        reserve = many ? 260.0f : 198.0f;
    if (m->has_battery_save) reserve += 96;
    if (has_password_save(m)) reserve += 96;
    if (system_file_block_shows(m)) reserve += 110;
    if (m->msu1_offer_pending) reserve += 198;
    if (builtin_file_picker_should_be_offered()) reserve += 84;
    // These texts wrap, so their height depends on the panel's width and is measured instead of
    // assumed.
    if (m->status_text[0]) reserve += wrapped_height(m->status_text, inner_width) + ImGui::GetStyle().ItemSpacing.y;
    // draw_headline, which shows this note, is not used by the disc layout. The extra 40 leaves
    // room for the gap and the "Copy details" button under the note.
    if (layout != Layout::kDisc && m->rom_note[0]) reserve += wrapped_height(m->rom_note, inner_width) + 40;
    const float art = std::min(visible_height - 2 * ImGui::GetStyle().WindowPadding.y - reserve, kArtMax);
    return art < kArtMin ? 0.0f : art;
}

// The theme must not be null. g_game_fill_h decides whether the panel fills the remaining height
// or shrinks to its content.
void panel_game_draw(LauncherModel *model, const LauncherTheme *theme) {
    draw_game_panel(model, *theme, g_game_fill_h);
}

void draw_game_panel(LauncherModel *m, const LauncherTheme &t, bool fill) {
    if (begin_child("game", ImVec2(0, 0), kChildBorder | (fill ? 0 : kChildAutoResizeY), 0)) {
        const float inner_w = ImGui::GetContentRegionAvail().x;
        // Taken before anything is drawn, because the cover buttons are placed relative to the
        // panel's top and not to the cursor after the art.
        const ImVec2 origin = ImGui::GetCursorPos();
        const Layout layout = layout_of(m);
        // The visible height comes from the frame's global: a panel that sizes itself to its
        // content cannot supply it, as its own height depends on the art.
        const float art_h = game_panel_art_height(m, g_game_visible_h, inner_w);
        if (art_h >= kArtMin) draw_art(m, t, layout, inner_w, art_h, origin);
        if (layout == Layout::kPs2) {
            draw_ps2_body(m, t, inner_w);
        } else {
            if (layout == Layout::kDisc)
                draw_verdict_block(m, t, inner_w, !m->profile->player_cards, true);
            else
                draw_headline(m, t, inner_w);
            draw_facts(m, t, layout);
            // A locked disc replaces the browse buttons with an explanation; draw_disc_selector
            // checks the same flag and draws nothing.
            if (m->disc_locked)
                tui::text_disabled_wrapped("This disc was chosen before the game started. To change it, quit and "
                                           "start again.");
            else
                draw_browse(m, t, inner_w);
            if (layout == Layout::kDisc && m->profile->player_cards) draw_disc_selector(m, t, inner_w, true);
            if (system_file_block_shows(m)) draw_system_file_block(m, t);
            if (m->status_text[0]) tui::text_wrapped_colored(t.warn, m->status_text);
            if (m->msu1_offer_pending) draw_msu1_block(m, t, inner_w);
            if (m->has_battery_save || has_password_save(m)) draw_save_block(m, t);
        }
    }
    end_child();
}

void hero_boxart_centered(const LauncherTexture &tex, float max_height, float avail_width) {
    // The theme is read from the global, not a parameter, so g_th must be set before this is
    // called.
    const LauncherTheme &t = *g_th;
    ImDrawList *dl = ImGui::GetWindowDrawList();
    if (tex.id != 0 && tex.width > 0 && tex.height > 0) {
        // Fits by height first, then by width if that is too wide, keeping the proportions. A
        // 600x800 picture at max_height 368 would be 276 wide; with 250 available it becomes 250
        // by about 333.
        float h = max_height, w = max_height * tex.width / (float)tex.height;
        if (w > avail_width) {
            w = avail_width;
            h = avail_width / tex.width * tex.height;
        }
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (avail_width - w) * 0.5f);
        const ImVec2 a = ImGui::GetCursorScreenPos(), b(a.x + w, a.y + h);
        dl->AddImageRounded((ImTextureID)(intptr_t)tex.id, a, b, ImVec2(0, 0), ImVec2(1, 1), IM_COL32_WHITE, 4.0f);
        dl->AddRect(a, b, lvk_u32(t.border), 4.0f, 0, 1.0f);
        ImGui::Dummy(ImVec2(w, h));
        ui_probe_last("art", "boxart", IM_COL32_WHITE);
        if (tex.cut) tui::text_disabled_wrapped("This picture is cut short or damaged: grey past where it stops.");
        return;
    }
    // Without a picture the frame keeps the full height and is 0.72 times as wide, or narrower in
    // a narrow column: height 200 gives width 144.
    const float W = std::min(avail_width, 0.72f * max_height), H = max_height;
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (avail_width - W) * 0.5f);
    const ImVec2 a = ImGui::GetCursorScreenPos(), b(a.x + W, a.y + H);
    dl->AddRectFilled(a, b, lvk_u32(t.panel_hovered), 6.0f);
    dl->AddRect(a, b, lvk_u32(t.border), 6.0f, 0, 1.0f);
    // Every part of the cartridge is a fraction of F, so the drawing scales as a whole; at W =
    // 144, F is 74.88. Body, bars and label are painted in that order, each over the one before.
    const float F = 0.52f * W;
    const ImVec2 c((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f);
    const ImVec2 la(c.x - F * 0.5f, c.y - 1.04f * F * 0.5f), lb(c.x + F * 0.5f, c.y + 1.04f * F * 0.5f);
    dl->AddRectFilled(la, lb, lvk_u32(t.accent_dim), 0.1f * F);
    // The bars start at 0.20, 0.44 and 0.68 of F and are 0.12 wide, so the last ends at 0.80 and
    // the row is symmetric. They begin 0.052 F above the body's top edge and reach 0.104 F into
    // it.
    for (int i = 0; i < 3; ++i) {
        const ImVec2 ca(la.x + (0.2f + 0.24f * i) * F, la.y - 0.052f * F);
        dl->AddRectFilled(ca, ImVec2(ca.x + 0.12f * F, ca.y + 0.156f * F), lvk_u32(t.accent), 0.03f * F);
    }
    dl->AddRectFilled(ImVec2(la.x + 0.16f * F, la.y + 0.312f * F), ImVec2(lb.x - 0.16f * F, lb.y - 0.1664f * F),
                      lvk_u32(t.panel), 0.04f * F);
    ImGui::Dummy(ImVec2(W, H));
    ui_probe_last("art", "cartridge", lvk_u32(t.panel_hovered));
}

void draw_disc_selector(LauncherModel *m, const LauncherTheme &t, float width, bool framed) {
    if (m->disc_locked || m->disc_count < 2) return;
    const int selected = std::clamp(m->disc_index, 0, m->disc_count - 1);
    // A made-up name is written to the disc's own buffer in the model, so the returned pointer
    // stays valid after the call and labels of different discs do not overwrite each other. i must
    // be a valid index of disc_labels.
    auto label_of = [m](int i) -> const char * {
        if (!m->discs) return "";
        if (has_text(m->discs[i].label)) return m->discs[i].label;
        snprintf(m->disc_labels[i], sizeof m->disc_labels[i], "Disc %d", m->discs[i].number > 0 ? m->discs[i].number : i + 1);
        return m->disc_labels[i];
    };
    const ImGuiStyle &style = ImGui::GetStyle();
    float combo_w = width;
    ImVec2 box_a, box_b;
    if (framed) {
        vgap(10);
        box_a = ImGui::GetCursorScreenPos();
        // One framed row plus 8 px above and below: font size 16 and padding 3 give 16 + 6 + 16 =
        // 38. The box is painted first so that the text and the combo lie on top.
        box_b = ImVec2(box_a.x + width, box_a.y + ImGui::GetFontSize() + 2 * style.FramePadding.y + 16);
        ImDrawList *dl = ImGui::GetWindowDrawList();
        dl->AddRectFilled(box_a, box_b, lvk_u32(t.panel_hovered), style.ChildRounding);
        dl->AddRect(box_a, box_b, lvk_u32(t.border), style.ChildRounding, 0, 1.0f);
        ImGui::SetCursorScreenPos(ImVec2(box_a.x + 12, box_a.y + 8));
        ImGui::AlignTextToFramePadding();
        tui::text_colored(t.text_muted, "Disc to boot");
        ImGui::SameLine(0.0f, 12.0f);
        // What is left of the row after the caption, ending 12 px before the box's right edge. It
        // must be computed after SameLine, when the cursor stands where the combo begins.
        combo_w = box_b.x - 12 - ImGui::GetCursorScreenPos().x;
    } else {
        tui::text_colored(t.text_muted, "Disc Selection");
        vgap(4);
    }
    ImGui::SetNextItemWidth(combo_w);
    if (ImGui::BeginCombo("##disc_selection", label_of(selected))) {
        for (int i = 0; i < m->disc_count; ++i) {
            // The index keeps entries apart for ImGui when two discs carry the same label.
            ImGui::PushID(i);
            // Compares with the raw index, not the clamped one. With disc_index 5 in a set of
            // three, the third entry is highlighted, yet clicking it still selects index 2 and so
            // repairs the stale value.
            if (tui::selectable(label_of(i), i == selected) && i != m->disc_index) launcher_model_select_disc(m, i);
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    if (framed) {
        // The box is one item, so the next block starts under it.
        ImGui::SetCursorScreenPos(box_a);
        ImGui::Dummy(ImVec2(width, box_b.y - box_a.y));
    } else {
        vgap(10);
    }
}

void game_details_text(const LauncherModel *m, char *out, size_t size) {
    if (!out || size == 0) return;
    // The lines below are appended, so the buffer must begin as an empty string whatever it held
    // before.
    out[0] = '\0';
    char headline[64];
    launcher_model_rom_headline(m, headline);
    lm_appendf(out, size, "%s: %s\n", m->title ? m->title : "", headline);
    lm_appendf(out, size, "File: %s\n", m->has_rom ? m->rom_path : "(none)");
    // SHA-256 stands for all three checksums: when it is empty, none of them is listed.
    if (m->rom_sha256[0]) {
        lm_appendf(out, size, "SHA-256: %s\n", m->rom_sha256);
        lm_appendf(out, size, "SHA-1: %s\n", m->rom_sha1);
        lm_appendf(out, size, "CRC32: %s\n", m->rom_crc32);
    }
    if (m->rom_identified_as[0]) lm_appendf(out, size, "Identified as: %s\n", m->rom_identified_as);
    char need[640];
    lm_rom_requirement(m, need);
    if (need[0]) lm_appendf(out, size, "Required: %s\n", need);
    if (m->rom_note[0]) lm_appendf(out, size, "%s\n", m->rom_note);
}

void msu1_output_path(const char *rom_path, char *out, size_t size) {
    if (!out || size == 0) return;
    const char *path = rom_path ? rom_path : "";
    const char *slash = nullptr;
    // Both separators count, and the last one wins. The extension is then looked for in the name
    // only, so a dot in a folder's name is not taken for it.
    for (const char *p = path; *p; ++p)
        if (*p == '/' || *p == '\\') slash = p;
    const char *name = slash ? slash + 1 : path;
    const char *dot = strrchr(name, '.');
    const int dir_len = (int)(name - path);
    const int stem_len = dot ? (int)(dot - name) : (int)strlen(name);
    // Only the last dot splits the name: "Game.v1.sfc" becomes "Game.v1.msu1.sfc", and "Title"
    // without a dot becomes "Title.msu1". The result is cut at 600 bytes even for a larger buffer,
    // matching the path buffer in msu1_patch_rom.
    snprintf(out, size < 600 ? size : 600, "%.*s%.*s.msu1%s", dir_len, path, stem_len, name, dot ? dot : "");
}

// Reads game and patch into memory, applies the patch there and writes the result under the new
// name. Every failing step returns before the model is touched, so the old file stays chosen.
bool msu1_patch_rom(LauncherModel *m) {
    if (!m->msu1_offer_pending || !m->has_rom || !has_text(m->msu1_patch_path)) return false;
    uint8_t *game = nullptr, *patch = nullptr, *out = nullptr;
    size_t game_size = 0, patch_size = 0, out_size = 0;
    if (!lm_read_whole_file(m->rom_path, &game, &game_size)) return false;
    if (!lm_read_whole_file(m->msu1_patch_path, &patch, &patch_size)) {
        // The buffers belong to this function and are released with free; the game has already
        // been read when the patch cannot be.
        free(game);
        return false;
    }
    const bool ok = ips_apply(game, game_size, patch, patch_size, &out, &out_size);
    free(game);
    free(patch);
    if (!ok) {
        fprintf(stderr, "launcher: IPS patch failed (%s)\n", m->msu1_patch_path);
        return false;
    }
    char path[600];
    msu1_output_path(m->rom_path, path, sizeof path);
    // 0 means written; another value is the reason, which user_file_reason turns into text. The
    // output buffer is not needed after this call and is freed on both outcomes.
    const int why = user_file_replace_unlinked(path, out, out_size);
    free(out);
    if (why != 0) {
        fprintf(stderr, "launcher: cannot write %s: %s\n", path, user_file_reason(why));
        return false;
    }
    fprintf(stderr, "launcher: wrote MSU-1 patched ROM: %s\n", path);
    // Reached only once the copy is complete on disk, so the model is not pointed at a file that
    // was not written.
    m->msu1_decided = true;
    launcher_model_set_rom(m, path);
    return true;
}

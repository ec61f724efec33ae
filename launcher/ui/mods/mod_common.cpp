// What the mods pages share: records made safe to read, the console tests,
// the BIOS re-check after a stored change, and links that open only web
// addresses (a provider's URL is data; file or custom schemes are shown as
// plain text).
#include <SDL.h>

#include <cstring>
#include <strings.h>

#include "imgui_compat.h"
#include "launcher_widgets.h"
#include "mod_screens.h"

namespace {

// Cuts the text at its last byte, whatever filled the array. A shorter text keeps its own end; one
// that fills all N bytes loses its last character. N comes from the array type, so passing a plain
// pointer does not compile.
template <size_t N>
void end(char (&text)[N]) {
    text[N - 1] = '\0';
}

// Goes through all eight slots instead of stopping at a link count, so no count has to be right
// for the texts to end.
void end_links(TarvexLauncherCModAuthorLink *links) {
    for (int i = 0; i < 8; ++i) {
        end(links[i].name);
        end(links[i].url);
    }
}

}  // namespace

void mod_terminate(TarvexLauncherCModFeature *r) {
    end(r->id), end(r->package_id), end(r->package_version), end(r->package_name), end(r->name), end(r->author);
    end_links(r->links);
    end(r->description), end(r->homepage_label), end(r->homepage_url), end(r->group), end(r->status);
}

void mod_terminate(TarvexLauncherCModPackage *r) {
    end(r->id), end(r->version), end(r->name), end(r->author);
    end_links(r->links);
    end(r->description), end(r->license), end(r->homepage_label), end(r->homepage_url), end(r->status);
}

void mod_terminate(TarvexLauncherCModOption *r) {
    end(r->id), end(r->label), end(r->description), end(r->group), end(r->value), end(r->default_value);
}

void mod_terminate(TarvexLauncherCModChoice *r) { end(r->value), end(r->label); }

void mod_terminate(TarvexLauncherCModResource *r) {
    end(r->id), end(r->label), end(r->description), end(r->value), end(r->status), end(r->file_patterns),
        end(r->file_description), end(r->kind);
}

void mod_terminate(TarvexLauncherCModVersion *r) { end(r->text); }

void mod_terminate(TarvexLauncherCModDiagnostic *r) {
    end(r->resource), end(r->message), end(r->other_package), end(r->other_feature);
}

// Compares whole ids, case included; id must not be null. The feature list, Quick Mods and Disable
// all pass over the packages named here.
bool mod_console_settings_package(const char *id) {
    static const char *const kConsoleSettings[] = {
        "psx.enhancement.crt-filter", "psx.enhancement.image-filtering", "psx.enhancement.internal-resolution",
        "psx.enhancement.pgxp",       "psx.enhancement.enhanced-audio",  "psx.feature.rewind",
        "psx.runtime.settings"};
    for (const char *name : kConsoleSettings)
        if (strcmp(id, name) == 0) return true;
    return false;
}

// A missing model, profile or id gives false. Where it gives true, change_mod_feature refuses to
// switch until mod_game_verified holds.
bool mods_need_verified_game(const LauncherModel *m) {
    const char *id = m && m->profile ? m->profile->id : nullptr;
    if (!id) return false;
    for (const char *name : {"psx", "psp", "psvita", "cdi"})
        if (strcmp(id, name) == 0) return true;
    return false;
}

// All three must hold, so a verified verdict without a path does not count. m must not be null
// here.
bool mod_game_verified(const LauncherModel *m) {
    return m->has_rom && m->rom_path[0] && m->rom_verdict == kVerdictVerified;
}

// Without a system file, or with neither check callback set, nothing is refreshed.
void mod_refresh_bios(LauncherModel *m) {
    if (m->has_system_file && (m->bios_verify_fn || m->bios_check_fn)) launcher_model_refresh_bios_status(m);
}

// The scheme matches in either case, and a null url is refused.
bool mod_url_openable(const char *url) {
    return url && (strncasecmp(url, "http://", 7) == 0 || strncasecmp(url, "https://", 8) == 0);
}

bool mod_open_url(const char *url) { return mod_url_openable(url) && SDL_OpenURL(url) == 0; }

void mod_link(const char *label, const char *url, const LauncherTheme &t) {
    if (!mod_url_openable(url)) {
        tui::text(label);
        return;
    }
    // The url keys the id, so links that share a label but lead to different pages stay separate
    // widgets.
    ImGui::PushID(url);
    const bool clicked = lvk::text_link(label, lvk_u32(t.accent));
    ui_probe_last("link", label, lvk_u32(t.accent));
    if (clicked) mod_open_url(url);
    if (ImGui::IsItemHovered()) tui::tooltip(url);
    ImGui::PopID();
}

// Cover pictures of disc consoles: the gallery of the images in the folder
// named after the disc's serial (inline with arrows, and the enlarged
// "Cover gallery" popup), and, for the PlayStation profile, the fetch button
// that hands a download to the core's detached cover worker and loads the
// saved cover as the box art.
//  - The job is polled with state and notify read in one hold of the lock:
//    read apart, a worker finishing between the two reads would leave
//    "Fetching the cover..." showing and the cover never loaded.
//  - The lock and the job are the core's statics, never destroyed, so a
//    worker still running at exit never touches a dead mutex.
//  - The gallery decodes once per serial, within a total pixel budget.
#include <pthread.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "cover_art.h"
#include "dashboard.h"
#include "imgui_compat.h"
#include "launcher_frame.h"
#include "launcher_widgets.h"

namespace fs = std::filesystem;

// key holds the serial last scanned, index the picture shown and open the state of the enlarged
// popup. The images are owned here and released by clear().
ArtworkGallery g_artwork;
// Empty while no game folder is known; then no download starts and cover_show loads nothing.
std::string g_cover_path;
// -1 means not looked up yet, 0 that no curl was found and 1 that it was. poll_job looks it up
// once, and the fetch button needs 1.
int32_t g_cover_tool = -1;
char g_cover_line[200];
double g_cover_line_until;
// Textures in this file are loaded and freed through this pair, so replace both together: what one
// loader made must go back to its matching free function.
LauncherTexture (*g_art_texture_load)(const char *path) = launcher_texture_load;
void (*g_art_texture_free)(LauncherTexture *texture) = launcher_texture_free;
// start_download copies this function and its user pointer into the job under the lock, so a
// change here reaches the next download and not one already running.
LauncherCoverFetchFn g_cover_fetch = launcher_cover_fetch_curl;
void *g_cover_fetch_user;

namespace {

// Decoded pixels the gallery keeps at most (bounds its texture memory).
constexpr long long kGalleryPixelBudget = 33554432;
// Files that are no picture fill no budget, so the work is bounded too: a
// disc's folder holds its covers (front, back, disc, spine) and a few more,
// and the budget keeps 32 pictures of 1024 x 1024. Twice that many are
// opened, in rank order, of the first 1,024 entries looked at.
constexpr size_t kGalleryFilesMax = 64;
constexpr int kGalleryEntriesMax = 1024;
constexpr double kCoverLineSeconds = 8.0;

bool has_texture(const LauncherTexture &t) { return t.id != 0 && t.width > 0 && t.height > 0; }

// The text comes with its expiry, 8 seconds from now on ImGui's clock, so each new message
// restarts the time. An empty text clears the line.
void set_cover_line(const char *text) {
    snprintf(g_cover_line, sizeof g_cover_line, "%s", text);
    g_cover_line_until = ImGui::GetTime() + kCoverLineSeconds;
}

// Code 2 is the one that makes poll_job load the picture. Codes 1 and 6 are also passed in
// directly, for a started download and for a disc without a serial.
const char *result_line(int result) {
    switch (result) {
    case 1: return "Fetching the cover...";
    case 2: return "Cover saved.";
    case 3: return "No cover for this disc at the source.";
    case 4: return "The cover could not be fetched (no network?).";
    case 5: return "The file that came back is not a picture.";
    case 6: return "This disc has no serial to look up.";
    case 7: return "This system has no curl to fetch the cover with.";
    case 8: return "The cover could not be saved in the game folder.";
    case 9: return "This game does not name a place to fetch covers from.";
    default: return "";
    }
}

void set_cover_path(const LauncherModel *m) {
    // The file name is appended with no separator, so game_dir must end in a slash: "/games/a/"
    // gives "/games/a/launcher-cover.jpg".
    g_cover_path = m && m->game_dir[0] ? std::string(m->game_dir) + "launcher-cover.jpg" : std::string();
}

// ---------------------------------------------------------------------------
// Job

void poll_job(LauncherModel *m) {
    if (g_cover_tool == -1) {
        char tool[1024];
        g_cover_tool = cover_tool_path(tool) ? 1 : 0;
    }
    pthread_mutex_lock(&g_cover_lock);
    const int state = g_cover_job.state, result = g_cover_job.result, notify = g_cover_job.new_result;
    // Lowering the flag in the same hold makes a result act once, instead of reloading the cover
    // every frame. A flag raised after the unlock stays up for the next frame.
    g_cover_job.new_result = 0;
    pthread_mutex_unlock(&g_cover_lock);
    if (notify) {
        // State 1 is a running job, 2 a finished one and 0 an idle one.
        if (state == 1) {
            set_cover_line(result_line(1));
        } else if (state == 2) {
            if (result == 2) cover_show(m);
            set_cover_line(result_line(result));
        } else if (state == 0) {
            set_cover_line("");
        }
    }
    // Fills the path in once the game folder is known. A path already set is left as it is here;
    // cover_show works it out anew.
    if (m->game_dir[0] && g_cover_path.empty()) set_cover_path(m);
}

bool job_running() {
    pthread_mutex_lock(&g_cover_lock);
    // The answer can be out of date as soon as the lock is released, so it serves for drawing the
    // button; start_download tests the state again under the lock.
    const bool running = g_cover_job.state == 1;
    pthread_mutex_unlock(&g_cover_lock);
    return running;
}

// The serials to try: the disc's own, then the first disc's of a set when
// another disc is selected.
int serial_candidates(const LauncherModel *m, char out[2][16]) {
    // With disc_index 1 in a set of 3, the result can be two serials: the selected disc's, then
    // the first disc's. With disc_index 0 the second step is skipped.
    int n = 0;
    if (m->disc_serial[0]) snprintf(out[n++], 16, "%.15s", m->disc_serial);
    if (m->disc_count > 1 && m->discs && m->disc_verify_fn) {
        const int selected = std::clamp(m->disc_index, 0, m->disc_count - 1);
        if (selected != 0) {
            // A non-empty path in disc_paths wins over the one in the disc list.
            const char *first = m->disc_paths[0][0] ? m->disc_paths[0] : m->discs[0].path;
            TarvexLauncherCDiscVerify r{};
            if (first && m->disc_verify_fn(first, &r)) {
                // The callback may fill the whole array, so the last byte is set to zero before
                // the serial is read as a string.
                r.serial[sizeof r.serial - 1] = '\0';
                if (r.serial[0]) snprintf(out[n++], 16, "%.15s", r.serial);
            }
        }
    }
    return n;
}

void start_download(LauncherModel *m) {
    char candidates[2][16];
    // Gathered before the lock is taken, since checking the first disc goes through a callback
    // that could be slow and the frame loop takes this lock too.
    const int count = serial_candidates(m, candidates);
    if (count == 0) {
        set_cover_line(result_line(6));
        return;
    }
    if (g_cover_path.empty() || g_cover_path.size() > 1024) return;

    pthread_mutex_lock(&g_cover_lock);
    // One job object serves all downloads, so its fields must not be rewritten while a worker is
    // using them.
    if (g_cover_job.state == 1) {
        pthread_mutex_unlock(&g_cover_lock);
        return;
    }
    LauncherCoverJob &job = g_cover_job;
    job.serial_count = 0;
    for (int i = 0; i < count && job.serial_count < 4; ++i) {
        char serial[11];
        // Candidates are compared in the form launcher_cover_serial gives them, so two spellings
        // that come out the same are tried once. One it refuses is skipped.
        if (!launcher_cover_serial(candidates[i], serial)) continue;
        bool seen = false;
        for (int k = 0; k < job.serial_count; ++k) seen = seen || strcmp(job.serials[k], serial) == 0;
        if (!seen) snprintf(job.serials[job.serial_count++], sizeof job.serials[0], "%s", serial);
    }
    const char *tpl = m->cover_url_template ? m->cover_url_template : "";
    // A template that does not fit is passed on empty rather than cut short, because a shortened
    // address would point somewhere else.
    snprintf(job.url_template, sizeof job.url_template, "%s", strlen(tpl) < sizeof job.url_template ? tpl : "");
    snprintf(job.destination, sizeof job.destination, "%s", g_cover_path.c_str());
    job.fetch = g_cover_fetch;
    job.fetch_user = g_cover_fetch_user;
    memset(job.found_serial, 0, sizeof job.found_serial);
    // Drops a notice left from the previous job, so poll_job does not report an old result for
    // this download.
    job.new_result = 0;
    // The result starts as 4, could not be fetched, so a job that ends without setting another one
    // reads as a failure and not as a saved cover.
    job.result = 4;
    job.state = 1;
    pthread_mutex_unlock(&g_cover_lock);

    pthread_t thread;
    if (pthread_create(&thread, nullptr, cover_thread_main, &g_cover_job) != 0) {
        pthread_mutex_lock(&g_cover_lock);
        // No worker exists to finish the job, so the state goes back to idle here; left at 1, it
        // would keep the button disabled and refuse later downloads.
        g_cover_job.state = 0;
        pthread_mutex_unlock(&g_cover_lock);
        return;
    }
    // Nobody joins the thread, so detaching lets the system release it when it ends. The job it
    // was given is a static and outlives this call.
    pthread_detach(thread);
    set_cover_line(result_line(1));
}

void draw_download_glyph(ImDrawList *dl, ImVec2 o, ImU32 c) {
    // Offsets are pixels from the top left corner of the 30 x 30 button: three lines form the down
    // arrow, three the tray under it.
    auto at = [o](float x, float y) { return ImVec2(o.x + x, o.y + y); };
    dl->AddLine(at(15, 18), at(15, 7), c, 2.0f);
    dl->AddLine(at(15, 18.5f), at(10, 13), c, 2.0f);
    dl->AddLine(at(15, 18.5f), at(20, 13), c, 2.0f);
    dl->AddLine(at(7, 23), at(7, 19), c, 2.0f);
    dl->AddLine(at(23, 23), at(7, 23), c, 2.0f);
    dl->AddLine(at(23, 19), at(23, 23), c, 2.0f);
}

void draw_fetch_button(LauncherModel *m, const LauncherTheme &t, ImVec2 origin, float width) {
    const bool enabled = g_cover_tool == 1 && !job_running() && m->game_dir[0];
    ImGui::SetCursorPos(ImVec2(origin.x + width - 30, origin.y));
    ImGui::BeginDisabled(!enabled);
    const bool pressed = ImGui::InvisibleButton("##cover_fetch", ImVec2(30, 30));
    // ImGui reports a disabled item as not hovered by default, so a disabled button keeps its
    // plain colours.
    const bool hovered = ImGui::IsItemHovered();
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    ImDrawList *dl = ImGui::GetWindowDrawList();
    const float rounding = th_frame_rounding(t);
    dl->AddRectFilled(a, b, lvk_u32(hovered ? t.control_hovered : t.control), rounding);
    dl->AddRect(a, b, lvk_u32(t.border), rounding, 0, 1.0f);
    const ImU32 glyph = enabled ? lvk_u32(hovered ? t.accent : t.text) : lvk_u32(t.text_muted, 0.45f);
    draw_download_glyph(dl, a, glyph);
    ImGui::RenderNavHighlight(ImRect(a, b), ImGui::GetItemID());  // an invisible button draws no focus ring
    ui_probe_last("button", "##cover_fetch", glyph);
    ImGui::EndDisabled();
    if (lvk::item_hovered_for(lvk::kHoverDelayNormal, true)) {
        // The missing folder is named first, since a cover could not be saved even with curl
        // present. The download text also shows while a job is running and the button is disabled.
        if (!m->game_dir[0])
            tui::tooltip("The game folder is not known, so a cover cannot be saved.");
        else if (g_cover_tool == 1)
            tui::tooltip("Downloads this game's cover and saves it in the\ngame folder (launcher-cover.jpg).");
        else
            tui::tooltip("This system has no curl to fetch the cover with.");
    }
    if (pressed && enabled) start_download(m);
}

// ---------------------------------------------------------------------------
// Gallery

fs::path gallery_base(const LauncherModel *m) {
    if (m->artwork_root && *m->artwork_root) return fs::path(m->artwork_root);
    std::string root = fs::path(asset("")).lexically_normal().string();
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return fs::path(root) / "artwork";
}

void rescan(const LauncherModel *m) {
    g_artwork.clear();
    // Stored before the scan and kept even when nothing is found; otherwise draw_artwork_gallery
    // would see a different serial and scan the folder again every frame.
    g_artwork.key = m->disc_serial;
    g_artwork.files = launcher_artwork::scan(gallery_base(m), g_artwork.key);
    long long total = 0;
    for (size_t i = 0; i < g_artwork.files.size(); ++i) {
        const fs::path &file = g_artwork.files[i];
        // i counts files opened, not pictures kept, so files that fail to load use up the limit of
        // 64 too.
        if (i == kGalleryFilesMax) {
            fprintf(stderr, "[launcher] %s: opened its first %zu pictures; the rest are not shown\n",
                    file.parent_path().c_str(), kGalleryFilesMax);
            break;
        }
        LauncherTexture tex = g_art_texture_load(file.c_str());
        if (tex.id == 0) continue;
        // Widened before multiplying, so large dimensions do not overflow an int.
        const long long pixels = (long long)tex.width * tex.height;
        // A picture over the budget is freed and skipped, and the loop goes on because a smaller
        // one may still fit. After 31 pictures of 1024 x 1024, 1,048,576 pixels are left: one of
        // 2048 x 2048 is skipped, while another of 1024 x 1024 fits exactly.
        if (tex.width <= 0 || tex.height <= 0 || total + pixels > kGalleryPixelBudget) {
            g_art_texture_free(&tex);
            continue;
        }
        total += pixels;
        g_artwork.images.push_back(tex);
    }
}

// Gallery pictures come before the box art, and null means there is neither. The pointer refers to
// the gallery's vector or to g_boxart, so do not keep it past a rescan or cover_show.
const LauncherTexture *shown_picture() {
    if (!g_artwork.images.empty()) return &g_artwork.images[std::min(g_artwork.index, g_artwork.images.size() - 1)];
    return has_texture(g_boxart) ? &g_boxart : nullptr;
}

// The picture fitted into w x h, centred horizontally at the cursor, with an
// invisible button over it; true when pressed.
bool fitted_picture(const LauncherTexture &tex, ImVec2 top_left, float w, float h, const char *id) {
    // The smaller ratio keeps the whole picture visible: 400 x 400 in a 300 x 200 area scales by
    // 0.5 to 200 x 200 and starts 50 pixels in. Small pictures are enlarged. Both dimensions must
    // be above zero.
    const float scale = std::min(w / tex.width, h / tex.height);
    const ImVec2 size(tex.width * scale, tex.height * scale);
    const ImVec2 a(top_left.x + (w - size.x) * 0.5f, top_left.y);
    ImGui::SetCursorScreenPos(a);
    // ImGui does not accept an invisible button of zero size, so a very thin picture still gets
    // one pixel each way.
    const bool pressed = ImGui::InvisibleButton(id, ImVec2(std::max(size.x, 1.0f), std::max(size.y, 1.0f)));
    ImGui::GetWindowDrawList()->AddImage((ImTextureID)(intptr_t)tex.id, a, ImVec2(a.x + size.x, a.y + size.y));
    ImGui::RenderNavHighlight(ImRect(a, ImVec2(a.x + size.x, a.y + size.y)), ImGui::GetItemID());
    ui_probe_last("image", id, IM_COL32_WHITE);
    return pressed;
}

void draw_enlarged() {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowSize(ImVec2(display.x * 0.8f, display.y * 0.85f), ImGuiCond_Appearing);
    if (!ImGui::BeginPopupModal("Cover gallery", &g_artwork.open, ImGuiWindowFlags_NoSavedSettings)) return;
    const ImGuiStyle &style = ImGui::GetStyle();
    // The height of one button line with its spacing; two of them are kept free under the picture
    // for Close. Padding 3, font 13 and spacing 4 give 23, so 46 pixels are held back.
    const float row = 2 * style.FramePadding.y + ImGui::GetFontSize() + style.ItemSpacing.y;
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    if (const LauncherTexture *pic = shown_picture())
        fitted_picture(*pic, ImGui::GetCursorScreenPos(), std::max(avail.x, 1.0f), std::max(avail.y - 2 * row, 1.0f),
                       "##large_cover");
    if (tui::button("Close")) {
        g_artwork.open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

}  // namespace

// ---------------------------------------------------------------------------

namespace launcher_artwork {

int rank(const fs::path &p) {
    // The tests run in order on the lower-case name, so "Disc_Front.png" ranks 0 as a front and
    // not 2 as a disc. A name with none of the words ranks 3.
    std::string name = p.filename().string();
    for (char &c : name) c = (char)tolower((unsigned char)c);
    if (name.find("front") != std::string::npos) return 0;
    if (name.find("back") != std::string::npos) return 1;
    if (name.find("disc") != std::string::npos) return 2;
    return 3;
}

// Directory order is not fixed, so equal ranks fall back to the path text, which gives the same
// gallery order on each scan. Capitals sort before small letters there.
bool before(const fs::path &a, const fs::path &b) {
    const int ra = rank(a), rb = rank(b);
    if (ra != rb) return ra < rb;
    return a.string() < b.string();  // byte by byte, a prefix first
}

bool serial_is_folder_name(const std::string &key) {
    // The key is joined to the base path, so it must stay a single folder name. A slash or a
    // leading dot could lead out of the base folder, and an absolute path would replace it.
    if (key.empty() || key.size() > 64 || key[0] == '.') return false;
    for (char c : key)
        if (!isalnum((unsigned char)c) && c != '-' && c != '.' && c != '_') return false;
    return true;
}

std::vector<fs::path> scan(const fs::path &base, const std::string &key) {
    std::vector<fs::path> out;
    if (!serial_is_folder_name(key)) return out;
    std::error_code ec;
    fs::path folder = fs::absolute(base / key, ec);
    if (ec) return out;
    folder = folder.lexically_normal();
    // A missing folder sets ec instead of throwing; the loop then does not run and the list stays
    // empty. An error while stepping ends the loop the same way, keeping what was found.
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    for (int seen = 0; !ec && it != fs::directory_iterator(); it.increment(ec), ++seen) {
        // Counts every entry, pictures or not. The cut comes before sorting, so in a larger folder
        // the ranking covers just the entries looked at.
        if (seen == kGalleryEntriesMax) {
            fprintf(stderr, "[launcher] %s: looked at its first %d entries; the rest are not shown\n",
                    folder.c_str(), kGalleryEntriesMax);
            break;
        }
        // Has its own error code, so one unreadable entry is skipped without ending the loop
        // through ec.
        std::error_code entry_ec;
        if (!fs::is_regular_file(it->path(), entry_ec) || entry_ec) continue;  // links followed
        std::string ext = it->path().extension().string();
        for (char &c : ext) c = (char)tolower((unsigned char)c);
        if (ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".tga") out.push_back(it->path());
    }
    std::sort(out.begin(), out.end(), before);
    return out;
}

}  // namespace launcher_artwork

void ArtworkGallery::clear() {
    // The textures must be freed before the vector drops them, since the vector holds plain
    // handles. Emptying the key makes the next draw with a serial scan again.
    for (LauncherTexture &t : images) g_art_texture_free(&t);
    images.clear();
    files.clear();
    key.clear();
    index = 0;
    open = false;
}

bool cover_applies(const LauncherModel *model) {
    return model && model->profile && model->profile->id && strcmp(model->profile->id, "psx") == 0;
}

void cover_show(LauncherModel *model) {
    set_cover_path(model);
    if (g_cover_path.empty() || !launcher_cover_check_file(g_cover_path.c_str())) return;
    // The new picture is loaded before the old box art is freed, so a file that fails to load
    // leaves the present art in place.
    LauncherTexture tex = g_art_texture_load(g_cover_path.c_str());
    if (!has_texture(tex)) {
        g_art_texture_free(&tex);
        return;
    }
    g_art_texture_free(&g_boxart);
    g_boxart = tex;
}

void draw_cover_buttons(LauncherModel *model, const LauncherTheme &theme, ImVec2 origin, float width) {
    // Polled before the early return, so a finished download is still noticed on frames where the
    // button is not drawn.
    poll_job(model);
    if (has_texture(g_boxart) || !g_artwork.images.empty() || !launcher_cover_template_ok(model->cover_url_template))
        return;
    // The button is laid over the cover area, so the cursor is put back and the layout after it
    // does not move.
    const ImVec2 saved = ImGui::GetCursorPos();
    draw_fetch_button(model, theme, origin, width);
    ImGui::SetCursorPos(saved);
}

void draw_artwork_gallery(LauncherModel *model, float height, float width) {
    if (g_artwork.key != model->disc_serial) rescan(model);
    const LauncherTexture *pic = shown_picture();
    if (!pic) {
        hero_boxart_centered(LauncherTexture{}, height, width);
        tui::text_disabled_wrapped("No readable cover images in this folder.");
        return;
    }
    const size_t n = g_artwork.images.size();
    const ImGuiStyle &style = ImGui::GetStyle();
    // With two or more pictures, each side keeps a strip one arrow wide plus 4 pixels; a single
    // picture gets the full width.
    const float margin = n >= 2 ? 2 * style.FramePadding.y + ImGui::GetFontSize() + 4 : 0.0f;
    const ImVec2 top = ImGui::GetCursorScreenPos();
    const float area_w = std::max(width - 2 * margin, 1.0f);
    if (fitted_picture(*pic, ImVec2(top.x + margin, top.y), area_w, height, "##enlarge_cover")) {
        g_artwork.open = true;
        ImGui::OpenPopup("Cover gallery");
    }
    if (ImGui::IsItemHovered()) tui::tooltip("Click to enlarge");
    if (n >= 2) {
        const float arrow_y = top.y + (height - ImGui::GetFrameHeight()) * 0.5f;
        ImGui::SetCursorScreenPos(ImVec2(top.x, arrow_y));
        // The index is unsigned, so n is added before taking one away: from 0 with 3 pictures, (0
        // + 3 - 1) % 3 gives 2, the last one.
        if (ImGui::ArrowButton("##cover_previous", ImGuiDir_Left)) g_artwork.index = (g_artwork.index + n - 1) % n;
        ui_probe_last("button", "##cover_previous", 0);
        ImGui::SetCursorScreenPos(ImVec2(top.x + width - ImGui::GetFrameHeight(), arrow_y));
        if (ImGui::ArrowButton("##cover_next", ImGuiDir_Right)) g_artwork.index = (g_artwork.index + 1) % n;
        ui_probe_last("button", "##cover_next", 0);
    }
    // The picture and arrows were placed by absolute position. Going back to the top and claiming
    // the whole area puts what follows below it, whatever the picture's size.
    ImGui::SetCursorScreenPos(top);
    ImGui::Dummy(ImVec2(width, height));
    if (n >= 2) {
        char counter[32];
        snprintf(counter, sizeof counter, "%u / %u", (unsigned)(g_artwork.index + 1), (unsigned)n);
        tui::text_disabled_wrapped(counter);
    }
    // Called every frame at the same ID level as OpenPopup above, because ImGui matches a popup by
    // its name within the current ID stack.
    draw_enlarged();
}

// The UI probe's recorder and its file (see ui_probe.h).
#include "ui_probe.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "launcher_ui.h"
#include "launcher_widgets.h"

namespace {

// The two lists trade places when a frame ends, so readers of the finished frame never see one
// that is half drawn.
std::vector<ProbeItem> s_frame;     // being drawn
std::vector<ProbeItem> s_finished;  // the frame drawn last

// A null kind or label is stored as an empty string, so matching and writing need no null checks.
void record(const UiProbeItem &item) {
    s_frame.push_back(ProbeItem{item.kind ? item.kind : "", item.label ? item.label : "", item.min, item.max,
                                item.enabled, item.color, item.focused});
}

// Tabs and line breaks separate fields and items in the file, so each one inside a text becomes a
// space, and reads back as a space.
std::string escaped(const std::string &s) {
    std::string out;
    for (char c : s) out += (c == '\t' || c == '\n' || c == '\r') ? ' ' : c;
    return out;
}

// Written beside the file and renamed over it, so a reader in another
// process never sees half a frame.
void write_file(const char *path) {
    const std::string part = std::string(path) + ".part";
    FILE *f = fopen(part.c_str(), "w");
    if (!f) return;
    for (const ProbeItem &i : s_finished) {
        const uint32_t c = i.color;
        // Colour bytes go out lowest first: 0x80332211 is written as 11223380. Coordinates keep
        // one decimal, so a reader gets rounded values.
        fprintf(f, "%s\t%s\t%.1f\t%.1f\t%.1f\t%.1f\t%d\t%02X%02X%02X%02X\t%d\n", escaped(i.kind).c_str(),
                escaped(i.label).c_str(), i.min.x, i.min.y, i.max.x, i.max.y, i.enabled ? 1 : 0, c & 0xFF,
                (c >> 8) & 0xFF, (c >> 16) & 0xFF, c >> 24, i.focused ? 1 : 0);
    }
    // Buffered output can still fail at close; the rename is then skipped and the previous frame's
    // file stays in place.
    if (fclose(f) == 0) rename(part.c_str(), path);
}

// The frame loop's hook: the frame just drawn becomes the finished one.
void end_of_frame() {
    // After the swap, s_frame holds the older frame, and clearing it destroys those items. A
    // pointer from ui_probe_find is therefore good only until the next frame ends.
    s_finished.swap(s_frame);
    s_frame.clear();
    if (const char *path = getenv("LVK_UI_PROBE_FILE"); path && *path) write_file(path);
}

bool matches(const ProbeItem &i, const std::string &label, const char *kind) {
    if (kind && i.kind != kind) return false;
    if (i.label == label) return true;
    // "Play##main" has its "##" at 4, so it matches "Play" but not "Pla" or "Play##".
    const size_t hashes = i.label.find("##");
    return hashes != std::string::npos && i.label.compare(0, hashes, label) == 0 && hashes == label.size();
}

}  // namespace

void ui_probe_install() {
    s_frame.clear();
    s_finished.clear();
    g_ui_probe = record;
    launcher_backend_set_frame_probe(end_of_frame);
}

void ui_probe_uninstall() {
    // The finished list is left alone, so the last frame can still be queried after this.
    g_ui_probe = nullptr;
    launcher_backend_set_frame_probe(nullptr);
}

void ui_probe_end_frame() { end_of_frame(); }

const std::vector<ProbeItem> &ui_probe_items() { return s_finished; }

const ProbeItem *ui_probe_find_in(const std::vector<ProbeItem> &items, const std::string &label, const char *kind) {
    for (const ProbeItem &i : items)
        if (matches(i, label, kind)) return &i;
    return nullptr;
}

const ProbeItem *ui_probe_find(const std::string &label, const char *kind) {
    return ui_probe_find_in(ui_probe_items(), label, kind);
}

int ui_probe_count(const std::string &label, const char *kind) {
    int n = 0;
    for (const ProbeItem &i : ui_probe_items()) n += matches(i, label, kind) ? 1 : 0;
    return n;
}

std::vector<ProbeItem> ui_probe_read_file(const std::string &path) {
    std::vector<ProbeItem> items;
    // A file that cannot be opened yields an empty list.
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream ss(line);
        std::string part;
        while (std::getline(ss, part, '\t')) f.push_back(part);
        // An empty label still counts as a field, because a tab follows it.
        if (f.size() != 9) continue;
        ProbeItem i;
        i.kind = f[0];
        i.label = f[1];
        i.min = ImVec2(std::stof(f[2]), std::stof(f[3]));
        i.max = ImVec2(std::stof(f[4]), std::stof(f[5]));
        i.enabled = f[6] == "1";
        const uint32_t rgba = (uint32_t)std::stoul(f[7], nullptr, 16);
        // Reverses the four bytes back to ImGui's packing: 0x11223380 gives 0x11, 0x2200, 0x330000
        // and 0x80000000, together 0x80332211.
        i.color = (rgba >> 24) | ((rgba >> 8) & 0xFF00) | ((rgba << 8) & 0xFF0000) | (rgba << 24);
        i.focused = f[8] == "1";
        items.push_back(i);
    }
    return items;
}

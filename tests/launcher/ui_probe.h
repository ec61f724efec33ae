// The launcher's UI probe for tests: while installed it records every
// widget and text call of the screens (kind, label, screen rectangle,
// enabled state, colour) for the frame being drawn, so tests find, click,
// type into and read widgets by label. For window tests, LVK_UI_PROBE_FILE
// names a file that receives the last drawn frame's list, one item a line:
//   kind<TAB>label<TAB>x0<TAB>y0<TAB>x1<TAB>y1<TAB>enabled<TAB>RRGGBBAA<TAB>focused
// Main thread only; one probe per process.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <string>
#include <vector>

struct ProbeItem {
    std::string kind, label;
    ImVec2 min, max;
    bool enabled;
    uint32_t color;  // packed as ImGui packs it (red in the low byte)
    bool focused;    // holds the navigation focus
    ImVec2 centre() const { return ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f); }
    float width() const { return max.x - min.x; }
    float height() const { return max.y - min.y; }
};

// Starts recording; with LVK_UI_PROBE_FILE set, each frame drawn by the
// launcher's frame loop also writes that file (through the loop's frame hook).
void ui_probe_install();
void ui_probe_uninstall();
// Ends a frame drawn without the frame loop (the headless harness).
void ui_probe_end_frame();
// The items of the frame drawn last.
const std::vector<ProbeItem> &ui_probe_items();
// The first item whose label, or the part before "##", equals `label` (and
// whose kind is `kind`, when given); null when none.
const ProbeItem *ui_probe_find(const std::string &label, const char *kind = nullptr);
int ui_probe_count(const std::string &label, const char *kind = nullptr);
// Reads a list written through LVK_UI_PROBE_FILE.
std::vector<ProbeItem> ui_probe_read_file(const std::string &path);
const ProbeItem *ui_probe_find_in(const std::vector<ProbeItem> &items, const std::string &label,
                                  const char *kind = nullptr);

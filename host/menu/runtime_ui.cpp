// The in-game menu's model: items, pages, navigation and the value rules.
#include "runtime_ui.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Rejects null, a leading or trailing slash and a doubled slash, so that splitting at slashes
// never yields an empty name. An empty path passes, since item_path turns it into "Settings".
bool path_valid(const char *p) {
    if (!p) return false;
    const size_t n = strlen(p);
    return !(n > 0 && (p[0] == '/' || p[n - 1] == '/' || strstr(p, "//")));
}

const char *item_path(const tarvex_runtime_ui_item *item) {
    return item->page && item->page[0] ? item->page : "Settings";
}

// Compares the id text, not the pointers. An item with a null id matches nothing, not even itself.
bool same_id(const tarvex_runtime_ui_item *a, const tarvex_runtime_ui_item *b) {
    return a && b && a->id && b->id && strcmp(a->id, b->id) == 0;
}

// Registers only the part before the first slash: "Video/CRT" adds "Video". Pages therefore stand
// in the order in which the items first name them.
void add_page(tarvex_runtime_ui *ui, const char *path) {
    const char *slash = strchr(path, '/');
    const size_t n = slash ? (size_t)(slash - path) : strlen(path);
    // The lengths must agree as well, or "Video" would count as already present once "Video2" is
    // listed.
    for (int i = 0; i < ui->page_count; ++i)
        if (strlen(ui->page_names[i]) == n && strncmp(ui->page_names[i], path, n) == 0) return;
    // A name needs room for its terminator, so 47 bytes is the longest kept. Items of a page that
    // is left out stay in the item array, but no view reaches them.
    if (ui->page_count >= kUiMaxPages || n >= sizeof ui->page_names[0]) return;
    memcpy(ui->page_names[ui->page_count], path, n);
    ui->page_names[ui->page_count][n] = 0;
    ui->page_count++;
}

// The position of the choice one step from `v` in `direction`, wrapping. A
// value the list does not hold steps to the nearest listed one that way, so
// the values stay in their order (the lists are ascending).
int listed_step(const tarvex_runtime_ui_item *item, int32_t v, int direction) {
    const int count = item->choice_count;
    // The second remainder is there because C++ keeps the sign. Left from position 0 of 4 gives -1
    // % 4 = -1, then (-1 + 4) % 4 = 3.
    for (int k = 0; k < count; ++k)
        if (item->choice_values[k] == v) return ((k + (direction < 0 ? -1 : 1)) % count + count) % count;
    // With the list 1, 2, 4, 8 and the value 3, left finds 2 at position 1 and right finds 4 at
    // position 2. A value below the whole list has nothing to its left and wraps to the last
    // position.
    if (direction < 0) {
        for (int k = count - 1; k >= 0; --k)
            if (item->choice_values[k] < v) return k;
        return count - 1;
    }
    for (int k = 0; k < count; ++k)
        if (item->choice_values[k] > v) return k;
    return 0;
}

// Leaves the status text and its timer alone, because the callers have just put "Done" or "Saved"
// there.
void clear_pending(tarvex_runtime_ui *ui) {
    ui->pending = nullptr;
}

// A wanted row of -1 matches no row, so page_walk only counts.
int row_count(const tarvex_runtime_ui *ui) {
    return ui->in_page ? page_walk(ui, -1, nullptr, nullptr, nullptr) : ui->page_count;
}

void move_selection(tarvex_runtime_ui *ui, int dir) {
    const int n = row_count(ui);
    if (n <= 0) return;
    int row = ui->selected;
    // At most one full round. If every row is disabled, n single steps lead back to the starting
    // row and the selection stays where it was.
    for (int turn = 0; turn < n; ++turn) {
        row = ((row + dir) % n + n) % n;
        // The page list has no disabled rows, and without bit 0 a disabled row may be selected, so
        // in both cases one step is enough.
        if (!ui->in_page || !(ui->navigation_flags & 1)) break;
        const tarvex_runtime_ui_item *item = tarvex_runtime_ui_page_entry(ui, row, nullptr, 0);
        // A null item here is a sub-page row, which can always be selected.
        if (!item || tarvex_runtime_ui_item_enabled(ui, item)) break;
    }
    ui->selected = row;
}

void go_back(tarvex_runtime_ui *ui) {
    // At the top of a page, back leads to the page list. ui->page is not touched, so the list
    // still stands on the page just left.
    if (ui->sub_path[0] == 0) {
        ui->in_page = 0;
        ui->selected = 0;
        ui->row_depth = 0;
        return;
    }
    // Cuts the last name off the path: "CRT/Mask" becomes "CRT", and "CRT" becomes empty. The row
    // saved on entering the sub-page is then popped, so the selection returns to the row that
    // opened it.
    char *slash = strrchr(ui->sub_path, '/');
    if (slash) *slash = 0;
    else ui->sub_path[0] = 0;
    ui->selected = ui->row_depth > 0 ? ui->row_stack[--ui->row_depth] : 0;
}

}  // namespace

tarvex_runtime_ui *tarvex_runtime_ui_create(const tarvex_runtime_ui_host *host) {
    if (!host) return nullptr;
    // The zeroed block is what starts the menu closed on page 0, with no pending item, toast or
    // confirm texts. The caller owns it and releases it with tarvex_runtime_ui_destroy.
    auto *ui = static_cast<tarvex_runtime_ui *>(calloc(1, sizeof(tarvex_runtime_ui)));
    if (!ui) return nullptr;
    ui->game_title = host->game_title;
    ui->menu_title = host->menu_title;
    ui->context = host->context;
    ui->get = host->get;
    ui->set = host->set;
    ui->action = host->action;
    ui->item_enabled = host->item_enabled;
    ui->save = host->save;
    ui->input_capture = host->input_capture;
    ui->host_text = host->host_text;
    ui->game_id = host->game_id;
    ui->layout_flags = host->layout_flags;
    ui->navigation_flags = host->navigation_flags;
    ui->dim = 150.0f / 255.0f;
    ui->opacity = 1.0f;

    // The item structs are copied, but the strings and choice arrays they point to are not, nor
    // are the titles above. The host must keep those alive as long as the menu. Items past
    // kUiMaxItems are left out.
    for (int i = 0; i < host->item_count && ui->item_count < kUiMaxItems; ++i)
        ui->items[ui->item_count++] = host->items[i];
    if (ui->item_count == 0) {
        free(ui);
        return nullptr;
    }
    for (int i = 0; i < ui->item_count; ++i)
        if (path_valid(ui->items[i].page)) add_page(ui, item_path(&ui->items[i]));
    return ui;
}

void tarvex_runtime_ui_destroy(tarvex_runtime_ui *ui) { free(ui); }

int tarvex_runtime_ui_is_open(const tarvex_runtime_ui *ui) { return ui && ui->open; }

void tarvex_runtime_ui_open(tarvex_runtime_ui *ui) {
    if (!ui) return;
    // ui->page keeps its value, so the list reopens on the page used last.
    ui->in_page = 0;
    ui->selected = 0;
    ui->sub_path[0] = 0;
    ui->row_depth = 0;
    // The capture hook runs only on the change from closed to open. A call on an open menu just
    // returns it to the page list.
    if (!ui->open) {
        ui->open = 1;
        if (ui->input_capture) ui->input_capture(ui->context, 1);
    }
}

void tarvex_runtime_ui_close(tarvex_runtime_ui *ui) {
    if (!ui) return;
    ui->show_host_text = 0;
    // A confirmation must not survive closing, or one press after reopening could complete it. Its
    // prompt goes with it, while any other status keeps its text and timer.
    if (ui->pending) {
        ui->pending = nullptr;
        ui->status[0] = 0;
        ui->status_timer = 0;
    }
    // Keeps the capture hook paired: it is told 0 only after an open that told it 1.
    if (!ui->open) return;
    ui->open = 0;
    ui->in_page = 0;
    ui->sub_path[0] = 0;
    ui->row_depth = 0;
    if (ui->input_capture) ui->input_capture(ui->context, 0);
}

int page_walk(const tarvex_runtime_ui *ui, int wanted, const tarvex_runtime_ui_item **out_item, const char **sub,
              int *sub_len) {
    // Cleared first, so a wanted row out of range leaves a null item and a null name.
    if (out_item) *out_item = nullptr;
    if (sub) *sub = nullptr;
    if (sub_len) *sub_len = 0;
    if (!ui || ui->page < 0 || ui->page >= ui->page_count) return 0;
    char view[256];
    open_page_path(ui, view);
    const size_t vlen = strlen(view);
    // Sub-page names already counted, as (pointer, length) into item paths.
    const char *seen[kUiMaxItems];
    // One slot per item is enough, since an item adds at most one sub-page name.
    int seen_len[kUiMaxItems];
    int seen_count = 0;
    int rows = 0;
    for (int i = 0; i < ui->item_count; ++i) {
        const tarvex_runtime_ui_item *item = &ui->items[i];
        // The same test as in tarvex_runtime_ui_create, so an item whose path is rejected there
        // gets no row here either.
        if (!path_valid(item->page)) continue;
        const char *path = item_path(item);
        if (strcmp(path, view) == 0) {
            if (rows == wanted && out_item) *out_item = item;
            rows++;
            continue;
        }
        // The slash test stops "Video" from claiming items of "Video2". Once the first vlen bytes
        // match, path[vlen] is at worst the terminator.
        if (strncmp(path, view, vlen) != 0 || path[vlen] != '/') continue;
        const char *name = path + vlen + 1;
        const char *end = strchr(name, '/');
        // Only the next level counts: in the view "Video", the path "Video/CRT/Mask" gives the
        // name "CRT" of length 3.
        const int len = end ? (int)(end - name) : (int)strlen(name);
        bool dup = false;
        // A sub-page gets one row, at the place of the first item below it. Later items under the
        // same name add none, so items and sub-pages mix in item order.
        for (int s = 0; s < seen_count && !dup; ++s) dup = seen_len[s] == len && strncmp(seen[s], name, len) == 0;
        if (dup) continue;
        seen[seen_count] = name;
        seen_len[seen_count++] = len;
        if (rows == wanted) {
            if (sub) *sub = name;
            if (sub_len) *sub_len = len;
        }
        rows++;
    }
    return rows;
}

// A null return has two meanings, told apart by name: filled for a sub-page row, empty when there
// is no such row.
const tarvex_runtime_ui_item *tarvex_runtime_ui_page_entry(const tarvex_runtime_ui *ui, int row, char *name,
                                                            int size) {
    const tarvex_runtime_ui_item *item;
    const char *sub;
    int len;
    page_walk(ui, row, &item, &sub, &len);
    if (name && size > 0) {
        name[0] = 0;
        // The precision is needed because sub points into a longer item path and does not end at
        // the name.
        if (sub) snprintf(name, (size_t)size, "%.*s", len, sub);
    }
    return item;
}

// The longest result is 47 + 1 + 191 = 239 bytes, so it fits the buffer with its terminator.
void open_page_path(const tarvex_runtime_ui *ui, char out[256]) {
    out[0] = 0;
    if (!ui || ui->page < 0 || ui->page >= ui->page_count) return;
    if (ui->sub_path[0]) snprintf(out, 256, "%s/%s", ui->page_names[ui->page], ui->sub_path);
    else snprintf(out, 256, "%s", ui->page_names[ui->page]);
}

// Falls back to row 0 when every row is disabled. It reads the current view, so in_page and
// sub_path must be set before the call.
void select_first_row(tarvex_runtime_ui *ui) {
    ui->selected = 0;
    if (!(ui->navigation_flags & 1)) return;
    const int n = page_walk(ui, -1, nullptr, nullptr, nullptr);
    for (int row = 0; row < n; ++row) {
        const tarvex_runtime_ui_item *item = tarvex_runtime_ui_page_entry(ui, row, nullptr, 0);
        if (!item || tarvex_runtime_ui_item_enabled(ui, item)) {
            ui->selected = row;
            return;
        }
    }
}

int tarvex_runtime_ui_item_enabled(const tarvex_runtime_ui *ui, const tarvex_runtime_ui_item *item) {
    if (!ui || !item) return 0;
    return ui->item_enabled ? ui->item_enabled(ui->context, item) : 1;
}

void item_value(const tarvex_runtime_ui *ui, const tarvex_runtime_ui_item *item, char text[96]) {
    text[0] = 0;
    if (item->kind == kUiAction) {
        snprintf(text, 96, ">");
        return;
    }
    if (item->kind == kUiHostText) {
        if (ui->host_text) ui->host_text(ui->context, item, text, 96);
        return;
    }
    int32_t v = 0;
    if (!ui->get || !ui->get(ui->context, item, &v)) {
        snprintf(text, 96, "?");
        return;
    }
    if (item->kind == kUiToggle) {
        snprintf(text, 96, "%s", v ? "On" : "Off");
    } else if (item->kind == kUiChoice && item->choice_labels) {
        // Turns the value into a label position. Without a value list it is the distance from the
        // minimum: minimum 2 and value 4 give label 2.
        int index = -1;
        if (item->choice_values) {
            for (int k = 0; k < item->choice_count; ++k)
                if (item->choice_values[k] == v) index = k;
        } else {
            index = v - item->minimum;
        }
        if (index >= 0 && index < item->choice_count)
            snprintf(text, 96, "%s", item->choice_labels[index]);
        else if (item->choice_values && ui->host_text)
            ui->host_text(ui->context, item, text, 96);  // a value in effect that the list does not hold
        else
            snprintf(text, 96, "?");
    } else {
        // Integers end here, and so do choices without labels, which show the bare number.
        snprintf(text, 96, "%d", v);
    }
}

// Copies the text, cut to 63 bytes. The timer falls by one for each frame drawn while the menu is
// open.
void tarvex_runtime_ui_set_status(tarvex_runtime_ui *ui, const char *text, int frames) {
    snprintf(ui->status, sizeof ui->status, "%s", text);
    ui->status_timer = frames;
}

int tarvex_runtime_ui_confirm(tarvex_runtime_ui *ui, const tarvex_runtime_ui_item *item, const char *text) {
    // The second press counts only while the prompt's timer still runs and only for the same item.
    // A press on another item makes that one pending instead.
    if (ui->pending && ui->status_timer > 0 && same_id(ui->pending, item)) {
        ui->pending = nullptr;
        return 1;
    }
    const char *shown = text ? text : "Press again to confirm";
    snprintf(ui->status, sizeof ui->status, "%s", shown);
    if (shown[0]) ui->status_timer = kUiConfirmFrames;
    ui->pending = item;
    return 0;
}

void tarvex_runtime_ui_adjust_current(tarvex_runtime_ui *ui, int direction, int activate, int repeat) {
    if (!ui || !ui->in_page) return;
    char name[kUiSubPathSize];
    const tarvex_runtime_ui_item *item = tarvex_runtime_ui_page_entry(ui, ui->selected, name, sizeof name);
    if (!item) {
        // A row without an item is a sub-page if it has a name. Only a fresh accept press enters
        // it; left, right and key repeats do nothing.
        if (!name[0] || !activate || repeat || ui->row_depth >= kUiRowStack) return;
        ui->row_stack[ui->row_depth++] = ui->selected;
        const size_t cur = strlen(ui->sub_path);
        const size_t add = strlen(name) + (cur ? 1 : 0);
        if (cur + add <= kUiSubPathSize - 1) {
            if (cur) strcat(ui->sub_path, "/");
            strcat(ui->sub_path, name);
        }
        select_first_row(ui);
        return;
    }
    if (!tarvex_runtime_ui_item_enabled(ui, item)) return;
    if (item->kind == kUiAction) {
        if (!activate || repeat) return;
        // The position works as an index because page_walk hands out pointers into ui->items, and
        // confirm_texts runs parallel to that array.
        const int index = (int)(item - ui->items);
        if (ui->confirm_texts && ui->confirm_texts[index] &&
            !tarvex_runtime_ui_confirm(ui, item, ui->confirm_texts[index]))
            return;
        // Any answer but 1 leaves the status and the pending item as they are, so a prompt on show
        // stays up.
        if (ui->action && ui->action(ui->context, item) == 1) {
            tarvex_runtime_ui_set_status(ui, "Done", kUiStatusFrames);
            clear_pending(ui);
        }
        return;
    }
    if (item->kind == kUiHostText) {
        if (!activate || repeat) return;
        // Emptied first, so old text does not linger when the host has no text hook.
        ui->host_text_buf[0] = 0;
        if (ui->host_text) ui->host_text(ui->context, item, ui->host_text_buf, kUiHostTextSize);
        ui->show_host_text = 1;
        return;
    }
    int32_t v = 0;
    if (!ui->set || !ui->get || !ui->get(ui->context, item, &v)) return;
    int32_t next = v;
    if (item->kind == kUiToggle) {
        // A held key would flip the toggle back and forth. Choices and integers do accept repeats.
        if (repeat) return;
        next = v ? 0 : 1;
    } else if (item->kind == kUiChoice) {
        // Without a choice count the range is inclusive: minimum 0 and maximum 3 make 4 choices.
        const int count = item->choice_count > 0 ? item->choice_count : item->maximum - item->minimum + 1;
        if (count <= 0) return;
        int pos = v - item->minimum;
        if (item->choice_values) pos = listed_step(item, v, direction);
        else pos = ((pos + (direction < 0 ? -1 : 1)) % count + count) % count;
        next = item->choice_values ? item->choice_values[pos] : item->minimum + pos;
    } else {
        const int32_t step = item->step > 1 ? item->step : 1;
        next = v + (direction < 0 ? -step : step);
        // Integers stop at their limits while choices wrap. With a maximum of 100 and a step of
        // 15, 95 goes to 110 and is cut to 100; the next press changes nothing.
        if (next < item->minimum) next = item->minimum;
        if (next > item->maximum) next = item->maximum;
    }
    // An unchanged or refused value must not show "Saved" or write the settings, so both wait
    // until the host has accepted it.
    if (next == v || !ui->set(ui->context, item, next)) return;
    tarvex_runtime_ui_set_status(ui, "Saved", kUiStatusFrames);
    clear_pending(ui);
    if (ui->save) ui->save(ui->context);
}

bool tarvex_runtime_ui_key(tarvex_runtime_ui *ui, int key, int repeat) {
    if (!ui || !ui->open) return false;
    switch (key) {
    case kUiKeyUp:
    case kUiKeyDown:
        if (!ui->in_page) {
            // On the page list the arrows move ui->page; ui->selected serves only inside a page.
            if (ui->page_count > 0)
                ui->page = ((ui->page + (key == kUiKeyUp ? -1 : 1)) % ui->page_count + ui->page_count) %
                           ui->page_count;
        } else {
            move_selection(ui, key == kUiKeyUp ? -1 : 1);
        }
        return true;
    case kUiKeyLeft:
    case kUiKeyRight:
        if (ui->in_page) tarvex_runtime_ui_adjust_current(ui, key == kUiKeyLeft ? -1 : 1, 0, repeat);
        return true;
    case kUiKeyAccept:
        if (!ui->in_page) {
            // Ignoring repeats keeps a held accept key from going straight through the list into a
            // page.
            if (!repeat && ui->page >= 0 && ui->page < ui->page_count) {
                ui->sub_path[0] = 0;
                ui->in_page = 1;
                ui->row_depth = 0;
                select_first_row(ui);
            }
        } else {
            tarvex_runtime_ui_adjust_current(ui, 1, 1, repeat);
        }
        return true;
    case kUiKeyBack:
        // A held back key climbs one level only, but it still counts as handled.
        if (repeat) return true;
        if (!ui->in_page) tarvex_runtime_ui_close(ui);
        else go_back(ui);
        return true;
    default:
        return false;
    }
}

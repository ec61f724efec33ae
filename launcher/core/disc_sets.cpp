// Disc sets: which image is the current game file, subchannel companions,
// the setup check, the serial note, and the side files ("rom.cfg",
// "disc.cfg", "bios.cfg") that sibling game runtimes read at start-up.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "prep_jobs.h"
#include "user_file.h"

namespace {

const char *disc_path_at(const LauncherModel *m, int i) {
    if (m->disc_paths[i][0]) return m->disc_paths[i];
    if (m->discs && m->discs[i].path) return m->discs[i].path;
    return "";
}

int disc_count(const LauncherModel *m) { return m->disc_count < 0 ? 0 : m->disc_count > 8 ? 8 : m->disc_count; }

bool is_companion(const char *p) {
    size_t n = strlen(p);
    return n >= 4 && p[n - 4] == '.' && lps_streq_ci(p + n - 3, "sbi");
}

// A regular file that opens: a folder named as a disc is no disc.
bool readable(const char *p) { return lm_path_readable(p) != 0; }

void write_all_in(const char *dir, const char *game, const char *discs, const char *bios) {
    lm_write_sidecar_in_dir(dir, "rom.cfg", game);
    lm_write_sidecar_in_dir(dir, "disc.cfg", discs);
    lm_write_sidecar_in_dir(dir, "bios.cfg", bios);
}

}  // namespace

void launcher_model_select_disc(LauncherModel *m, int index) {
    if (!m || index < 0 || index >= disc_count(m) || index == m->disc_index) return;
    m->disc_index = index;
    int e = m->start_entry_selected;
    if (e >= 0 && e < m->start_entry_count && e < kLmStartEntries && m->has_start_entries &&
        m->start_entry_kind[e] == 1 && m->start_entry_disc[e] > 0) {
        int number = m->discs && m->discs[index].number > 0 ? m->discs[index].number : index + 1;
        if (!m->discs || number != m->start_entry_disc[e]) m->start_entry_selected = -1;
    }
    launcher_model_set_rom(m, m->discs ? disc_path_at(m, index) : "");
}

void launcher_model_set_disc_path(LauncherModel *m, int slot, const char *path) {
    if (!m || slot < 0 || slot >= disc_count(m)) return;
    char resolved[512];
    if (path && is_companion(path)) {
        const char *disc = m->discs ? disc_path_at(m, slot) : "";
        m->prep_error[0] = '\0';
        if (!disc[0] || !m->sbi_attach_fn) {
            copy_str(m->prep_error, sizeof m->prep_error,
                     "Select a supported disc first, then select its matching SBI file.");
            return;
        }
        resolved[0] = '\0';
        if (!m->sbi_attach_fn(disc, path, resolved, sizeof resolved, m->prep_error, sizeof m->prep_error)) return;
        resolved[sizeof resolved - 1] = '\0';
        path = resolved;
    }
    copy_str(m->disc_paths[slot], sizeof m->disc_paths[slot], path ? path : "");
    if (slot == m->disc_index) launcher_model_set_rom(m, disc_path_at(m, slot));
}

int launcher_model_discs_ready_count(const LauncherModel *m) {
    if (!m || !m->discs) return 0;
    int ready = 0;
    for (int i = 0; i < disc_count(m); ++i) ready += readable(disc_path_at(m, i));
    return ready;
}

bool launcher_model_can_finish_setup(const LauncherModel *m) {
    if (!m || m->prep_busy) return false;
    if (!m->has_rom || !m->rom_path[0]) return false;
    if (m->has_system_file && !m->bios_ready) return false;
    if (m->disc_count > 1 && launcher_model_discs_ready_count(m) < m->disc_count) return false;
    if (m->build_step_required && !m->prepared) return false;
    bool disc = lm_profile_disc_based(m);
    if (disc && (m->disc_verdict == 0 || m->disc_verdict == 3)) return false;
    if (disc && m->has_netplay && (m->disc_value >> 32) == 0) return false;
    return true;
}

char *launcher_model_disc_note(const LauncherModel *m, char *out, bool *mismatch) {
    out[0] = '\0';
    if (!m || !m->has_rom || !m->rom_path[0]) return out;
    const char *serial = m->disc_serial;
    const char *needed = m->needed_serial;
    if (m->disc_serial_state == 2 && (serial[0] || needed[0])) {
        if (mismatch) *mismatch = true;
        if (serial[0] && needed[0])
            snprintf(out, 256, "This disc is %s. This build needs %s.", serial, needed);
        else if (serial[0])
            snprintf(out, 256, "This disc is %s. This build is made for another disc.", serial);
        else
            snprintf(out, 256, "No serial was found on this disc. This build needs %s.", needed);
    } else if (m->has_netplay && m->disc_text2[0] && (m->disc_value >> 32) == 0) {
        copy_str(out, 256, m->disc_text2);
    }
    return out;
}

void lm_write_sidecar_in_dir(const char *dir, const char *name, const char *value) {
    if (!name || !name[0]) return;
    std::string path;
    if (dir && dir[0]) {
        path = dir;
        char last = path.back();
        if (last != '/' && last != '\\') path += '/';
    }
    path += name;
    if (path.size() >= 1100) return;
    if (!value || !value[0]) {
        remove(path.c_str());
        return;
    }
    FILE *f = user_file_create(path.c_str(), false, nullptr);
    if (!f) return;
    fprintf(f, "%s\n", value);
    fclose(f);
}

void lm_persist_setup_sidecars(LauncherModel *m) {
    const char *game = m && m->has_rom ? m->rom_path : "";
    const char *bios = m && m->has_system_file ? m->settings.bios_path : "";
    int count = m ? disc_count(m) : 0;
    std::string discs = game;
    if (m && count > 1 && m->discs) {
        std::string list;
        bool any = false;
        for (int i = 0; i < count; ++i) {
            const char *p = disc_path_at(m, i);
            any = any || readable(p);
            list += p;
            list += '\n';
        }
        list.pop_back();  // the writer adds the last line feed
        if (any && list.size() + 1 < 4160) discs = list;
    }
    if (!m || !m->keeps_setup_paths) {
        write_all_in(nullptr, game, discs.c_str(), bios);
        char exe_dir[1024];
        lm_running_exe_dir(exe_dir, sizeof exe_dir);
        if (exe_dir[0]) write_all_in(exe_dir, game, discs.c_str(), bios);
        if (m && m->relaunch_exe[0]) {
            const char *slash = strrchr(m->relaunch_exe, '/');
            const char *back = strrchr(m->relaunch_exe, '\\');
            const char *cut = back > slash ? back : slash;
            size_t n = cut ? (size_t)(cut - m->relaunch_exe) : 0;
            if (n > 0 && n < 1024) write_all_in(std::string(m->relaunch_exe, n).c_str(), game, discs.c_str(), bios);
        }
    }
    if (!m) return;
    if (count > 1 && m->setup_disc_paths_fn) {
        const char *paths[8];
        for (int i = 0; i < count; ++i) paths[i] = m->discs ? disc_path_at(m, i) : "";
        m->setup_disc_paths_fn(m->setup_paths_user, paths, count, bios);
    } else if (m->setup_paths_fn) {
        m->setup_paths_fn(m->setup_paths_user, game, bios);
    }
}

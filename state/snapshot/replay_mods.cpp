// The enhancement choices of a feedback replay: captured from the game's mod
// provider for the ".mods.txt" sidecar, and put back from it for playback.
// One line per item, fields separated by tabs:
//   P <package> <feature> <resource> <value>   a resource of an enabled feature
//   O <package> <feature> <option> <value>     an option of an enabled feature
//   F <package> <feature> 1                    the enabled feature itself
// or the single line "(none)" when no feature is on.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "feedback_replay.h"
#include "tarvex_mod_provider_c.h"
#include "user_file.h"

namespace {

char s_mods_text[kReplayModsTextSize] = "(none)\n";

bool clean_field(const char *text) { return text && !std::strpbrk(text, "\t\r\n"); }

struct TextOut {
    char *buffer;
    size_t used;
    __attribute__((format(printf, 2, 3))) bool append(const char *format, ...) {
        const size_t room = kReplayModsTextSize - used;
        va_list args;
        va_start(args, format);
        const int n = std::vsnprintf(buffer + used, room, format, args);
        va_end(args);
        if (n < 0 || static_cast<size_t>(n) >= room) return false;
        used += static_cast<size_t>(n);
        return true;
    }
};

bool capture(const TarvexLauncherCModProvider *p) {
    static char text[kReplayModsTextSize];
    text[0] = '\0';
    TextOut out{text, 0};
    if (p && p->feature_count && p->feature_at) {
        const int count = p->feature_count(p->user_data);
        for (int i = 0; i < count; ++i) {
            TarvexLauncherCModFeature feature;
            std::memset(&feature, 0, sizeof feature);
            if (!p->feature_at(p->user_data, i, &feature, 0)) return false;
            if (!feature.enabled) continue;
            feature.id[sizeof feature.id - 1] = '\0';
            feature.package_id[sizeof feature.package_id - 1] = '\0';
            if (!clean_field(feature.id) || !clean_field(feature.package_id)) return false;
            // This host's providers offer no resource slots, so no "P" lines.
            for (int o = 0; o < feature.option_count; ++o) {
                if (!p->option_at) return false;
                TarvexLauncherCModOption option;
                std::memset(&option, 0, sizeof option);
                if (!p->option_at(p->user_data, feature.package_id, feature.id, o, &option)) return false;
                option.id[sizeof option.id - 1] = '\0';
                option.value[sizeof option.value - 1] = '\0';
                if (!option.value[0] || !clean_field(option.id) || !clean_field(option.value)) return false;
                if (!out.append("O\t%s\t%s\t%s\t%s\n", feature.package_id, feature.id, option.id, option.value))
                    return false;
            }
            if (!out.append("F\t%s\t%s\t1\n", feature.package_id, feature.id)) return false;
        }
    }
    if (out.used == 0 && !out.append("(none)\n")) return false;
    std::memcpy(s_mods_text, text, out.used + 1);
    return true;
}

// Splits at tabs into at most five fields; false for a sixth.
bool split(char *line, char *fields[5], int *count) {
    int n = 0;
    char *at = line;
    for (;;) {
        if (n == 5) return false;
        fields[n++] = at;
        char *tab = std::strchr(at, '\t');
        if (!tab) break;
        *tab = '\0';
        at = tab + 1;
    }
    *count = n;
    return true;
}

// False, having said which file and line and why, when the text cannot
// be followed.
bool restore(const TarvexLauncherCModProvider *p, const char *replay_path) {
    char name[1400];
    const int n = std::snprintf(name, sizeof name, "%s.mods.txt", replay_path);
    if (n < 0 || static_cast<size_t>(n) >= sizeof name) {
        std::fprintf(stderr, "[feedback-replay] %s: the path is too long\n", replay_path);
        return false;
    }
    // No recording writes more than the one text.
    int why = 0;
    FILE *f = user_file_open(name, kReplayModsTextSize, &why);
    if (!f) {
        std::fprintf(stderr, "[feedback-replay] %s: %s%s\n", name, why == ENOENT ? "" : "cannot be read: ",
                     why == ENOENT ? "there is no such file" : user_file_reason(why));
        return false;
    }
    bool ok = true;
    const char *why_not = "the enhancements cannot all be switched off first";
    unsigned line_number = 0;
    // Every listed feature off first: the replay names the ones that were on.
    if (p && p->feature_count && p->feature_at) {
        const int count = p->feature_count(p->user_data);
        for (int i = 0; ok && i < count; ++i) {
            TarvexLauncherCModFeature feature;
            std::memset(&feature, 0, sizeof feature);
            ok = p->feature_at(p->user_data, i, &feature, 0) && p->set_feature_enabled &&
                 p->set_feature_enabled(p->user_data, feature.package_id, feature.id, 0);
        }
    }
    static char line[kReplayModsTextSize + 2];
    while (ok && std::fgets(line, sizeof line, f)) {
        ++line_number;
        why_not = "damaged: line %u is not an F or O line of tab-separated fields";
        const size_t length = std::strcspn(line, "\r\n");
        if (line[length] == '\0' && !std::feof(f)) {
            ok = false;  // longer than any text a recording writes
            break;
        }
        line[length] = '\0';
        if (std::strcmp(line, "(none)") == 0) continue;
        char *fields[5];
        int count = 0;
        if (!split(line, fields, &count)) {
            ok = false;
        } else if (std::strcmp(fields[0], "F") == 0 && count == 4 && std::strcmp(fields[3], "1") == 0) {
            ok = p && p->set_feature_enabled && p->set_feature_enabled(p->user_data, fields[1], fields[2], 1);
            why_not = "line %u names an enhancement this program does not have";
        } else if (std::strcmp(fields[0], "O") == 0 && count == 5) {
            ok = p && p->set_option && p->set_option(p->user_data, fields[1], fields[2], fields[3], fields[4]);
            why_not = "line %u names an option or value this program's enhancements do not take";
        } else {
            ok = false;  // "P" too: no resource slot to set it through
        }
    }
    if (ok && std::ferror(f)) {
        ok = false;
        std::fprintf(stderr, "[feedback-replay] %s: cannot be read\n", name);
    } else if (!ok) {
        char reason[128];
        std::snprintf(reason, sizeof reason, why_not, line_number);
        std::fprintf(stderr, "[feedback-replay] %s: %s\n", name, reason);
    }
    std::fclose(f);
    return ok;
}

}  // namespace

int genesis_replay_mods(const TarvexLauncherCModProvider *provider, const char *replay_path) {
    if (!replay_path) return capture(provider) ? 1 : 0;
    return restore(provider, replay_path) ? 1 : 0;
}

const char *genesis_replay_mods_text(void) { return s_mods_text; }

// The built-in enhancement packages (see video_mods.h).
#include "video_mods.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ini_files.h"
#include "launcher_fields.h"
#include "user_file.h"

// Position i means the same choice in this table, the labels and the stored rates, so the three
// change together: "144" sits at 2, is shown as "144 Hz" and is stored as 144. "display" has no
// fixed number and is stored as -1.
const char *const presentation_choices[4] = {"off", "120", "144", "display"};
const char *const s_presentation_rates[4] = {"Off (original rate)", "120 Hz", "144 Hz", "Display refresh rate"};
const int32_t rates[4] = {0, 120, 144, -1};

namespace {

// The launcher keeps a pointer to this one record, so a later fill changes what an earlier caller
// holds.
TarvexLauncherCModProvider provider;
// A copy of the path, so that a later commit does not depend on the caller's string still being
// alive.
char s_mod_settings[600];
char s_mod_error[128];
// The [mods.NAME] sections of settings.ini that name no built-in package,
// each name as long as the launcher's record holds.
constexpr int kMaxRefused = 8;
// Each row is as large as the record's package field, so copying a name from here into a record
// never shortens it again.
char s_refused[kMaxRefused][sizeof LauncherFailedPackage::package];
int s_refused_count;
// These two hold exactly 0 or 1, because video_mod_count adds them up as numbers.
int s_mod_video_available;
int s_mod_interp_available;

// Labels in the order of custom_aspects, since video_mod_choice uses one index for both.
const char *const kAspectLabels[4] = {"Adaptive (fit window)", "16:9", "21:9", "32:9 (experimental)"};

constexpr const char *kAuthor = "ZeruvuzOduvir developers";
constexpr const char *kLicense = "Part of the game runtime; same licence as the program";

// The values are indexes into kMods, so the entries there must stay in this order.
enum ModId { kWidescreen, kReplay, kInterpolation, kUnfiltered };

struct ModEntry {
    const char *package_id;
    const char *package_name;
    const char *package_description;
    const char *feature_package_version;  // the feature's copy; empty for two of them
    const char *author;
    const char *license;
    const char *feature_id;
    const char *feature_name;
    const char *group;
    const char *feature_description;
    int option_count;
};

// An option_count of 1 goes with a feature that named_option recognises; the two entries with 0
// have nothing but their switch.
const ModEntry kMods[4] = {
    {"custom-widescreen", "Widescreen",
     "Custom scene renderer with expanded scenery, objects and screen-anchored HUD.", "1", kAuthor, kLicense,
     "widescreen", "Widescreen", "Presentation",
     "Use the custom scene renderer. Adaptive follows the entire window without a 32:9 cap. Disabled restores native "
     "rendering.",
     1},
    {"playtest-diagnostics", "Playtest Diagnostics",
     "Automatically record replayable bug reports in logs. Attach the replay and its sidecars when reporting a "
     "problem.",
     "1", kAuthor, kLicense, "replay", "Replayable feedback", "Diagnostics",
     "Default on. Records controller inputs, settings, mods and state checks for offline reproduction. Zip the game's "
     "feedback replay and all sidecars from logs after a problem.",
     0},
    {"high-refresh", "High refresh rate",
     "Interpolate camera and actors between original game ticks. Adds one tick of visual latency; game and audio "
     "speed stay unchanged.",
     "", "", "", "interpolation", "High refresh rate", "Presentation",
     "Smooth camera and actors at 120 Hz, 144 Hz or the display refresh. Original simulation and audio rate; one tick "
     "of visual latency. Unsupported scenes repeat their completed image.",
     1},
    {"audio-output", "Audio", "Native sound output options.", "", "", "", "unfiltered", "Unfiltered audio", "Audio",
     "Bypass native hardware low-pass filters. A separate enhanced FM path retains its own sound.", 0},
};

// The state is read from g_app_config on every call and not kept here. High refresh has no switch
// of its own: any rate but 0 counts as on, the -1 of the display rate included.
bool mod_enabled(int id) {
    switch (id) {
    case kWidescreen: return g_app_config.custom_widescreen != 0;
    case kReplay: return g_app_config.diagnostics_enabled != 0;
    case kInterpolation: return g_app_config.presentation_rate != 0;
    default: return g_app_config.bypass_filter != 0;
    }
}

// The entry listed at `index`, or -1.
int listed_mod(int index) {
    // The count comes from the same two flags as the list below, so an index that passes here
    // always lands on a filled element. With only the high-refresh package available the count is
    // 3, the list is replay, interpolation, unfiltered, and index 1 gives kInterpolation.
    if (index < 0 || index >= video_mod_count(nullptr)) return -1;
    int listed[4], n = 0;
    if (s_mod_video_available) listed[n++] = kWidescreen;
    listed[n++] = kReplay;
    if (s_mod_interp_available) listed[n++] = kInterpolation;
    listed[n++] = kUnfiltered;
    return listed[index];
}

// Takes an untyped pointer because a caller may pass a record instead of a text; that works only
// while the record's first member is its id characters. Null matches nothing.
bool text_is(const void *text, const char *id) { return text && strcmp(static_cast<const char *>(text), id) == 0; }

// The entry the ids name, or -1. The widescreen entry answers whether or not
// it is listed; the interpolation entry only while it is.
int named_mod(const char *package_id, const void *feature) {
    // Both ids have to belong to the same entry; a known feature under another package's id is not
    // found.
    for (int id = 0; id < 4; ++id) {
        if (!text_is(package_id, kMods[id].package_id) || !text_is(feature, kMods[id].feature_id)) continue;
        if (id == kInterpolation && !s_mod_interp_available) return -1;
        return id;
    }
    return -1;
}

// The option of the named entry: 0 rate, 1 aspect, -1 none.
enum { kRateOption = 0, kAspectOption = 1 };
// A null option stands for the feature's single option, which is how video_mod_option asks.
// Callers that need an option named must reject null before they come here.
int named_option(const char *package_id, const void *feature, const void *option) {
    const int id = named_mod(package_id, feature);
    if (id == kInterpolation && (!option || text_is(option, "rate"))) return kRateOption;
    if (id == kWidescreen && (!option || text_is(option, "aspect"))) return kAspectOption;
    return -1;
}

// The search starts at 1, so 0 and a rate the table lacks, such as 60, both come out as "off".
const char *rate_text(int32_t rate) {
    for (int i = 1; i < 4; ++i)
        if (rates[i] == rate) return presentation_choices[i];
    return presentation_choices[0];
}

const char *aspect_text(int32_t index) { return index >= 0 && index <= 3 ? custom_aspects[index] : "fit"; }

// The array reference lets the compiler supply the size. Text longer than N - 1 bytes is cut, the
// result is always terminated, and null becomes an empty text.
template <size_t N>
void put(char (&field)[N], const char *text) {
    snprintf(field, N, "%s", text ? text : "");
}

// UTF-8 bytes after the first of a character have the top bits 10: 0xA6 masks to 0x80 and is one,
// 0xE2 masks to 0xC0 and starts a character.
bool utf8_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The longest prefix of text[0..n) of at most `room` bytes that ends on a
// character boundary.
size_t utf8_prefix(const char *text, size_t n, size_t room) {
    // Past this test text[room] is still inside the text, so the loop may look at the first byte
    // left out. For "ab" and a three-byte character (n 5) with room 4, bytes 4 and 3 are
    // continuations, so the cut moves back to 2 and the character is dropped whole.
    if (n <= room) return n;
    while (room > 0 && utf8_continuation(text[room])) --room;
    return room;
}

// The settings file's own mod sections are the packages the game loads:
// "[mods.widescreen]" and "[mods.diagnostics]". Any other "[mods.NAME]" is
// refused and kept for the mods page (the first kMaxRefused of them). The
// file is read as the settings reader reads it: never waiting on a FIFO, at
// most the settings cap, whole lines.
void scan_refused_sections(const char *path) {
    // Cleared before any early return, so an unreadable file leaves an empty list and not the one
    // of an earlier fill.
    s_refused_count = 0;
    char *text = nullptr;
    size_t length = 0;
    // The settings reader has already said why a file it could not read was
    // refused.
    if (!path || !*path || user_file_read(path, kSettingsFileMax, &text, &length) != 0) return;
    for (const std::string &line : ini_split_lines(text, length)) {
        // Leaves the loop and not the function, so the text is still freed below.
        if (s_refused_count == kMaxRefused) break;
        const char *at = line.c_str() + strspn(line.c_str(), " \t");
        if (strncmp(at, "[mods.", 6) != 0) continue;
        const char *name = at + 6;
        const char *end = strchr(name, ']');
        if (!end || end == name) continue;
        const size_t n = static_cast<size_t>(end - name);
        // The length is compared first because strncmp alone would accept a longer name that
        // merely begins alike: "widescreenx" has 11 characters and is refused.
        if ((n == 10 && strncmp(name, "widescreen", n) == 0) || (n == 11 && strncmp(name, "diagnostics", n) == 0))
            continue;
        const size_t kept = utf8_prefix(name, n, sizeof s_refused[0] - 1);
        memcpy(s_refused[s_refused_count], name, kept);
        // The terminator goes into the row just copied; the count moves on only after it has
        // picked that row.
        s_refused[s_refused_count++][kept] = '\0';
    }
    free(text);
}

}  // namespace

TarvexLauncherCModProvider *app_config_video_mods(const VideoExtensionCallbacks *video_callbacks,
                                                  const char *settings_path) {
    const VideoExtensionCallbacks *v = video_callbacks;
    // The first two unused slots are the table's second and third; they are only tested here, not
    // called.
    s_mod_video_available = v && v->set_widescreen && v->unused_slots[0] && v->unused_slots[1] ? 1 : 0;
    s_mod_interp_available =
        v && v->set_presentation_rate && v->interpolation_slots[0] && v->interpolation_slots[1] ? 1 : 0;
    put(s_mod_settings, settings_path);
    s_mod_error[0] = '\0';
    // Cleared first, so slots that are not assigned below stay null.
    provider = TarvexLauncherCModProvider{};
    provider.package_count = video_mod_count;
    provider.package_at = video_mod_package;
    provider.commit = video_mod_commit;
    provider.last_error = video_mod_error;
    // With one feature to a package, the package count and index serve the features as well.
    provider.feature_count = video_mod_count;
    provider.feature_at = video_mod_feature;
    provider.option_at = video_mod_option;
    provider.choice_at = video_mod_choice;
    provider.set_feature_enabled = video_mod_enable;
    provider.set_option = video_mod_set;
    provider.package_extension = ".genmod";
    provider.package_type_label = "ZeruvuzOduvir mod package";
    provider.failed_package_count = video_mod_failed_count;
    provider.failed_package_at = video_mod_failed_at;
    // The refused list is taken only here. A commit does not scan again, so the mods page keeps
    // this list until the provider is next filled.
    scan_refused_sections(settings_path);
    return &provider;
}

int video_mod_failed_count(void *) { return s_refused_count; }

int video_mod_failed_at(void *, int index, LauncherFailedPackage *out) {
    if (!out || index < 0 || index >= s_refused_count) return 0;
    *out = LauncherFailedPackage{};
    const char *name = s_refused[index];
    put(out->package, name);
    // The sentence is kept whole: a name too long for it is shortened, at a
    // character boundary, with an ellipsis.
    static const char kFormat[] = "This game has no built-in package \"%.*s%s\"; the [mods.%.*s%s] section of "
                                  "settings.ini is ignored.";
    // Each "%.*s%s" is six characters of the format and occurs twice. Changing the conversions
    // means changing this sum, or the room below comes out wrong.
    constexpr size_t kFixed = sizeof kFormat - 1 - 2 * 6;  // the text without its conversions
    // The name appears twice in the sentence, so each copy gets half of what the fixed text and
    // the terminator leave.
    constexpr size_t kRoomPerName = (sizeof out->message - 1 - kFixed) / 2;
    static const char kEllipsis[] = "\xE2\x80\xA6";
    const size_t n = strlen(name);
    // A shortened name gives up three bytes for the ellipsis: with room for 40, a name of 50 bytes
    // keeps at most 37.
    const size_t shown = n <= kRoomPerName ? n : utf8_prefix(name, n, kRoomPerName - (sizeof kEllipsis - 1));
    const char *mark = shown < n ? kEllipsis : "";
    snprintf(out->message, sizeof out->message, kFormat, static_cast<int>(shown), name, mark, static_cast<int>(shown),
             name, mark);
    return 1;
}

// Diagnostics and audio need nothing from the video side and are listed in every case.
int video_mod_count(void *) { return 2 + s_mod_video_available + s_mod_interp_available; }

int video_mod_package(void *, int index, TarvexLauncherCModPackage *package) {
    const int id = listed_mod(index);
    if (!package || id < 0) return 0;
    const ModEntry &m = kMods[id];
    *package = TarvexLauncherCModPackage{};
    put(package->id, m.package_id);
    put(package->version, "1");
    put(package->name, m.package_name);
    put(package->author, m.author);
    put(package->description, m.package_description);
    put(package->license, m.license);
    package->enabled = mod_enabled(id) ? 1 : 0;
    package->option_count = m.option_count;
    return 1;
}

int video_mod_feature(void *, int index, TarvexLauncherCModFeature *feature, int) {
    const int id = listed_mod(index);
    if (!feature || id < 0) return 0;
    const ModEntry &m = kMods[id];
    const bool on = mod_enabled(id);
    *feature = TarvexLauncherCModFeature{};
    put(feature->id, m.feature_id);
    put(feature->package_id, m.package_id);
    put(feature->package_version, m.feature_package_version);
    put(feature->package_name, m.package_name);
    put(feature->name, m.feature_name);
    put(feature->author, m.author);
    put(feature->description, m.feature_description);
    put(feature->group, m.group);
    // The other two features keep the empty status of the cleared record.
    if (id == kWidescreen) put(feature->status, on ? "Enabled (experimental)" : "Disabled (native renderer)");
    if (id == kReplay) put(feature->status, on ? "Recording on next launch" : "Disabled");
    feature->enabled = on ? 1 : 0;
    feature->option_count = m.option_count;
    return 1;
}

int video_mod_option(void *, const char *package_id, const void *feature, int index,
                     TarvexLauncherCModOption *option) {
    // The null option asks for whichever option the feature has, so an unknown feature and one
    // without options both end as -1.
    const int which = named_option(package_id, feature, nullptr);
    if (!option || index != 0 || which < 0) return 0;
    *option = TarvexLauncherCModOption{};
    if (which == kRateOption) {
        put(option->id, "rate");
        put(option->label, "Presentation rate");
        put(option->value, rate_text(g_app_config.presentation_rate));
        put(option->default_value, "off");
    } else {
        put(option->id, "aspect");
        put(option->label, "Aspect ratio");
        put(option->description, "Fixed 16:9, 21:9, 32:9, or Adaptive to fit the window. Pixels are not stretched.");
        put(option->value, aspect_text(g_app_config.custom_aspect));
        put(option->default_value, "fit");
    }
    option->type = 1;
    option->step = 1;
    // Must agree with the 0 to 3 that video_mod_choice accepts and with the length of the choice
    // tables.
    option->choice_count = 4;
    return 1;
}

int video_mod_choice(void *, const char *package_id, const void *feature, const void *option, int index,
                     TarvexLauncherCModChoice *choice) {
    // Null is turned away here, since named_option would take it for the feature's single option.
    const int which = option ? named_option(package_id, feature, option) : -1;
    if (!choice || which < 0 || index < 0 || index > 3) return 0;
    *choice = TarvexLauncherCModChoice{};
    put(choice->value, which == kRateOption ? presentation_choices[index] : custom_aspects[index]);
    put(choice->label, which == kRateOption ? s_presentation_rates[index] : kAspectLabels[index]);
    return 1;
}

int video_mod_enable(void *, const char *package_id, const char *feature, int on) {
    switch (named_mod(package_id, feature)) {
    case kUnfiltered: g_app_config.bypass_filter = on ? 1 : 0; return 1;
    case kInterpolation:
        // Switching on keeps a rate already chosen and supplies 120 only when there is none.
        // Switching off overwrites the rate, so 144 turned off and on again comes back as 120.
        if (!on)
            g_app_config.presentation_rate = 0;
        else if (g_app_config.presentation_rate == 0)
            g_app_config.presentation_rate = 120;
        return 1;
    case kReplay: g_app_config.diagnostics_enabled = on ? 1 : 0; return 1;
    case kWidescreen: g_app_config.custom_widescreen = on ? 1 : 0; return 1;
    default: return 0;
    }
}

int video_mod_set(void *, const char *package_id, const void *feature, const void *option, const char *value) {
    const int which = option ? named_option(package_id, feature, option) : -1;
    if (which < 0 || !value) return 0;
    if (which == kRateOption) {
        // The rate is also the feature's switch: choosing "off" stores 0 and disables it, and any
        // other choice enables it.
        for (int i = 0; i < 4; ++i)
            if (strcmp(value, presentation_choices[i]) == 0) {
                g_app_config.presentation_rate = rates[i];
                return 1;
            }
        return 0;
    }
    // The aspect is separate from the widescreen switch, so it can be chosen while the feature is
    // off. A text that is not recognised leaves the old value.
    const int aspect = app_config_aspect_index(value);
    if (aspect < 0) return 0;
    g_app_config.custom_aspect = aspect;
    return 1;
}

int video_mod_commit(void *) {
    // Cleared at the start, so a commit that succeeds does not leave the message of an earlier
    // failure.
    s_mod_error[0] = '\0';
    // Changes the file holds (bindings the launcher wrote) are taken in; the
    // enhancement choices made here stay.
    app_config_reload(s_mod_settings);
    // The save writes both records whole, so it has to follow the reload; the other way round,
    // older bindings in memory would replace those the launcher wrote.
    if (!app_config_save(s_mod_settings)) {
        put(s_mod_error, "Unable to save widescreen settings.ini");
        return 0;
    }
    return 1;
}

// Points at the static buffer itself: the next commit or provider fill changes the text, so a
// caller that wants to keep it must copy it.
const char *video_mod_error(void *) { return s_mod_error; }

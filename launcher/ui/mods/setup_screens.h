// The first-run setup screens: the wizard, its progress modal, the two BIOS
// questions and the disc set frame, with the decisions they draw from as
// plain functions. Main (UI) thread only; every state lives in the model.
//
// The wizard reads the launch description's preparation group as the model
// holds it: the progress form of the disc callback is the generate step, the
// plain form the disc preparation; a required build step means the build is
// still to be generated; a BIOS that needs building is a mismatch; a build
// that runs without a user BIOS offers OpenBIOS.
#pragma once

#include <cstddef>
#include <functional>

#include "launcher_model.h"
#include "launcher_theme.h"

// Console the texts are written for: 1 PlayStation, 2 Game Boy Advance,
// 3 Super Nintendo, 0 any other (also a null or empty name).
int setup_console_kind(const char *console_name);

enum { kSetupHeadConfirm = 0, kSetupHeadBiosAction = 1, kSetupHeadRequired = 2 };
struct SetupHeading {
    int heading;
    bool rebuild;  // the bottom row offers the BIOS build instead of finishing
    bool confirm;  // the finish button names what to confirm; no generate step
};
SetupHeading setup_heading(const LauncherModel *model);

// "Check tools": moves on, says why it cannot, or starts the toolchain job.
void setup_check_tools(LauncherModel *model);

// The finish button's tooltip while it is disabled; null when none applies.
const char *setup_finish_blocker(const LauncherModel *model, char *out, size_t size);

// What the disc picker of the generate step does with a picked image.
std::function<void(const char *)> setup_disc_picker_callback(LauncherModel *model);

void draw_setup_progress_modal(LauncherModel *model, const LauncherTheme &theme);
// The bar's fill: the job's last fraction, else the base; negative: unknown.
float setup_progress_fraction(const LauncherModel *model);
// Byte length of the status prefix that, followed by "…", fits `max_height`
// when wrapped at `wrap_width` (the whole text when it fits as it is);
// never splits a UTF-8 character. Needs a current ImGui font.
size_t setup_status_fit(const char *text, float wrap_width, float max_height, bool *cut);
bool setup_status_is_warning(const char *text);

// ---------------------------------------------------------------------------
// Disc set

extern const char *const kDiscPatterns[6];
extern const char *const kWords[2];

void draw_setup_disc_frame(LauncherModel *model, const LauncherTheme &theme, const char *help);
// The sibling name of `path` for disc `to` when it names disc `from` as
// `word` + `separator` + number (word case-insensitive, not followed by a
// digit), every occurrence replaced. The number of replacements, 0 when
// there is none or the name would exceed 511 bytes (out is then empty).
int disc_sibling_name(const char *path, const char *word, const char *separator, int from, int to, char *out,
                      size_t size);
// "Find other discs": locates the missing discs beside the first located one
// and writes the result line into the status text; the number found.
int setup_find_other_discs(LauncherModel *model);

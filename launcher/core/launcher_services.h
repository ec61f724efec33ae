// Small services of the launcher core for the mods and netplay screens:
// registered text-path options of mod features, whether a mod package is
// listed, and a free local UDP port for a netplay guest. Main thread only.
#pragma once

#include "tarvex_launcher_c.h"

enum { kModTextPathRecordSize = 644, kGuestBindSize = 64 };

// 1 with the registered record copied into out (644 bytes, cleared first when
// not null) when owner/package/feature/option is registered; else 0.
int tarvex_launcher_get_mod_text_path_v1(const TarvexLauncherCModProvider *owner, const char *package,
                                         const char *feature, const char *option, void *out);
// 1 when the mods screen lists the package.
int launcher_mod_package_listed(const TarvexLauncherCModProvider *provider, const char *package);
// 0 with "0.0.0.0:<port>" in out (64 bytes) for the first bindable UDP port
// of 7778..7809; -1 (out unchanged) when none is free.
int launcher_udp_prepare_guest_bind(char *out);

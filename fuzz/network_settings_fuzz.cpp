// The netplay network settings file on arbitrary bytes: every field stays
// terminated within its size, and what is saved loads back the same.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_file.h"
#include "netplay_screens.h"

namespace {

void load_fresh(LauncherModel *m) {
    memset(m->lobby_server_url, 0, sizeof m->lobby_server_url);
    memset(m->preferred_ip, 0, sizeof m->preferred_ip);
    copy_str(m->network_status, sizeof m->network_status, "Detecting...");
    copy_str(m->port_text, sizeof m->port_text, "7777");
    np_service_reset();
    np_load_network_settings(m);
}

bool terminated(const char *field, size_t size) { return memchr(field, 0, size) != nullptr; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool in_scratch = chdir(fuzz_scratch_dir()) == 0;
    if (!in_scratch) return 0;
    static std::unique_ptr<LauncherModel> model(new LauncherModel());
    LauncherModel *m = model.get();
    np_save_network_settings(m);  // makes the folders
    FILE *f = fopen(kNpNetworkSettingsPath, "wb");
    if (!f) return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    load_fresh(m);
    if (!terminated(m->lobby_server_url, sizeof m->lobby_server_url) ||
        !terminated(m->preferred_ip, sizeof m->preferred_ip) || !terminated(m->port_text, sizeof m->port_text) ||
        !terminated(m->network_status, sizeof m->network_status))
        abort();
    const std::string url = m->lobby_server_url, ip = m->preferred_ip, port = m->port_text;
    np_save_network_settings(m);
    load_fresh(m);
    if (url != m->lobby_server_url || port != m->port_text || (!ip.empty() && ip != m->preferred_ip)) abort();
    return 0;
}

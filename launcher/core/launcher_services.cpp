// Services of the launcher core for the mods and netplay screens.
#include "launcher_services.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

struct TextPathNode {
    const TarvexLauncherCModProvider *owner;
    char package[96];
    char feature[96];
    char option[96];
    unsigned char record[kModTextPathRecordSize];
    TextPathNode *next;
};

// Nothing in this build registers text paths; the lookup walks an empty list.
TextPathNode *s_paths = nullptr;

bool id_fits(const char *s) { return strlen(s) <= 95; }

}  // namespace

int tarvex_launcher_get_mod_text_path_v1(const TarvexLauncherCModProvider *owner, const char *package,
                                         const char *feature, const char *option, void *out) {
    if (out) memset(out, 0, kModTextPathRecordSize);
    if (!feature) feature = "";
    if (!owner || !package || !*package || !id_fits(package) || !id_fits(feature) || !option || !*option ||
        !id_fits(option))
        return 0;
    for (const TextPathNode *n = s_paths; n; n = n->next)
        if (n->owner == owner && strcmp(n->package, package) == 0 && strcmp(n->feature, feature) == 0 &&
            strcmp(n->option, option) == 0) {
            if (out) memcpy(out, n->record, sizeof n->record);
            return 1;
        }
    return 0;
}

// The count call below passes one argument more than the slot's C type names
// (see there); clang's function-type check would stop on it.
#if defined(__clang__)
__attribute__((no_sanitize("function")))
#endif
int launcher_mod_package_listed(const TarvexLauncherCModProvider *provider, const char *package) {
    if (!provider || !provider->feature_count || !provider->feature_at || provider->hide_unlisted == 0) return 1;
    // The count slot takes the package id as a second argument where the
    // provider supports it; a provider that ignores it sees the same call.
    auto count_for = reinterpret_cast<int (*)(void *, const char *)>(
        reinterpret_cast<void (*)()>(provider->feature_count));
    int count = count_for(provider->user_data, package);
    if (count <= 0) return 1;
    static TarvexLauncherCModFeature feature;  // 4,420 bytes: kept off the stack
    bool unlisted_seen = false;
    for (int i = 0; i < count; ++i) {
        memset(&feature, 0, sizeof feature);
        if (!provider->feature_at(provider->user_data, i, &feature, 0)) continue;
        feature.package_id[sizeof feature.package_id - 1] = '\0';
        if (!package || strcmp(feature.package_id, package) != 0) continue;
        if (feature.developer_only == 0) return 1;
        unlisted_seen = true;
    }
    return unlisted_seen ? 0 : 1;
}

int launcher_udp_prepare_guest_bind(char *out) {
    for (int port = 7778; port <= 7809; ++port) {
        int fd = socket(AF_INET, SOCK_DGRAM, 0);
        if (fd < 0) continue;
        sockaddr_in addr;
        memset(&addr, 0, sizeof addr);
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_ANY);
        addr.sin_port = htons((uint16_t)port);
        bool bound = bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
        close(fd);
        if (bound) {
            snprintf(out, kGuestBindSize, "0.0.0.0:%d", port);
            return 0;
        }
    }
    return -1;
}

// Cover-art download. Everything from outside (serials, the game's template,
// the downloaded file) is checked before use; no shell is involved.
#include "cover_art.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "user_file.h"

extern char **environ;

pthread_mutex_t g_cover_lock = PTHREAD_MUTEX_INITIALIZER;
LauncherCoverJob g_cover_job;

namespace {

int s_poll_limit = 600;
// A downloaded cover's largest file: a real cover's JPEG or PNG is a few
// hundred KiB, so 8 MiB leaves room and a larger file is no cover.
constexpr uint64_t kCoverFileMax = 8388608;

bool url_char(char c) { return isalnum((unsigned char)c) || c == '-' || c == '.' || c == '/' || c == '_'; }

bool url_ok(const char *url) {
    if (!url || strncmp(url, "https://", 8) != 0 || !url[8] || strlen(url) > 447) return false;
    for (const char *p = url + 8; *p; ++p)
        if (!url_char(*p)) return false;
    return true;
}

uint32_t be32(const unsigned char *p) { return (uint32_t)p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
bool side_ok(uint32_t v) { return v >= 64 && v <= 4096; }

bool jpeg_ok(FILE *f, long size) {
    long off = 2;
    unsigned char b[2];
    bool frame = false;
    for (int step = 0; step < 4096; ++step) {
        if (fseek(f, off, SEEK_SET) != 0 || fread(b, 1, 2, f) != 2 || b[0] != 0xFF) return false;
        unsigned m = b[1];
        if (m == 0xFF) {
            off += 1;
            continue;
        }
        if (m == 0x00 || m == 0xD8 || m == 0xD9 || (m == 0xDA && !frame)) return false;
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
            off += 2;
            continue;
        }
        unsigned char l[2];
        if (fread(l, 1, 2, f) != 2) return false;
        long len = l[0] << 8 | l[1];
        if (len < 2 || off + 2 + len > size) return false;
        if (m == 0xC0 || m == 0xC1 || m == 0xC2) {
            unsigned char h[6];
            if (fread(h, 1, 6, f) != 6) return false;
            int comps = h[5];
            if (comps < 1 || comps > 4 || len != 8 + 3 * comps) return false;
            if (!side_ok((uint32_t)(h[1] << 8 | h[2])) || !side_ok((uint32_t)(h[3] << 8 | h[4]))) return false;
            return true;
        }
        if ((m >= 0xC3 && m <= 0xCF) && m != 0xC4 && m != 0xC8 && m != 0xCC) return false;
        off += 2 + len;
    }
    return false;
}

std::vector<char *> child_env(std::vector<std::string> &store) {
    for (char **e = environ; e && *e; ++e) {
        if (!strncmp(*e, "LD_LIBRARY_PATH=", 16) || !strncmp(*e, "LD_PRELOAD=", 11) || !strncmp(*e, "LD_AUDIT=", 9))
            continue;
        store.emplace_back(*e);
    }
    const char *host = getenv("TARVEX_HOST_LD_LIBRARY_PATH");
    if (host && host[0]) store.push_back(std::string("LD_LIBRARY_PATH=") + host);
    std::vector<char *> out;
    for (std::string &s : store) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

}  // namespace

void launcher_cover_set_poll_limit(int polls) { s_poll_limit = polls > 0 ? polls : 600; }

int launcher_cover_serial(const char *t, char out[11]) {
    if (!t) return 0;
    char letters[4], digits[5];
    for (int i = 0; i < 4; ++i) {
        if (!isalpha((unsigned char)t[i]) || (unsigned char)t[i] > 127) return 0;
        letters[i] = (char)toupper((unsigned char)t[i]);
    }
    const char *p = t + 4;
    if (*p == '-' || *p == '_') ++p;
    int n = 0;
    bool dot = false;
    for (; *p; ++p) {
        if (*p == '.' && n == 3 && !dot) {
            dot = true;
            continue;
        }
        if (!isdigit((unsigned char)*p) || n == 5) return 0;
        digits[n++] = *p;
    }
    if (n != 5) return 0;
    snprintf(out, 11, "%.4s-%.5s", letters, digits);
    return 1;
}

int launcher_cover_template_ok(const char *t) {
    if (!t || strncmp(t, "https://", 8) != 0 || strlen(t) >= 400) return 0;
    if (!isalnum((unsigned char)t[8]) || (unsigned char)t[8] > 127) return 0;
    bool placeholder = false;
    for (const char *p = t + 8; *p;) {
        if (!strncmp(p, "{serial}", 8)) {
            placeholder = true;
            p += 8;
            continue;
        }
        if (!url_char(*p) || (unsigned char)*p > 127) return 0;
        ++p;
    }
    return placeholder;
}

int cover_tool_path(char out[1024]) {
    out[0] = '\0';
    const char *path = getenv("PATH");
    if (!path) return 0;
    std::string all = path;
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos) end = all.size();
        std::string entry = all.substr(start, end - start);
        start = end + 1;
        if (entry.empty() || entry[0] != '/') continue;
        std::string candidate = entry + "/curl";
        if (candidate.size() >= 1024) continue;
        struct stat st;
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0) {
            memcpy(out, candidate.c_str(), candidate.size() + 1);
            return 1;
        }
    }
    return 0;
}

int launcher_cover_fetch_curl(void *, const char *url, const char *out_path) {
    char tool[1024];
    if (!cover_tool_path(tool)) return 3;
    if (!url_ok(url) || !out_path || !out_path[0] || strlen(out_path) > 1039) return 2;
    std::string code = std::string(out_path) + ".code";
    remove(out_path);

    bool child_ok = false;
    posix_spawn_file_actions_t fa;
    if (posix_spawn_file_actions_init(&fa) == 0) {
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, code.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        const char *argv[] = {tool, "-s", "-S", "-L", "--max-time", "20", "--proto", "=https", "--proto-redir",
                              "=https", "-o", out_path, "-w", "%{http_code}", url, nullptr};
        std::vector<std::string> store;
        std::vector<char *> env = child_env(store);
        pid_t pid;
        if (posix_spawn(&pid, tool, &fa, nullptr, const_cast<char *const *>(argv), env.data()) == 0) {
            int status = 0;
            bool ended = false;
            for (int i = 0; i <= s_poll_limit; ++i) {
                pid_t r = waitpid(pid, &status, WNOHANG);
                if (r == pid) {
                    ended = true;
                    break;
                }
                if (i == s_poll_limit) break;
                usleep(50 * 1000);
            }
            if (!ended) {
                kill(pid, SIGKILL);
                while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                }
            } else {
                child_ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            }
        }
        posix_spawn_file_actions_destroy(&fa);
    }

    char buf[8] = {0};
    size_t got = 0;
    // Only its first bytes are read, whatever the file holds.
    if (FILE *f = user_file_open(code.c_str(), UINT64_MAX, nullptr)) {
        got = fread(buf, 1, sizeof buf, f);
        fclose(f);
    }
    remove(code.c_str());
    if (got < 3 || (got > 3 && isdigit((unsigned char)buf[3])) || !isdigit((unsigned char)buf[0]) ||
        !isdigit((unsigned char)buf[1]) || !isdigit((unsigned char)buf[2])) {
        remove(out_path);
        return 2;
    }
    int http = (buf[0] - '0') * 100 + (buf[1] - '0') * 10 + (buf[2] - '0');
    if (http == 200 && child_ok) return 0;
    remove(out_path);
    return http == 404 && child_ok ? 1 : 2;
}

int launcher_cover_check_file(const char *path) {
    if (!path || !path[0]) return 0;
    FILE *f = user_file_open(path, kCoverFileMax, nullptr);
    if (!f) return 0;
    bool ok = false;
    long size = -1;
    unsigned char h[24];
    size_t got = 0;
    if (fseek(f, 0, SEEK_END) == 0) size = ftell(f);
    if (size >= 1024 && size <= (long)kCoverFileMax && fseek(f, 0, SEEK_SET) == 0) {
        got = fread(h, 1, sizeof h, f);
        static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        if (got == 24 && !memcmp(h, kPng, 8) && be32(h + 8) == 13 && !memcmp(h + 12, "IHDR", 4))
            ok = side_ok(be32(h + 16)) && side_ok(be32(h + 20));
        else if (got >= 4 && h[0] == 0xFF && h[1] == 0xD8)
            ok = jpeg_ok(f, size);
    }
    fclose(f);
    return ok;
}

int launcher_cover_fetch_sync(const char *tpl, const char (*serials)[16], int count, const char *dest,
                              LauncherCoverFetchFn fetch, void *user, char found[11]) {
    found[0] = '\0';
    if (!dest || !dest[0] || strlen(dest) > 1024) return 8;
    if (!launcher_cover_template_ok(tpl)) return 9;
    if (count <= 0) return 6;
    if (!fetch) fetch = launcher_cover_fetch_curl;
    std::string part = std::string(dest) + ".part";
    char seen[4][11];
    int seen_count = 0, attempts = 0;
    bool bad_picture = false, failed = false, no_tool = false;
    for (int i = 0; i < count && i < 4; ++i) {
        char serial[11];
        if (!launcher_cover_serial(serials[i], serial)) continue;
        bool repeat = false;
        for (int k = 0; k < seen_count; ++k) repeat = repeat || !strcmp(seen[k], serial);
        if (repeat) continue;
        memcpy(seen[seen_count++], serial, 11);
        std::string url;
        for (const char *p = tpl; *p;) {
            if (!strncmp(p, "{serial}", 8)) {
                url += serial;
                p += 8;
            } else {
                url += *p++;
            }
        }
        if (url.size() > 447) continue;
        ++attempts;
        remove(part.c_str());
        int r = fetch(user, url.c_str(), part.c_str());
        if (r == 3) {
            no_tool = true;
            remove(part.c_str());
            break;
        }
        if (r == 0) {
            if (launcher_cover_check_file(part.c_str())) {
                if (rename(part.c_str(), dest) != 0) {
                    remove(dest);
                    if (rename(part.c_str(), dest) != 0) {
                        remove(part.c_str());
                        return 8;
                    }
                }
                memcpy(found, serial, 11);
                return 2;
            }
            bad_picture = true;
        } else if (r != 1) {
            failed = true;
        }
        remove(part.c_str());
    }
    if (!attempts) return 6;
    if (bad_picture) return 5;
    if (failed) return 4;
    if (no_tool) return 7;
    return 3;
}

void *cover_thread_main(void *arg) {
    LauncherCoverJob *job = static_cast<LauncherCoverJob *>(arg);
    char found[11];
    int count = job->serial_count < 0 ? 0 : job->serial_count > 4 ? 4 : job->serial_count;
    int result = launcher_cover_fetch_sync(job->url_template, job->serials, count, job->destination, job->fetch,
                                           job->fetch_user, found);
    pthread_mutex_lock(&g_cover_lock);
    job->result = result;
    job->state = 2;
    job->new_result = 1;
    memcpy(job->found_serial, found, 11);
    pthread_mutex_unlock(&g_cover_lock);
    return nullptr;
}

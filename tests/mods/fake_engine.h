// A fake engine behind tmod_engine_transaction: named in-memory regions, a
// log of every call, and failures or exceptions injected at a chosen call.
#pragma once

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "tmod_runtime.h"

// Stands in for a real engine by keeping regions in memory and recording what the runtime asks of
// it. A test fills the regions, sets the failure fields, passes table() to the runtime and then
// reads the log, the counters and the regions. The static callbacks get the object back from the
// user pointer through of(). Counters are not reset between transactions, so a reused object goes
// on counting from the earlier calls.
struct FakeEngine {
    std::map<std::string, std::vector<uint8_t>> regions;
    std::vector<std::string> log;
    bool refuse_begin = false;
    std::set<int> fail_writes;  // these writes (1-based, restores included) fail
    int throw_write = 0;   // the n-th write throws
    int fail_claim = 0;    // the n-th claim fails
    int writes = 0, claims = 0, ends = 0;

    // The table stores this object's address, so the object must stay in place for as long as the
    // table is used.
    tmod_engine_transaction table(const char *game_id, const char *rom_sha256) {
        return {this, game_id, rom_sha256, &begin, &read, &write, &claim, &end};
    }
    static FakeEngine &of(void *user) { return *static_cast<FakeEngine *>(user); }
    static int begin(void *user) {
        of(user).log.push_back("begin");
        return of(user).refuse_begin ? 0 : 1;
    }
    static int read(void *user, const char *region, uint64_t offset, uint8_t *buffer, size_t length) {
        FakeEngine &e = of(user);
        e.log.push_back("read " + std::string(region) + " " + std::to_string(offset));
        auto it = e.regions.find(region);
        // find is used because operator[] would create a missing region instead of refusing it.
        if (it == e.regions.end() || offset + length > it->second.size()) return 0;
        std::copy_n(it->second.begin() + offset, length, buffer);
        return 1;
    }
    static int write(void *user, const char *region, uint64_t offset, const uint8_t *bytes, size_t length) {
        FakeEngine &e = of(user);
        // Counted before any failure, so a failed or throwing write uses up a number too: {2, 3}
        // in fail_writes refuses the second and third attempts.
        int n = ++e.writes;
        e.log.push_back("write " + std::string(region) + " " + std::to_string(offset));
        // Thrown after logging but before the region is touched.
        if (n == e.throw_write) throw std::runtime_error("bus fault in write");
        auto it = e.regions.find(region);
        if (e.fail_writes.count(n) || it == e.regions.end() || offset + length > it->second.size()) return 0;
        std::copy_n(bytes, length, it->second.begin() + offset);
        return 1;
    }
    static int claim(void *user, const char *name) {
        FakeEngine &e = of(user);
        e.log.push_back("claim " + std::string(name));
        // claims is at least 1 when compared, so the default fail_claim of 0 refuses nothing.
        return ++e.claims == e.fail_claim ? 0 : 1;
    }
    static void end(void *user, int commit) {
        of(user).ends++;
        of(user).log.push_back("end " + std::to_string(commit));
    }
};

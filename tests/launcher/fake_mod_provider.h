// A scripted mod provider: features, resources and results set by the test,
// slots filled on request, refusals by call number, a call log, and throws
// from the slots a C++ provider may throw from.
#pragma once

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "tarvex_launcher_c.h"

struct FakeModProvider {
    TarvexLauncherCModProvider table{};
    std::vector<TarvexLauncherCModFeature> features;
    std::vector<TarvexLauncherCModResource> resources;  // of every feature
    std::vector<std::string> log;
    std::string error = "provider says no";
    int set_calls = 0;
    std::vector<int> refuse_set;  // set_feature_enabled call numbers (1-based) that fail
    int commit_result = 1, prepare_result = 1;
    bool prepare_throws = false, revision_throws = false, commit_throws = false;
    uint64_t revision = 1;
    int prepares = 0, commits = 0;

    static FakeModProvider *self(void *u) { return static_cast<FakeModProvider *>(u); }

    FakeModProvider() {
        table.user_data = this;
        table.last_error = [](void *u) { return self(u)->error.c_str(); };
        table.commit = [](void *u) {
            FakeModProvider *f = self(u);
            ++f->commits;
            if (f->commit_throws) throw std::runtime_error("commit blew up");
            return f->commit_result;
        };
    }

    void add_feature(const char *package, const char *id, const char *name, const char *group, bool enabled) {
        TarvexLauncherCModFeature f{};
        snprintf(f.package_id, sizeof f.package_id, "%s", package);
        snprintf(f.id, sizeof f.id, "%s", id);
        snprintf(f.name, sizeof f.name, "%s", name);
        snprintf(f.group, sizeof f.group, "%s", group);
        f.enabled = enabled;
        features.push_back(f);
    }
    void add_resource(const char *id, const char *label, bool required) {
        TarvexLauncherCModResource r{};
        snprintf(r.id, sizeof r.id, "%s", id);
        snprintf(r.label, sizeof r.label, "%s", label);
        snprintf(r.kind, sizeof r.kind, "%s", "file");
        r.required = required;
        resources.push_back(r);
    }

    // The feature slots the features page needs.
    void offer_features() {
        table.feature_count = [](void *u) { return (int)self(u)->features.size(); };
        table.feature_at = [](void *u, int i, TarvexLauncherCModFeature *out, int) {
            FakeModProvider *f = self(u);
            if (i < 0 || i >= (int)f->features.size()) return 0;
            *out = f->features[i];
            return 1;
        };
        table.option_at = [](void *, const char *, const void *, int, TarvexLauncherCModOption *) { return 0; };
        table.set_option = [](void *, const char *, const void *, const void *, const char *) { return 1; };
        table.set_feature_enabled = [](void *u, const char *package, const char *id, int on) {
            FakeModProvider *f = self(u);
            const int call = ++f->set_calls;
            f->log.push_back(std::string(id) + (on ? "=on" : "=off"));
            for (int n : f->refuse_set)
                if (n == call) return 0;
            for (TarvexLauncherCModFeature &x : f->features)
                if (strcmp(x.package_id, package) == 0 && strcmp(x.id, id) == 0) x.enabled = on;
            return 1;
        };
    }
    void offer_resources() {
        table.resource_count = [](void *u, const char *, const char *) { return (int)self(u)->resources.size(); };
        table.resource_at = [](void *u, const char *, const char *, int i, TarvexLauncherCModResource *out) {
            FakeModProvider *f = self(u);
            if (i < 0 || i >= (int)f->resources.size()) return 0;
            *out = f->resources[i];
            return 1;
        };
        table.set_resource = [](void *u, const char *, const char *, const char *id, const char *path) {
            FakeModProvider *f = self(u);
            f->log.push_back(std::string(id) + "<-" + path);
            for (TarvexLauncherCModResource &r : f->resources)
                if (strcmp(r.id, id) == 0) snprintf(r.value, sizeof r.value, "%s", path);
            return 1;
        };
    }
    void offer_preparation() {
        table.prepare_count = 1;
        table.prepare = [](void *u, const char *) {
            FakeModProvider *f = self(u);
            ++f->prepares;
            if (f->prepare_throws) throw std::runtime_error("bad manifest");
            return f->prepare_result;
        };
        table.selection_revision = [](void *u) -> uint64_t {
            FakeModProvider *f = self(u);
            if (f->revision_throws) throw 7;  // not a std::exception
            return f->revision;
        };
    }
};

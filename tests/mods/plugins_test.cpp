// Plugins of the executable: registration rules, activation order, the reads
// an activation function may make, asset path checks and the callbacks.
#include <gtest/gtest.h>

#include <stdexcept>

#include "mods_runtime_fixture.h"

using namespace TarvexMod;
namespace fs = std::filesystem;

namespace {

// Checks plugin registration and activation with functions that record their calls in g_log or
// g_reads, to be compared afterwards. A plugin is registered on the runtime by id, named in a
// package's manifest, and run by tmod_activate once the runtime is initialised and committed.
// Plugin functions take no arguments, so they reach the runtime through its notion of the current
// one or through g_rt, which is set for as long as a PluginRoot lives.
std::vector<std::string> g_log;
tmod_runtime *g_rt = nullptr;

void act_a() { g_log.push_back("a"); }
void act_b() { g_log.push_back("b"); }
void on_reset() { g_log.push_back("reset"); }
void on_frame() { g_log.push_back("frame"); }

std::string read_with(int (*reader)(const char *, char *, uint32_t), const char *id, uint32_t capacity) {
    // The extra byte keeps the buffer non-empty at capacity 0. "<0>" stands for a refused read,
    // which keeps it apart from a successful read of an empty string.
    std::vector<char> buffer(capacity + 1, '#');
    return reader(id, buffer.data(), capacity) ? std::string(buffer.data()) : "<0>";
}

TEST(ModPlugins, RegistrationRules) {
    ModsRoot m;
    EXPECT_EQ(tmod_register_plugin(m.rt, "plain", nullptr, &act_a), 1);
    // A null and an empty exclusive name both mean none, so this repeats the registration above
    // and is accepted.
    EXPECT_EQ(tmod_register_plugin(m.rt, "plain", "", &act_a), 1) << "same function again";
    EXPECT_EQ(tmod_register_plugin(m.rt, "plain", nullptr, &act_b), 0) << "another function";
    // The refused call must not have replaced the function. Indexing the map adds nothing here,
    // because the id is already present.
    EXPECT_EQ(m.runtime().registered_plugins["plain"].activate, &act_a);
    EXPECT_EQ(tmod_register_plugin(m.rt, "screen", "display", &act_b), 1);
    EXPECT_EQ(tmod_register_plugin(m.rt, "screen", "display", &act_b), 1);
    EXPECT_EQ(tmod_register_plugin(m.rt, "screen", "audio", &act_b), 0);
    EXPECT_EQ(m.runtime().registered_plugins["screen"].exclusive, "display");
    EXPECT_EQ(tmod_register_plugin(m.rt, "Bad", nullptr, &act_a), 0);
    EXPECT_EQ(tmod_register_plugin(m.rt, "x", "Bad", &act_a), 0);
    EXPECT_EQ(tmod_register_plugin(m.rt, "y", nullptr, nullptr), 0);
    EXPECT_EQ(tmod_register_plugin(m.rt, nullptr, nullptr, &act_a), 0);
    EXPECT_EQ(tmod_register_plugin(nullptr, "z", nullptr, &act_a), 0);
    // "plain" and "screen"; the refused ids leave no entry behind.
    EXPECT_EQ(m.runtime().registered_plugins.size(), 2u);
    // Registrations survive initialisation.
    ASSERT_EQ(m.initialize(), 1);
    EXPECT_EQ(m.runtime().registered_plugins.size(), 2u);
}

// Package "aa": feature "look" naming plugins zeta, beta and screen (exclusive
// resource "display"), with an option, a file resource and package files.
struct PluginRoot : CommitRoot {
    std::string art = dir / "art.bin";
    PluginRoot() {
        package("aa", "1.0",
                feature("look", "default_enabled = true\n") +
                    "[[option]]\nfeature = \"look\"\nid = \"speed\"\nlabel = \"Speed\"\ntype = \"integer\"\nmin = 0\nmax = 999\ndefault = 120\n"
                    "[[resource]]\nfeature = \"look\"\nid = \"art\"\nlabel = \"Art\"\nrequired = false\n"
                    "[[plugin]]\nfeature = \"look\"\nid = \"zeta\"\n[[plugin]]\nfeature = \"look\"\nid = \"beta\"\n"
                    "[[plugin]]\nfeature = \"look\"\nid = \"screen\"\n");
        const std::string pkg = package_dir("aa", "1.0");
        fs::create_directories(pkg + "/sprites");
        write_file(pkg + "/sprites/hero.bin", "hero");
        // Starts with two dots but is an ordinary name, so a path check has to reject ".." as a
        // component, not as a prefix.
        write_file(pkg + "/..data", "dots");
        // Lies beside the mods root, outside the package, as a target for paths that try to lead
        // out.
        write_file(dir / "secret", "outside");
        write_file(art, "art");
        // The log is global and outlives a test, so each one begins by emptying it.
        g_log.clear();
        g_rt = rt;
    }
    ~PluginRoot() { g_rt = nullptr; }
};

void log_zeta() { g_log.push_back("zeta"); }
void log_beta() { g_log.push_back("beta"); }
void log_screen() {
    g_log.push_back("screen");
    // Registered from inside the activation function, so the callbacks exist only once the plugin
    // has run.
    internal_mod_register_frame_callback(&on_frame);
    internal_mod_register_frame_callback(&on_frame);  // once only
    internal_mod_register_reset_callback(&on_reset);
}

TEST(ModPlugins, ActivationRunsInClaimKeyOrderAfterResetCallbacks) {
    PluginRoot m;
    // Registered in the order zeta, beta, screen, as in the manifest. Neither order matches the
    // expected one, so a run that merely followed them would fail.
    tmod_register_plugin(m.rt, "zeta", nullptr, &log_zeta);
    tmod_register_plugin(m.rt, "beta", nullptr, &log_beta);
    tmod_register_plugin(m.rt, "screen", "display", &log_screen);
    ASSERT_EQ(m.initialize(), 1) << m.error();
    EXPECT_EQ(tmod_activate(m.rt), 0) << "initialised, not committed";
    EXPECT_TRUE(g_log.empty());
    ASSERT_EQ(m.commit(), 1) << m.error();
    ASSERT_EQ(tmod_activate(m.rt), 1);
    // The keys sort as text: "exclusive:" comes before "plugin:", which puts screen ahead of beta.
    // No "reset" appears yet, since that callback is registered during this very run.
    EXPECT_EQ(g_log, (std::vector<std::string>{"screen", "beta", "zeta"})) << "exclusive:display, plugin:beta, plugin:zeta";
    g_log.clear();
    for (int i = 0; i < 3; ++i) tmod_frame_tick(m.rt);
    // One entry per tick although on_frame was registered twice.
    EXPECT_EQ(g_log, (std::vector<std::string>{"frame", "frame", "frame"}));
    g_log.clear();
    ASSERT_EQ(tmod_activate(m.rt), 1) << "again: reset callbacks, then every plugin";
    // The reset callback left by the first run goes first, then the plugins run and register
    // again.
    EXPECT_EQ(g_log, (std::vector<std::string>{"reset", "screen", "beta", "zeta"}));
    g_log.clear();
    EXPECT_EQ(tmod_deactivate(m.rt), 1);
    // The tick still returns 1, but on_frame is gone and the log holds only the reset made by
    // deactivation.
    EXPECT_EQ(tmod_frame_tick(m.rt), 1);
    EXPECT_EQ(g_log, (std::vector<std::string>{"reset"})) << "no frame callbacks after deactivation";
    EXPECT_EQ(tmod_frame_tick(nullptr), 0);
    EXPECT_EQ(tmod_deactivate(nullptr), 0);
}

std::map<std::string, std::string> g_reads;

void reading_plugin() {
    const std::string speed = "120";
    // The capacity has to include the terminator: "120" needs 4 bytes, so 3 is refused and 4 on
    // the next line succeeds.
    g_reads["option len"] = read_with(&internal_mod_option, "speed", uint32_t(speed.size()));
    g_reads["option len+1"] = read_with(&internal_mod_option, "speed", uint32_t(speed.size() + 1));
    g_reads["option unknown"] = read_with(&internal_mod_option, "nope", 64);
    g_reads["option capacity 0"] = read_with(&internal_mod_option, "speed", 0);
    g_reads["resource"] = read_with(&internal_mod_resource, "art", 4096);
    char wrapped[64];
    // Reads the same option through the call that takes a runtime handle, which also needs a
    // plugin to be running.
    g_reads["wrapped option"] = tmod_option_get(g_rt, "speed", wrapped, sizeof wrapped) ? wrapped : "<0>";
    for (const char *path : {"sprites/hero.bin", "..data", "../secret", "/etc/passwd", "leak", "sprites", "missing"})
        g_reads[std::string("asset ") + path] = read_with(&internal_mod_asset, path, 4096);
}

TEST(ModPlugins, ReadsFromInsideActivation) {
    PluginRoot m;
    tmod_register_plugin(m.rt, "screen", nullptr, &reading_plugin);
    // Replaces the manifest from PluginRoot with one that names just screen, the one plugin
    // registered in this test.
    m.package("aa", "1.0",
              feature("look", "default_enabled = true\n") +
                  "[[option]]\nfeature = \"look\"\nid = \"speed\"\nlabel = \"Speed\"\ntype = \"integer\"\nmin = 0\nmax = 999\ndefault = 120\n"
                  "[[resource]]\nfeature = \"look\"\nid = \"art\"\nlabel = \"Art\"\nrequired = false\n"
                  "[[plugin]]\nfeature = \"look\"\nid = \"screen\"\n");
    ASSERT_EQ(m.initialize(), 1) << m.error();
    // The file is chosen between initialize and commit; the plugin later reads back this path.
    ASSERT_EQ(tmod_resource_set(m.rt, "aa", "look", "art", m.art.c_str()), 1);
    ASSERT_EQ(m.commit(), 1) << m.error();
    // The commit refuses links in a package; one made afterwards must not lead out either.
    fs::create_symlink(m.dir / "secret", m.package_dir("aa", "1.0") + "/leak");
    g_reads.clear();
    ASSERT_EQ(tmod_activate(m.rt), 1) << m.error();
    // Asset paths come back canonical, which matters when the temporary directory is itself
    // reached through a link.
    const std::string root = fs::canonical(m.package_dir("aa", "1.0")).string();
    std::map<std::string, std::string> expected = {
        {"option len", "<0>"},
        {"option len+1", "120"},
        {"option unknown", "<0>"},
        {"option capacity 0", "<0>"},
        {"resource", m.art},
        {"wrapped option", "120"},
        {"asset sprites/hero.bin", root + "/sprites/hero.bin"},
        {"asset ..data", root + "/..data"},
        {"asset ../secret", "<0>"},
        {"asset /etc/passwd", "<0>"},
        {"asset leak", "<0>"},
        {"asset sprites", "<0>"},
        {"asset missing", "<0>"},
    };
    EXPECT_EQ(g_reads, expected);
    char buffer[64];
    // With no plugin running, the handle-based calls return 0, while the internal reader below
    // throws.
    EXPECT_EQ(tmod_option_get(m.rt, "speed", buffer, sizeof buffer), 0) << "outside activation";
    EXPECT_EQ(tmod_asset_get(m.rt, "sprites/hero.bin", buffer, sizeof buffer), 0);
    EXPECT_THROW(internal_mod_option("speed", buffer, sizeof buffer), std::logic_error);
}

void throwing_plugin() { throw std::runtime_error("plugin failed"); }

// Initialises the runtime again while tmod_activate is still walking its plugins, with another ROM
// hash.
void reinitialising_plugin() {
    g_log.push_back("reinit");
    internal_mod_runtime_initialize_c(current_runtime()->mods_root.c_str(), kGame.c_str(), kAbcSha.c_str());
}

TEST(ModPlugins, ThrowingOrReinitialisingActivationLeavesNoCurrentPlugin) {
    PluginRoot m;
    // No exclusive name here, so the key is plugin:screen and it sorts between beta and zeta,
    // unlike in the order test.
    tmod_register_plugin(m.rt, "screen", nullptr, &throwing_plugin);
    tmod_register_plugin(m.rt, "beta", nullptr, &reinitialising_plugin);
    tmod_register_plugin(m.rt, "zeta", nullptr, &log_zeta);
    ASSERT_EQ(m.initialize(), 1) << m.error();
    ASSERT_EQ(m.commit(), 1) << m.error();
    // plugin:beta re-initialises (the active list it walks is a copy), then
    // plugin:screen throws before plugin:zeta.
    EXPECT_EQ(tmod_activate(m.rt), 0);
    EXPECT_EQ(m.error(), "plugin failed");
    EXPECT_EQ(g_log, (std::vector<std::string>{"reinit"}));
    // The current plugin must be cleared on the throwing path too; otherwise the option read below
    // would still be answered as if a plugin were running.
    EXPECT_EQ(m.runtime().current_plugin, nullptr);
    char buffer[64];
    EXPECT_EQ(tmod_option_get(m.rt, "speed", buffer, sizeof buffer), 0);
    EXPECT_EQ(tmod_activate(m.rt), 0) << "re-initialised: no longer committed";
}

}  // namespace

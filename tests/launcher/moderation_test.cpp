// The moderation list file and the services for the mods and netplay screens.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core_fixture.h"
#include "launcher_services.h"
#include "moderation.h"

namespace {

using namespace tarvex_moderation;

// The header exactly as the file format gives it (561 bytes).
const char kExpectedHeader[] =
    "# Players you have chosen not to hear from, or not to meet.\n#\n# The key on the left is an opaque account id "
    "from the lobby server.\n# The name on the right is only a LABEL, so this file is readable --\n# it is never "
    "matched on, and it is whatever the player was last\n# called. Renaming does not escape this list, and nobody "
    "inherits an\n# entry by taking a name.\n#\n#   [ignored]  their chat is hidden\n#   [blocked]  hidden "
    "everywhere, and the matchmaker is asked not to\n#              pair you\n#\n# Written by the launcher; safe to "
    "edit by hand while it is closed.\n";

using Moderation = CoreTest;

TEST_F(Moderation, RoundTripWithTheExactHeader) {
    static_assert(sizeof kExpectedHeader - 1 == 561);
    tarvex_moderation_load(dir_.c_str());
    EXPECT_EQ(g_count, 0);
    tarvex_moderation_save();
    EXPECT_EQ(read_text(file("moderation.ini")), kExpectedHeader);  // no entries: the header alone

    tarvex_moderation_set("acc-1", "Alice", kIgnored);
    tarvex_moderation_set("acc-2", "Bob", kBlocked);
    tarvex_moderation_set("acc-3", "", kIgnored);
    EXPECT_EQ(read_text(file("moderation.ini")), std::string(kExpectedHeader) +
                                                     "\n[ignored]\nacc-1 = Alice\nacc-3 = \n"
                                                     "\n[blocked]\nacc-2 = Bob\n");
    tarvex_moderation_load(dir_.c_str());
    ASSERT_EQ(g_count, 3);
    EXPECT_STREQ(g_entries[1].id, "acc-3");
    EXPECT_STREQ(g_entries[1].name, "");
    EXPECT_EQ(g_entries[2].kind, kBlocked);

    tarvex_moderation_set("acc-1", nullptr, 0);  // the last entry moves into its place
    ASSERT_EQ(g_count, 2);
    EXPECT_STREQ(g_entries[0].id, "acc-2");
    tarvex_moderation_set("acc-2", "Robert", kIgnored);
    EXPECT_STREQ(g_entries[0].name, "Robert");
    EXPECT_EQ(g_entries[0].kind, kIgnored);
    tarvex_moderation_set("ACC-2", "", 0);  // ids keep their case: nothing removed
    EXPECT_EQ(g_count, 2);
}

TEST_F(Moderation, ReaderRules) {
    put_text("moderation.ini",
             "early = before any section\n"
             "[ignored]   \n"
             "  a1 =  Ann  \r\n"
             "# comment\n"
             "; comment\n"
             "b2\n"
             "= no id\n"
             "[friends]\n"
             "f1 = Fred\n"
             "[blocked]x\n"
             "x1 = skipped\n"
             "[blocked]\n" +
                 std::string(39, 'i') + " = thirty-nine\n" + std::string(40, 'j') + " = forty\n" +
                 "n1 = " + std::string(70, 'n') + "\n");
    tarvex_moderation_load(dir_.c_str());
    ASSERT_EQ(g_count, 4);
    EXPECT_STREQ(g_entries[0].id, "a1");
    EXPECT_STREQ(g_entries[0].name, "Ann");
    EXPECT_EQ(g_entries[0].kind, kIgnored);
    EXPECT_STREQ(g_entries[1].id, "b2");
    EXPECT_STREQ(g_entries[1].name, "");
    EXPECT_EQ(strlen(g_entries[2].id), 39u);
    EXPECT_EQ(g_entries[2].kind, kBlocked);
    EXPECT_EQ(strlen(g_entries[3].name), 63u);
}

// A line is read whole, however long: a long comment's tail is no entry,
// and a long entry is one entry, dropped for its too-long id.
TEST_F(Moderation, LongLinesAreReadWhole) {
    put_text("moderation.ini", "[blocked]\n# " + std::string(509, 'x') + "c1 = tail of a comment\n" +
                                   std::string(600, 'k') + "\n" + "k2 = kept\n");
    tarvex_moderation_load(dir_.c_str());
    ASSERT_EQ(g_count, 1);
    EXPECT_STREQ(g_entries[0].id, "k2");
}

TEST_F(Moderation, AtMost512Entries) {
    std::string text = "[ignored]\n";
    for (int i = 0; i < 600; ++i) text += "id" + std::to_string(i) + " = n\n";
    put_text("moderation.ini", text);
    tarvex_moderation_load(dir_.c_str());
    EXPECT_EQ(g_count, 512);
    tarvex_moderation_set("one-more", "x", kBlocked);
    EXPECT_EQ(g_count, 512);
}

TEST_F(Moderation, MissingFileIsAnEmptyLoadedList) {
    tarvex_moderation_load(file("nowhere").c_str());
    EXPECT_EQ(g_count, 0);
    EXPECT_TRUE(g_loaded);
    EXPECT_EQ(std::string(g_path), file("nowhere") + "/moderation.ini");
}

// --- services ---

struct FakeProvider {
    struct Row {
        const char *package;
        int unlisted;
    };
    std::vector<Row> rows;
};
FakeProvider *s_fake = nullptr;

TarvexLauncherCModProvider provider_over(FakeProvider &fake, int flag) {
    s_fake = &fake;
    TarvexLauncherCModProvider p{};
    p.user_data = &fake;
    p.feature_count = [](void *user) { return (int)static_cast<FakeProvider *>(user)->rows.size(); };
    p.feature_at = [](void *user, int index, TarvexLauncherCModFeature *out, int) {
        const FakeProvider::Row &r = static_cast<FakeProvider *>(user)->rows[(size_t)index];
        snprintf(out->package_id, sizeof out->package_id, "%s", r.package);
        out->developer_only = r.unlisted;
        return 1;
    };
    p.hide_unlisted = flag;
    return p;
}

TEST(LauncherServices, PackageListing) {
    FakeProvider fake;
    fake.rows = {{"mixed", 1}, {"mixed", 0}, {"hidden", 1}, {"hidden", 1}};
    TarvexLauncherCModProvider p = provider_over(fake, 1);
    EXPECT_EQ(launcher_mod_package_listed(&p, "mixed"), 1);
    EXPECT_EQ(launcher_mod_package_listed(&p, "hidden"), 0);
    EXPECT_EQ(launcher_mod_package_listed(&p, "empty"), 1);
    TarvexLauncherCModProvider off = provider_over(fake, 0);
    EXPECT_EQ(launcher_mod_package_listed(&off, "hidden"), 1);
    EXPECT_EQ(launcher_mod_package_listed(nullptr, "hidden"), 1);
}

TEST(LauncherServices, TextPathLookupFindsNothing) {
    TarvexLauncherCModProvider p{};
    unsigned char out[kModTextPathRecordSize];
    memset(out, 0xCC, sizeof out);
    EXPECT_EQ(tarvex_launcher_get_mod_text_path_v1(&p, std::string(96, 'p').c_str(), "f", "o", out), 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[sizeof out - 1], 0);
    EXPECT_EQ(tarvex_launcher_get_mod_text_path_v1(&p, "pkg", nullptr, "opt", nullptr), 0);
    EXPECT_EQ(tarvex_launcher_get_mod_text_path_v1(nullptr, "pkg", "f", "opt", out), 0);
}

int bind_udp(int port) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons((uint16_t)port);
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

TEST(LauncherServices, GuestBindSkipsTakenPorts) {
    int a = bind_udp(7778), b = bind_udp(7779);
    if (a < 0 || b < 0) {
        if (a >= 0) close(a);
        if (b >= 0) close(b);
        GTEST_SKIP() << "ports 7778 and 7779 are in use on this machine";
    }
    char out[64] = "unchanged";
    int probe = bind_udp(7780);
    bool free_7780 = probe >= 0;
    if (probe >= 0) close(probe);
    EXPECT_EQ(launcher_udp_prepare_guest_bind(out), 0);
    if (free_7780) {
        EXPECT_STREQ(out, "0.0.0.0:7780");
    }
    close(a);
    close(b);
}

}  // namespace

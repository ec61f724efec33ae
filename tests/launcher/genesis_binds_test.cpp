#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "genesis_binds.h"
#include "ini_files.h"
#include "kb_adapter.h"
#include "test_files.h"

namespace {

// The 24 entry lines of the default bindings of player 1 (keys of the first
// column) or of another player with the given keys.
std::string entries(const int32_t *keys, const PadBinding *pads = kGenDefaultPad) {
    std::string out;
    for (int b = 0; b < kGenButtonCount; b++)
        out += std::string("key.") + kGenKeyName[b] + " = " + std::to_string(keys[b]) + "\n";
    for (int b = 0; b < kGenButtonCount; b++) {
        char text[kPadBindTextSize];
        format_pad_bind(&pads[b], text);
        out += std::string("pad.") + kGenKeyName[b] + " = " + text + "\n";
    }
    return out;
}

// The entries without the named ones.
std::string entries_without(const int32_t *keys, std::initializer_list<std::string> names) {
    std::string all = entries(keys), out;
    size_t start = 0;
    while (start < all.size()) {
        size_t nl = all.find('\n', start);
        std::string line = all.substr(start, nl - start + 1);
        bool drop = false;
        for (const std::string &name : names) drop = drop || line.compare(0, name.size() + 3, name + " = ") == 0;
        if (!drop) out += line;
        start = nl + 1;
    }
    return out;
}

const int32_t kNoKeys[kGenButtonCount] = {};

using GenesisBinds = ScratchDir;

TEST_F(GenesisBinds, LoadsEveryPlayerByTheHostsLineRules) {
    put("key.Up = 1\n"  // before any section
        "[input.p1] ; first player\n"
        "  key.Up\t=\t5  \r\n"
        "key.up = 6\n"    // letter case counts
        "Key.Down = 7\n"
        "#key.Left = 8\n"
        ";key.Right = 9\n"
        "pad.A = axis:2:-\n"
        "pad.B = none\n"
        "pad.C = garbage\n"  // not taken: the default stays, as in the game
        "key.C=33\n"
        "[input.p1\n"     // no "]": ignored, the section goes on
        "key.Start = 12\n"
        "[Input.p2]\n"
        "key.Up = 40\n"
        "[input.p4]\n"
        "key.Mode = 0\n"
        "pad.Mode = button:7\n"
        "[input.p5]\n"
        "key.Up = 50\n");
    gen_binds_init(path_.c_str());
    EXPECT_EQ(gen_binds_key(nullptr, 0, 0), 5);
    EXPECT_EQ(gen_binds_key(nullptr, 0, 1), kGenDefaultKeyP1[1]);
    EXPECT_EQ(gen_binds_key(nullptr, 0, 2), kGenDefaultKeyP1[2]);
    EXPECT_EQ(gen_binds_key(nullptr, 0, 3), kGenDefaultKeyP1[3]);
    EXPECT_EQ(gen_binds_key(nullptr, 0, 6), 33);
    EXPECT_EQ(gen_binds_key(nullptr, 0, 7), 12);
    PadBinding a = gen_binds_pad(nullptr, 0, 4), b = gen_binds_pad(nullptr, 0, 5), c = gen_binds_pad(nullptr, 0, 6);
    EXPECT_EQ(a.kind, 2);
    EXPECT_EQ(a.index, 2);
    EXPECT_EQ(a.sign, -1);
    EXPECT_EQ(b.kind, 0);
    EXPECT_EQ(c.kind, kGenDefaultPad[6].kind);
    EXPECT_EQ(c.index, kGenDefaultPad[6].index);
    EXPECT_EQ(gen_binds_key(nullptr, 1, 0), kGenDefaultKeyP2[0]);
    EXPECT_EQ(gen_binds_key(nullptr, 3, 11), 0);
    EXPECT_EQ(gen_binds_pad(nullptr, 3, 11).index, 7);
    EXPECT_EQ(gen_binds_key(nullptr, 4, 0), 50);  // section 5 too, as the game reads it
    EXPECT_EQ(gen_binds_pad(nullptr, 4, 0).index, kGenDefaultPad[0].index);
    EXPECT_EQ(gen_binds_key(nullptr, 5, 0), 0);
}

// The launcher reads settings.ini's lines as the host does: whole, however
// long, and without a leading byte-order mark.
TEST_F(GenesisBinds, LinesAreReadWholeAsTheHostReadsThem) {
    put("\xEF\xBB\xBF[input.p1]\n"
        "#" + std::string(510, 'x') + "key.Up = 9\n" +
        "key.Down" + std::string(600, ' ') + "= 7\n");
    gen_binds_init(path_.c_str());
    EXPECT_EQ(gen_binds_key(nullptr, 0, 0), kGenDefaultKeyP1[0]);
    EXPECT_EQ(gen_binds_key(nullptr, 0, 1), 7);
}

TEST_F(GenesisBinds, MissingFileKeepsTheDefaultState) {
    gen_binds_init(path_.c_str());
    for (int b = 0; b < kGenButtonCount; b++) {
        EXPECT_EQ(gen_binds_key(nullptr, 0, b), kGenDefaultKeyP1[b]);
        EXPECT_EQ(gen_binds_key(nullptr, 1, b), kGenDefaultKeyP2[b]);
        for (int p = 2; p < kGenMaxPlayers; p++) EXPECT_EQ(gen_binds_key(nullptr, p, b), 0);
        for (int p = 0; p < kGenMaxPlayers; p++) EXPECT_EQ(gen_binds_pad(nullptr, p, b).index, kGenDefaultPad[b].index);
    }
    EXPECT_EQ(access(path_.c_str(), F_OK), -1);  // loading never creates the file
}

TEST_F(GenesisBinds, FirstUseLoadsTheFileOnce) {
    // The threadsafe style runs the check in a new process, where nothing
    // has been loaded yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            put("[input.p1]\nkey.Up = 9\n");
            int32_t first = kbg_get(nullptr, path_.c_str(), 0, 0, 0);
            put("[input.p1]\nkey.Up = 10\n");
            int32_t again = kbg_get(nullptr, path_.c_str(), 0, 0, 0);
            exit(first == 9 && again == 9 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(GenesisBinds, RewriteInsertsMissingEntriesInsideTheSection) {
    const std::string p1_head = "[input.p1] ; keyboard and pad\n"
                                "device = 3        ; 0 none, 1 keyboard, 2 gamepad, 3 both\n"
                                "#key.Up = 4\n"
                                "key.up = 5\n";
    const std::string tail = "\n\n[input.p2]\nkey.Up = 12\n";
    // "key.Up" is there only commented out and in the wrong letter case,
    // and "pad.Mode" not at all.
    put("# top comment\r\n[video]\r\nwindow_scale = 3\r\n\r\n" + p1_head +
        entries_without(kGenDefaultKeyP1, {"key.Up", "pad.Mode"}) + tail);
    gen_binds_init(path_.c_str());
    ASSERT_TRUE(gen_binds_set_key(nullptr, 0, 0, 99));
    ASSERT_TRUE(gen_binds_set_pad(nullptr, 0, 11, PadBinding{2, 5, -1}));
    gen_write_player(path_.c_str(), 0);

    // Both go after the section's last non-blank line, before its blank lines.
    EXPECT_EQ(text(), "# top comment\n[video]\nwindow_scale = 3\n\n" + p1_head +
                          entries_without(kGenDefaultKeyP1, {"key.Up", "pad.Mode"}) +
                          "key.Up = 99\npad.Mode = axis:5:-\n" + tail);
}

TEST_F(GenesisBinds, RewriteAppendsAMissingSection) {
    struct Case {
        const char *before;
        const char *separator;
    } cases[] = {
        {"[input.p1]\nkey.Up = 82\n", "\n"},
        {"[input.p1]\nkey.Up = 82\n\n", ""},
        {"[input.p1]\nkey.Up = 82", "\n"},  // no final line feed
        {"", ""},
    };
    for (const Case &c : cases) {
        put(c.before);
        gen_binds_init(path_.c_str());
        gen_write_player(path_.c_str(), 1);
        std::string before = c.before;
        if (!before.empty() && before.back() != '\n') before += '\n';
        EXPECT_EQ(text(), before + c.separator + "[input.p2]\n" + entries(kGenDefaultKeyP2)) << c.before;
    }
}

TEST_F(GenesisBinds, RewriteCreatesAMissingFileWithOnlyTheSection) {
    gen_binds_init(path_.c_str());
    gen_write_player(path_.c_str(), 5);
    EXPECT_EQ(text(), "[input.p6]\n" + entries(kNoKeys));
}

TEST_F(GenesisBinds, RewriteTouchesOnlyItsOwnPlayersEntries) {
    const std::string p5 = "[input.p5]\nkey.Up = 3\npad.Up = button:1\n";
    std::string long_line(2000, 'v');
    const std::string original = "[input.p2]\nkey.Up = 1\n\n" + p5 + "\n[input.p1]\n" + "deadzone = 25\n" +
                                 "junk = " + long_line + "\n" + entries(kGenDefaultKeyP1) + "[input.p6]\n";
    put(original);
    gen_binds_init(path_.c_str());
    ASSERT_TRUE(gen_binds_set_key(nullptr, 0, 4, 0));
    ASSERT_TRUE(gen_binds_set_pad(nullptr, 0, 4, PadBinding{0, 0, 0}));
    gen_write_player(path_.c_str(), 0);

    std::string expected = original;
    expected.replace(expected.find("key.A = 29"), 10, "key.A = 0");
    expected.replace(expected.find("pad.A = button:1"), 16, "pad.A = none");
    EXPECT_EQ(text(), expected);

    gen_binds_init(path_.c_str());
    EXPECT_EQ(gen_binds_key(nullptr, 0, 4), 0);
    EXPECT_EQ(gen_binds_pad(nullptr, 0, 4).kind, 0);
}

// The host reads every section of the player and the last line of a key
// wins: that line takes the new value, and the lines it passes over stay as
// the user wrote them; the entries missing follow the last block.
TEST_F(GenesisBinds, RewriteUpdatesTheLineTheHostReads) {
    put("[input.p1]\nkey.Up = 1\nkey.Up=2\n[input.p2]\n[input.p1]\nkey.Up  = 3\n");
    gen_binds_init(path_.c_str());
    ASSERT_TRUE(gen_binds_set_key(nullptr, 0, 0, 77));
    gen_write_player(path_.c_str(), 0);
    gen_binds_init(path_.c_str());
    EXPECT_EQ(gen_binds_key(nullptr, 0, 0), 77);
    EXPECT_EQ(text(), "[input.p1]\nkey.Up = 1\nkey.Up=2\n[input.p2]\n[input.p1]\nkey.Up = 77\n" +
                          entries_without(kGenDefaultKeyP1, {"key.Up"}));
}

TEST_F(GenesisBinds, RewriteKeepsTheFilesModeAndLink) {
    const std::string real = dir_ + "/real.ini";
    put_at(real, "[audio]\nvolume = 50\n");
    ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    ASSERT_EQ(symlink(real.c_str(), path_.c_str()), 0);
    gen_binds_init(path_.c_str());
    gen_write_player(path_.c_str(), 0);

    struct stat st;
    ASSERT_EQ(lstat(path_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(text_at(real), "[audio]\nvolume = 50\n\n[input.p1]\n" + entries(kGenDefaultKeyP1));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 2);  // no temporaries left
}

TEST_F(GenesisBinds, AFileThatCannotBeReadIsNotReplaced) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads any file";
    put("[video]\nwindow_scale = 3\n");
    ASSERT_EQ(chmod(path_.c_str(), 0200), 0);
    gen_binds_init(nullptr);
    gen_write_player(path_.c_str(), 0);
    ASSERT_EQ(chmod(path_.c_str(), 0600), 0);
    EXPECT_EQ(text(), "[video]\nwindow_scale = 3\n");
}

TEST_F(GenesisBinds, AnUnwritableFileStaysAsItWas) {
    // A directory in the file's place can be neither read nor replaced.
    ASSERT_EQ(mkdir(path_.c_str(), 0755), 0);
    gen_binds_init(nullptr);
    gen_write_player(path_.c_str(), 0);
    struct stat st;
    ASSERT_EQ(stat(path_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
}

TEST_F(GenesisBinds, AdapterRowsReachTheBindings) {
    gen_binds_init(path_.c_str());
    struct Case {
        int player, button;
        int32_t get, def;
    } cases[] = {
        {0, 0, 82, 82}, {1, 11, 56, 56}, {2, 0, 0, 0}, {5, 3, 0, 0},
        {6, 0, 0, 0},   {-1, 0, 0, 0},   {0, 12, 0, 0}, {0, -1, 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(kbg_get(nullptr, path_.c_str(), c.player, c.button, 1), c.get) << c.player << "/" << c.button;
        EXPECT_EQ(kbg_def(nullptr, c.player, c.button, 0), c.def) << c.player << "/" << c.button;
    }
}

TEST_F(GenesisBinds, ApplyPutsAllKeysOfAPlayerIntoTheFile) {
    KbAdapter adapter = {};
    adapter.players = 2;
    adapter.buttons = 12;
    adapter.keys = 1;
    int32_t keys[kGenButtonCount];
    for (int b = 0; b < kGenButtonCount; b++) keys[b] = 100 + b;
    put("[input.p2]\ndevice = 1\n");
    gen_binds_init(path_.c_str());
    kbg_apply(&adapter, path_.c_str(), 1, keys);
    EXPECT_EQ(text(), "[input.p2]\ndevice = 1\n" + entries(keys));
    for (int b = 0; b < kGenButtonCount; b++) EXPECT_EQ(kbg_get(&adapter, path_.c_str(), 1, b, 0), keys[b]);

    const std::string before = text();
    kbg_apply(&adapter, path_.c_str(), 6, keys);
    kbg_apply(&adapter, path_.c_str(), -1, keys);
    EXPECT_EQ(text(), before);
}

TEST(IniFiles, ReadWholeKeepsEveryByte) {
    std::string tmpl = ::testing::TempDir() + "ini_XXXXXX";
    int fd = mkstemp(tmpl.data());
    ASSERT_GE(fd, 0);
    std::string data(10000, 'a');
    data[5] = '\0';
    data[9999] = '\r';
    ASSERT_EQ(write(fd, data.data(), data.size()), (ssize_t)data.size());
    close(fd);
    size_t length = 1;
    char *text = ini_read_whole(tmpl.c_str(), &length);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text, length), data);
    EXPECT_EQ(text[length], '\0');
    free(text);
    unlink(tmpl.c_str());
    EXPECT_EQ(ini_read_whole(tmpl.c_str(), &length), nullptr);
    EXPECT_EQ(length, 0u);
}

}  // namespace

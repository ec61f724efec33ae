#include <gtest/gtest.h>

#include <string>

#include "genesis_binds.h"
#include "settings.h"
#include "test_files.h"

namespace {

using GenesisHostSettings = ScratchDir;

void replace_line(std::string &text, const std::string &from, const std::string &to, size_t after = 0) {
    size_t at = text.find(from + "\n", after);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

// The launcher edits the file the host wrote; the host reads the edits back,
// saves the whole file again, and the launcher finds its edits unchanged.
TEST_F(GenesisHostSettings, EditsSurviveTheHostsReloadAndSave) {
    app_config_set_defaults();
    input_map_set_defaults();
    g_input_map[3].keys[2] = 61;
    ASSERT_EQ(app_config_save(path_.c_str()), 1);
    std::string expected = text();

    gen_binds_init(path_.c_str());
    EXPECT_EQ(gen_binds_key(nullptr, 3, 2), 61);
    ASSERT_TRUE(gen_binds_set_key(nullptr, 0, 0, 4));
    ASSERT_TRUE(gen_binds_set_pad(nullptr, 0, 4, PadBinding{2, 2, -1}));
    ASSERT_TRUE(gen_binds_set_key(nullptr, 1, 7, 0));
    ASSERT_TRUE(gen_binds_set_pad(nullptr, 1, 5, PadBinding{0, 0, 0}));
    gen_write_player(path_.c_str(), 0);
    gen_write_player(path_.c_str(), 1);

    size_t p2 = expected.find("[input.p2]");
    replace_line(expected, "key.Up = 82", "key.Up = 4");
    replace_line(expected, "pad.A = button:1", "pad.A = axis:2:-");
    replace_line(expected, "key.Start = 229", "key.Start = 0", p2);
    replace_line(expected, "pad.B = button:0", "pad.B = none", p2);
    EXPECT_EQ(text(), expected);

    input_map_set_defaults();
    app_config_load(path_.c_str());
    EXPECT_EQ(g_input_map[0].device, 3);
    EXPECT_EQ(g_input_map[0].keys[0], 4);
    EXPECT_EQ(g_input_map[0].pad_binds[4].kind, 2);
    EXPECT_EQ(g_input_map[0].pad_binds[4].sign, -1);
    EXPECT_EQ(g_input_map[1].keys[7], 0);
    EXPECT_EQ(g_input_map[1].pad_binds[5].kind, 0);
    ASSERT_EQ(app_config_save(path_.c_str()), 1);
    EXPECT_EQ(text(), expected);

    gen_binds_init(path_.c_str());
    for (int p = 0; p < kGenLoadPlayers; p++)
        for (int b = 0; b < kGenButtonCount; b++) {
            EXPECT_EQ(gen_binds_key(nullptr, p, b), g_input_map[p].keys[b]) << p << "/" << b;
            PadBinding pad = gen_binds_pad(nullptr, p, b);
            EXPECT_EQ(pad.kind, g_input_map[p].pad_binds[b].kind) << p << "/" << b;
            EXPECT_EQ(pad.index, g_input_map[p].pad_binds[b].index) << p << "/" << b;
            EXPECT_EQ(pad.sign, g_input_map[p].pad_binds[b].sign) << p << "/" << b;
        }
}

}  // namespace

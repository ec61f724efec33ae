// Game-file selection: headlines, unreadable files, the file lock, path keys
// and stems, disc-set matching, companion files and the long-path refusal.
#include <gtest/gtest.h>

#include <cstring>

#include "core_fixture.h"
#include "special_files.h"

namespace {

const char kRomSha1[] = "c7b031a3c0ce5cbf427e51ceb19d7a41697230c7";  // see identify_test.cpp
const char kSbiFirst[] = "Select a supported disc first, then select its matching SBI file.";

class Select : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // The SHA-1 above and the CRC-32 in the last test belong to exactly these bytes; a new
        // size or seed needs both to be worked out again.
        rom_path_ = put("game.bin", synthetic_bytes(1 << 20, 0x5EED));
        sha1_[0] = kRomSha1;
        cfg_.expected_sha1 = sha1_;
        // SetUp stops short of init(), so each test can still change cfg_ before the model is made
        // from it.
        cfg_.expected_sha1_count = 1;
    }
    std::string headline() {
        char out[64];
        launcher_model_rom_headline(&m(), out);
        return out;
    }
    std::string rom_path_;
    // A member and not a local, because cfg_ keeps a pointer to it for the whole test.
    const char *sha1_[1];
};

TEST_F(Select, HeadlineTable) {
    init();
    struct Case {
        int verdict;
        bool chosen;
        const char *noun, *text;
    } cases[] = {
        {1, true, "ROM", "ROM verified"},         {2, true, "ROM", "ROM not verified"},
        {3, true, "ROM", "Wrong ROM"},            {4, true, "Disc", "Disc not recognized"},
        {5, true, "ROM", "Archive, not a ROM"},   {6, true, "ROM", "ROM unreadable"},
        {0, true, "ROM", "ROM not recognized"},   {9, true, "ROM", "ROM not recognized"},
        {0, false, "Cartridge", "No Cartridge loaded"}, {0, false, "", "No ROM loaded"},
    };
    // The headline depends on these three fields alone, so no file is needed. An unknown verdict
    // such as 9 reads like 0, and an empty noun falls back to "ROM".
    for (const Case &c : cases) {
        m().rom_verdict = c.verdict;
        m().has_rom = c.chosen;
        m().media_noun = c.noun;
        EXPECT_EQ(headline(), c.text) << c.verdict;
    }
}

TEST_F(Select, FilesThatCannotBeUsed) {
    init();
    put("empty.bin", {});
    // A folder exists but has no bytes to read, so it gets a different note from a file that is
    // missing.
    std::filesystem::create_directories(file("folder.bin"));
    struct Case {
        std::string path;
        const char *note, *size;
    } cases[] = {
        {file("missing.bin"), "This file could not be opened. It may have been moved or deleted.", "--"},
        {file("empty.bin"), "This file is empty.", "--"},
        {file("folder.bin"), "This file could not be read.", "--"},
    };
    for (const Case &c : cases) {
        launcher_model_set_rom(&m(), c.path.c_str());
        EXPECT_TRUE(m().has_rom) << c.path;  // the path stays chosen so the screens can say what failed
        EXPECT_EQ(m().rom_verdict, kVerdictUnreadable) << c.path;
        if (c.note) {
            EXPECT_STREQ(m().rom_note, c.note);
        }
        EXPECT_STREQ(m().rom_size_text, c.size) << c.path;
        EXPECT_EQ(headline(), "ROM unreadable");
        EXPECT_FALSE(launcher_model_can_launch(&m()));
    }
}

TEST_F(Select, AFifoOrDeviceChosenAsTheGameIsRefusedWithoutWaiting) {
    init();
    ASSERT_TRUE(make_special_file(kSpecialFifo, file("pipe.bin"), 0));
    ASSERT_TRUE(make_special_file(kSpecialDevZeroLink, file("zero.bin"), 0));
    for (const char *name : {"pipe.bin", "zero.bin"}) {
        // Opening a FIFO for reading normally waits for a writer, and /dev/zero never ends. The
        // bounded run turns such a wait into a failed check; the code is 0 only when both verdict
        // and note are right.
        const BoundedRun run = run_bounded([&] {
            launcher_model_set_rom(&m(), file(name).c_str());
            return m().rom_verdict == kVerdictUnreadable && !strcmp(m().rom_note, "This file could not be read.") ? 0 : 1;
        });
        EXPECT_EQ(run.code, 0) << name;
    }
}

TEST_F(Select, SamePickTwiceGivesTheSameResult) {
    init();
    launcher_model_set_rom(&m(), rom_path_.c_str());
    EXPECT_EQ(m().rom_verdict, kVerdictVerified);
    EXPECT_STREQ(m().rom_file_name, "game.bin");
    launcher_model_set_rom(&m(), rom_path_.c_str());
    EXPECT_EQ(m().rom_verdict, kVerdictVerified);
    EXPECT_STREQ(m().rom_sha1, kRomSha1);
    // Null means no file: it clears the earlier choice and brings back the placeholder name.
    launcher_model_set_rom(&m(), nullptr);
    EXPECT_FALSE(m().has_rom);
    EXPECT_STREQ(m().rom_file_name, "(none)");
    EXPECT_EQ(headline(), "No ROM loaded");
}

TEST_F(Select, FileLock) {
    cfg_.file_lock = 1;
    init(rom_path_.c_str());
    std::string other = put("other.bin", synthetic_bytes(2048, 4));
    // The lock keeps the current game without replacing it, and the null pick below must not clear
    // it either.
    launcher_model_set_rom(&m(), other.c_str());
    EXPECT_EQ(std::string(m().rom_path), rom_path_);
    launcher_model_set_rom(&m(), nullptr);
    EXPECT_TRUE(m().has_rom);
    // Wiped by hand, so the verified verdict can return only if the file is really processed
    // again.
    m().rom_verdict = 0;
    launcher_model_set_rom(&m(), rom_path_.c_str());  // the same path is processed again
    EXPECT_EQ(m().rom_verdict, kVerdictVerified);
}

// A path the buffer cannot hold is refused whole: a cut path could name
// another file, which would then be verified and played.
TEST_F(Select, TooLongPathIsRefused) {
    init();
    // A good game is loaded first, so the refusal also has to clear the old path and verdict, not
    // just ignore the new pick.
    launcher_model_set_rom(&m(), rom_path_.c_str());
    std::string long_path = "/" + std::string(599, 'a');
    launcher_model_set_rom(&m(), long_path.c_str());
    EXPECT_FALSE(m().has_rom);
    EXPECT_STREQ(m().rom_path, "");
    EXPECT_EQ(m().rom_verdict, kVerdictUnreadable);
    EXPECT_STREQ(m().rom_note, "The path of this file is too long.");
    EXPECT_STREQ(m().rom_size_text, "--");
    EXPECT_FALSE(launcher_model_can_launch(&m()));
    // 511 characters and the terminator fill the 512 bytes exactly. The file need not exist: only
    // the path's length is tested here.
    std::string fits = "/" + std::string(510, 'b');
    launcher_model_set_rom(&m(), fits.c_str());
    EXPECT_TRUE(m().has_rom);
    EXPECT_EQ(strlen(m().rom_path), 511u);
}

TEST_F(Select, PathKeyAndStem) {
    struct Case {
        const char *path, *key, *stem;
    } cases[] = {
        {"/games/Sonic.BIN", "/games/Sonic", "sonic"},
        {"C:\\roms\\Game (Disc 1).cue", "C:/roms/Game (Disc 1)", "game (disc 1)"},
        {"/a.b/name", "/a.b/name", "name"},
        {"/x/.hidden", "/x/.hidden", ".hidden"},
        {"/x/archive.tar.gz", "/x/archive.tar", "archive.tar"},
        {"/x/", "/x/", ""},
    };
    // The key keeps folder and case, turns backslashes into slashes and drops the last extension.
    // The stem is the lower-case file name alone. A dot in a folder or at the start of a name
    // begins no extension. Both return the length written.
    for (const Case &c : cases) {
        char key[512], stem[128];
        EXPECT_EQ(lm_path_key(c.path, key), strlen(c.key)) << c.path;
        EXPECT_STREQ(key, c.key);
        EXPECT_EQ(lm_path_stem(c.path, stem), strlen(c.stem)) << c.path;
        EXPECT_STREQ(stem, c.stem);
    }
    char key[512];
    EXPECT_EQ(lm_path_key(nullptr, key), 0u);
    // 512 characters leave no room for the terminator, so the result is 0 and not a shortened key,
    // which could match the wrong disc.
    EXPECT_EQ(lm_path_key(std::string(512, 'p').c_str(), key), 0u);
    char small[4];
    copy_str(small, sizeof small, "abcdef");
    EXPECT_STREQ(small, "abc");
    copy_str(small, sizeof small, nullptr);
    EXPECT_STREQ(small, "");
}

TEST_F(Select, DiscSetMatching) {
    // Starts from an empty configuration to drop the expected SHA-1 from SetUp.
    cfg_ = TarvexLauncherCConfig{};
    cfg_.console_name = "PLAYSTATION";
    TarvexLauncherCDisc discs[2] = {{1, nullptr, "/d/Game (Disc 1).cue"}, {0, nullptr, "/d/Game (Disc 2).cue"}};
    cfg_.discs = discs;
    cfg_.disc_count = 2;
    // Set before init(), which turns the stored disc number into the index checked below.
    settings_->boot_disc = 1;
    LauncherModel &mm = init();
    ASSERT_EQ(mm.disc_count, 2);
    EXPECT_EQ(mm.disc_index, 0);
    launcher_model_set_rom(&mm, "/d/Game (Disc 2).bin");  // same folder and name: by key
    EXPECT_EQ(mm.disc_index, 1);
    EXPECT_EQ(mm.settings.boot_disc, 2);  // row number 0: index + 1
    // The keys differ in folder and case, so only the stem "game (disc 1)" can match. The disc
    // keeps its configured file, which is why its path slot stays empty.
    launcher_model_set_rom(&mm, "/elsewhere/GAME (DISC 1).CHD");  // other folder and case: by stem
    EXPECT_EQ(mm.disc_index, 0);
    EXPECT_EQ(mm.settings.boot_disc, 1);
    EXPECT_STREQ(mm.disc_paths[0], "");
    EXPECT_EQ(mm.disc_verdict, 1);  // the built-in disc check
    EXPECT_STREQ(mm.disc_region, "NTSC-U");

    // Equal stems match neither: the pick goes into the selected disc's slot.
    TarvexLauncherCDisc same[2] = {{1, nullptr, "/a/game.cue"}, {2, nullptr, "/b/game.cue"}};
    cfg_.discs = same;
    LauncherModel &s = init();
    launcher_model_set_rom(&s, "/c/GAME.bin");
    // The pick's key equals neither "/a/game" nor "/b/game", and its stem fits both. Choosing one
    // would be a guess, so the selected disc stays.
    EXPECT_EQ(s.disc_index, 0);
    EXPECT_STREQ(s.disc_paths[0], "/c/GAME.bin");
}

TEST_F(Select, CompanionFiles) {
    init();
    launcher_model_set_rom(&m(), file("track.SBI").c_str());  // no disc chosen, no callback
    EXPECT_STREQ(m().status_text, kSbiFirst);
    EXPECT_FALSE(m().has_rom);

    // The game's resolver answers with another SBI path: refused, not resolved again.
    static std::string s_answer;
    cfg_.companion_fn = [](const char *, const char *, char *out, int size, char *, int) {
        snprintf(out, (size_t)size, "%s", s_answer.c_str());
        return 1;
    };
    init(rom_path_.c_str());
    s_answer = file("again.sbi");
    // The game loaded before must survive the refusal, path included.
    launcher_model_set_rom(&m(), file("x.sbi").c_str());
    EXPECT_STREQ(m().status_text, kSbiFirst);
    EXPECT_EQ(std::string(m().rom_path), rom_path_);

    s_answer = rom_path_;
    // Now the resolver names a game file, so picking the SBI ends with that game loaded and
    // verified.
    launcher_model_set_rom(&m(), file("x.sbi").c_str());
    EXPECT_EQ(std::string(m().rom_path), rom_path_);
    EXPECT_EQ(m().rom_verdict, kVerdictVerified);
    launcher_model_set_rom(&m(), file("notsbi").c_str());  // "sbi" without the dot is a game file
    EXPECT_EQ(m().rom_verdict, kVerdictUnreadable);
}

TEST_F(Select, ReadCallbacksAndVerifiedFile) {
    static int s_released = 0;
    static std::vector<std::string> s_told;
    // Reports failure but still hands out a buffer. It must be released exactly once, which the
    // counter below checks, and the callback's own text must reach the note.
    cfg_.read_fn = [](void *, const char *, uint8_t **bytes, size_t *size, char *error, int cap) {
        snprintf(error, (size_t)cap, "The archive member is locked.");
        *bytes = (uint8_t *)malloc(4);
        *size = 0;
        return 0;
    };
    cfg_.release_fn = [](void *, uint8_t *bytes) {
        free(bytes);
        s_released++;
    };
    init();
    launcher_model_set_rom(&m(), rom_path_.c_str());
    EXPECT_EQ(m().rom_verdict, kVerdictUnreadable);
    EXPECT_STREQ(m().rom_note, "The archive member is locked.");
    EXPECT_EQ(s_released, 1);

    cfg_.read_fn = nullptr;
    cfg_.release_fn = nullptr;
    cfg_.bios_flow_enabled = 1;
    // Returning 0 refuses a file that has already passed the hash check. The model must then
    // withdraw it with a second call carrying null, recorded here as "(null)".
    cfg_.verified_file_fn = [](const char *path) {
        s_told.push_back(path ? path : "(null)");
        return 0;
    };
    init();
    // Forgets any calls made during init(), so that only those of the pick are counted.
    s_told.clear();
    launcher_model_set_rom(&m(), rom_path_.c_str());
    EXPECT_EQ(m().rom_verdict, kVerdictUnreadable);
    EXPECT_STREQ(m().rom_note, "The selected file could not be read again.");
    ASSERT_EQ(s_told.size(), 2u);
    EXPECT_EQ(s_told[0], rom_path_);
    EXPECT_EQ(s_told[1], "(null)");
}

TEST_F(Select, AudioTrackOfferFollowsTheCrcMatch) {
    cfg_.has_msu1 = 1;
    cfg_.msu1_patch_path = "msu.ips";
    cfg_.has_expected_crc32 = 1;
    cfg_.expected_crc32 = 0x50F41655;  // the test ROM's CRC-32 (zlib.crc32)
    init();
    launcher_model_set_rom(&m(), rom_path_.c_str());
    EXPECT_TRUE(m().msu1_offer_pending);
    // Once the user has decided, picking the same ROM again must not bring the offer back,
    // although the CRC still matches.
    m().msu1_decided = true;
    launcher_model_set_rom(&m(), rom_path_.c_str());
    EXPECT_FALSE(m().msu1_offer_pending);
}

}  // namespace

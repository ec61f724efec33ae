// The Play gate, memory cards, controller paks, the netplay room size, the
// password save and the battery-save import.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "core_fixture.h"
#include "cover_art.h"
#include "rom_patch.h"
#include "special_files.h"

namespace {

const char kRomSha1[] = "c7b031a3c0ce5cbf427e51ceb19d7a41697230c7";  // see identify_test.cpp

class Gate : public CoreTest {
public:
    void SetUp() override {
        CoreTest::SetUp();
        rom_path_ = put("game.bin", synthetic_bytes(1 << 20, 0x5EED));
        sha1_[0] = kRomSha1;
        cfg_.expected_sha1 = sha1_;
        cfg_.expected_sha1_count = 1;
    }
    std::string headline(const LauncherModel &m) {
        char out[64];
        launcher_model_rom_headline(&m, out);
        return out;
    }
    std::string rom_path_;
    const char *sha1_[1];
};

// Each reason Play is refused, with what the user reads about it.
TEST_F(Gate, PlayGate) {
    struct Case {
        const char *why;
        std::function<void(Gate &, LauncherModel &)> arrange;
        bool allowed;
        const char *headline;  // null: not checked
        const char *note;      // null: not checked
    } cases[] = {
        {"verified ROM", [](Gate &t, LauncherModel &m) { launcher_model_set_rom(&m, t.rom_path_.c_str()); }, true,
         "ROM verified", ""},
        {"no file", [](Gate &, LauncherModel &m) { launcher_model_set_rom(&m, nullptr); }, false, "No ROM loaded", ""},
        {"empty file",
         [](Gate &t, LauncherModel &m) { launcher_model_set_rom(&m, t.put("empty.bin", {}).c_str()); }, false,
         "ROM unreadable", "This file is empty."},
        {"missing file", [](Gate &t, LauncherModel &m) { launcher_model_set_rom(&m, t.file("gone.bin").c_str()); },
         false, "ROM unreadable", "This file could not be opened. It may have been moved or deleted."},
        {"another dump",
         [](Gate &t, LauncherModel &m) {
             launcher_model_set_rom(&m, t.put("other.bin", synthetic_bytes(4096, 3)).c_str());
         },
         false, "ROM not recognized", nullptr},
        {"patching on without a patch",
         [](Gate &t, LauncherModel &m) {
             m.has_rom_patch = true;
             launcher_model_set_rom(&m, t.rom_path_.c_str());
             m.settings.rom_patch_enabled = 1;
         },
         false, "ROM verified", nullptr},
        {"BIOS not ready",
         [](Gate &t, LauncherModel &m) {
             launcher_model_set_rom(&m, t.rom_path_.c_str());
             m.has_system_file = true;
             m.bios_ready = false;
         },
         false, nullptr, nullptr},
        {"preparation running",
         [](Gate &t, LauncherModel &m) {
             launcher_model_set_rom(&m, t.rom_path_.c_str());
             m.prep_busy = true;
         },
         false, nullptr, nullptr},
        {"transfer pak missing its cartridge",
         [](Gate &t, LauncherModel &m) {
             launcher_model_set_rom(&m, t.rom_path_.c_str());
             m.has_controller_paks = true;
             m.pak_port_count = 2;
             m.settings.pak_kind[0] = 1;
         },
         false, nullptr, nullptr},
        {"a game stating nothing",
         [](Gate &t, LauncherModel &m) {
             m.expected_sha1_count = 0;
             launcher_model_set_rom(&m, t.put("any.bin", synthetic_bytes(4096, 4)).c_str());
         },
         true, "ROM not verified", ""},
    };
    for (Case &c : cases) {
        LauncherModel &m = init();
        c.arrange(*this, m);
        EXPECT_EQ(launcher_model_can_launch(&m), c.allowed) << c.why;
        if (c.headline) {
            EXPECT_EQ(headline(m), c.headline) << c.why;
        }
        if (c.note) {
            EXPECT_STREQ(m.rom_note, c.note) << c.why;
        }
    }
    EXPECT_FALSE(launcher_model_can_launch(nullptr));
}

TEST_F(Gate, DiscConsolesNeedAnAcceptedDisc) {
    cfg_ = TarvexLauncherCConfig{};
    cfg_.console_name = "PLAYSTATION";
    static int s_status;
    cfg_.disc_verify_fn = [](const char *, TarvexLauncherCDiscVerify *r) {
        r->status = s_status;
        snprintf(r->serial, sizeof r->serial, "ABCD-12345");
        return 1;
    };
    std::string cue = put("game.cue", {'F', 'I', 'L', 'E'});
    for (int status : {0, 1, 2, 3}) {
        s_status = status;
        LauncherModel &m = init(cue.c_str());
        EXPECT_STREQ(m.disc_serial, "ABCD-12345");
        EXPECT_EQ(launcher_model_can_launch(&m), status == 1 || status == 2) << status;
    }
}

TEST_F(Gate, MemoryCardPlaceholders) {
    LauncherModel &m = init();
    EXPECT_EQ(launcher_model_memcard_blocks_used(&m, 0), 37);
    EXPECT_EQ(launcher_model_memcard_blocks_used(&m, 1), 9);
    EXPECT_EQ(launcher_model_memcard_blocks_used(&m, 2), 0);
    EXPECT_EQ(launcher_model_memcard_blocks_used(nullptr, 0), 0);

    cfg_.card_inspect_fn = [](const char *, TarvexLauncherCCardInfo *info) {
        info->valid = 1;
        info->used[0] = info->used[14] = 1;
        return 1;
    };
    snprintf(settings_->memcard_path[0], 512, "card1.mcr");
    LauncherModel &c = init();
    EXPECT_EQ(launcher_model_memcard_blocks_used(&c, 0), 1 | (1 << 14));
    EXPECT_TRUE(c.memcard_valid[0]);
    EXPECT_EQ(launcher_model_memcard_blocks_used(&c, 1), 0);  // a service but no card
}

TEST_F(Gate, PakPortsAndKinds) {
    cfg_.has_controller_paks = 1;
    cfg_.pak_port_count = 1;
    cfg_.max_players = 4;
    snprintf(settings_->tpak_cart_path[0], 512, "%s", put("cart.gb", {1, 2}).c_str());
    snprintf(settings_->tpak_save_path[0], 512, "%s", put("cart.sav", {}).c_str());
    LauncherModel &m = init();
    EXPECT_EQ(launcher_model_pak_ports(&m), 1);  // cut to the game's pak ports
    EXPECT_EQ(launcher_model_n64_pak_kind(&m, 0), 1);  // kind 0 with a cartridge path
    EXPECT_TRUE(m.tpak_cart_ok[0]);
    EXPECT_FALSE(m.tpak_save_ok[0]);  // an empty save file
    EXPECT_EQ(launcher_model_tpak_blocking_port(&m), 0);
    m.settings.pak_kind[0] = -1;  // none chosen: never blocking
    EXPECT_EQ(launcher_model_tpak_blocking_port(&m), -1);
    m.settings.pak_kind[0] = 2;  // a Rumble Pak has no files: never blocking
    EXPECT_EQ(launcher_model_n64_pak_kind(&m, 0), 0);
    EXPECT_EQ(launcher_model_tpak_blocking_port(&m), -1);
    m.settings.pak_kind[0] = 1;
    m.game_running = true;
    EXPECT_EQ(launcher_model_tpak_blocking_port(&m), -1);
    EXPECT_EQ(launcher_model_n64_pak_kind(&m, 1), 0);

    cfg_.console_name = "NINTENDO 64";
    EXPECT_EQ(launcher_model_pak_ports(&init()), 4);  // follows the players
}

TEST_F(Gate, NetplayRoomSize) {
    static int s_limit;
    TarvexLauncherCNetplayCallbacks np{};
    np.max_players = [](void *, int) { return s_limit; };
    cfg_.netplay_enabled = 1;
    cfg_.netplay = &np;
    s_limit = 12;
    EXPECT_EQ(launcher_model_netplay_room_max_players(&init()), 8);
    s_limit = 1;
    EXPECT_EQ(launcher_model_netplay_room_max_players(&init()), 2);
    s_limit = 3;
    EXPECT_EQ(launcher_model_netplay_room_max_players(&init()), 3);
    EXPECT_EQ(launcher_model_netplay_room_max_players(nullptr), 2);
}

TEST_F(Gate, PasswordRecords) {
    // Digits 1..8,1..4: check byte 86 (seed 154, multiplier 33, computed by hand in Python).
    const std::vector<uint8_t> good = {'Q', 'V', 'H', 'P', 'A', 'S', 'S', 0, 1, 1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 86};
    auto with = [&](size_t at, uint8_t v) {
        std::vector<uint8_t> r = good;
        r[at] = v;
        return r;
    };
    std::vector<uint8_t> prefix(100, 0xEE);
    std::vector<uint8_t> at_offset = prefix;
    at_offset.insert(at_offset.end(), good.begin(), good.end());
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
        int offset;
        const char *text;
    } cases[] = {
        {"good", good, 0, "1234-5678-1234"},
        {"negative offset reads the start", good, -5, "1234-5678-1234"},
        {"at an offset", at_offset, 100, "1234-5678-1234"},
        {"digit 9", with(12, 9), 0, ""},
        {"version 2", with(8, 2), 0, ""},
        {"bad check byte", with(21, 87), 0, ""},
        {"21 bytes", std::vector<uint8_t>(good.begin(), good.end() - 1), 0, ""},
        {"foreign magic", with(0, 'X'), 0, ""},
    };
    for (const Case &c : cases) {
        std::string path = put("pass.sav", c.bytes);
        cfg_.password_record_path = path.c_str();
        LauncherModel &m = init();
        m.password_record_offset = c.offset;
        launcher_model_password_reload(&m);
        EXPECT_STREQ(m.password_text, c.text) << c.what;
    }
    cfg_.password_record_path = nullptr;
    std::string text = put_text("pass.txt", "CAFE-BABE\r\nsecond\n");
    cfg_.password_text_path = text.c_str();
    EXPECT_STREQ(init().password_text, "CAFE-BABE");
}

TEST_F(Gate, ImportOntoAMissingTarget) {
    std::string src = put_text("new.srm", "fresh save");
    std::string target = file("game.srm");
    lm_import_file_atomic(src.c_str(), target.c_str());
    EXPECT_EQ(read_text(target), "fresh save");
    EXPECT_FALSE(std::filesystem::exists(target + ".bak"));
    EXPECT_FALSE(std::filesystem::exists(target + ".import.tmp"));
}

TEST_F(Gate, ImportKeepsABackup) {
    std::string src = put_text("new.srm", "fresh save");
    std::string target = put_text("game.srm", "old save");
    lm_import_file_atomic(src.c_str(), target.c_str());
    EXPECT_EQ(read_text(target), "fresh save");
    EXPECT_EQ(read_text(target + ".bak"), "old save");
    EXPECT_FALSE(std::filesystem::exists(target + ".import.tmp"));
}

TEST_F(Gate, ImportAbandonedOverAStaleTemporary) {
    std::string src = put_text("new.srm", "fresh save");
    std::string target = put_text("game.srm", "old save");
    put_text("game.srm.import.tmp", "someone else's");
    lm_import_file_atomic(src.c_str(), target.c_str());
    EXPECT_EQ(read_text(target), "old save");
    EXPECT_EQ(read_text(target + ".import.tmp"), "someone else's");
    lm_import_file_atomic(file("no-such.srm").c_str(), file("x.srm").c_str());
    EXPECT_FALSE(std::filesystem::exists(file("x.srm")));
    // A target whose temporary name would reach 600 characters is refused.
    std::string long_dir = dir_;
    while (long_dir.size() < 560) long_dir += "/dddddddddddddddddddd";
    std::filesystem::create_directories(long_dir);
    std::string long_target = long_dir + "/" + std::string(600 - 12 - long_dir.size(), 's');
    lm_import_file_atomic(src.c_str(), long_target.c_str());
    EXPECT_FALSE(std::filesystem::exists(long_target));
    lm_import_file_atomic(src.c_str(), (long_dir + "/t.srm").c_str());
    EXPECT_TRUE(std::filesystem::exists(long_dir + "/t.srm"));
}

TEST_F(Gate, CopyOpenFilesClosesBoth) {
    std::string src = put_text("a", std::string(20000, 'z'));
    FILE *in = fopen(src.c_str(), "rb");
    FILE *out = fopen(file("b").c_str(), "wb");
    ASSERT_TRUE(in && out);
    EXPECT_TRUE(lm_copy_open_files(in, out));
    EXPECT_EQ(read_text(file("b")), std::string(20000, 'z'));
}

// The launcher's readers of a user's saves, games, patches and covers: a FIFO
// in the file's place does not hold them, and a device, folder or file over
// the reader's cap is refused (with a line naming it, where the reader says).
TEST_F(Gate, UserFileReadersRefuseWhatIsNoFile) {
    struct Reader {
        const char *what;
        uint64_t cap;
        bool says;
        std::function<bool(const std::string &)> accepts;
    } readers[] = {
        {"Transfer Pak file", kLmSaveFileMax, true, [](const std::string &p) { return lm_file_has_bytes(p.c_str()); }},
        {"password record", kLmSaveFileMax, true,
         [this](const std::string &p) {
             cfg_.password_record_path = p.c_str();
             LauncherModel &m = init();
             launcher_model_password_reload(&m);
             return m.password_text[0] != '\0';
         }},
        {"battery import source", kLmSaveFileMax, true,
         [this](const std::string &p) {
             lm_import_file_atomic(p.c_str(), file("target.srm").c_str());
             return std::filesystem::exists(file("target.srm"));
         }},
        {"battery import over a save it cannot keep", kLmSaveFileMax, true,
         [this](const std::string &p) {
             lm_import_file_atomic(put_text("new.srm", "fresh save").c_str(), p.c_str());
             std::error_code ec;  // replaced: the fresh save's 10 bytes are there
             return std::filesystem::is_regular_file(std::filesystem::symlink_status(p)) &&
                    std::filesystem::file_size(p, ec) == 10;
         }},
        {"game or patch read whole", kLmWholeFileMax, true,
         [](const std::string &p) {
             uint8_t *bytes = nullptr;
             size_t size = 0;
             const bool read = lm_read_whole_file(p.c_str(), &bytes, &size);
             free(bytes);
             return read;
         }},
        {"downloaded cover", 8388608, false, [](const std::string &p) { return launcher_cover_check_file(p.c_str()); }},
    };
    int n = 0;
    for (const Reader &r : readers) {
        for (const SpecialFileCase &c : kSpecialFileCases) {
            const std::string path = file("special" + std::to_string(n++));
            ASSERT_TRUE(make_special_file(c.kind, path, r.cap)) << c.name;
            const BoundedRun run = run_bounded([&] { return r.accepts(path) ? 1 : 0; });
            EXPECT_EQ(run.code, 0) << r.what << ", " << c.name << ": " << run.err;
            if (r.says) {
                EXPECT_NE(run.err.find(path + ": " + c.reason), std::string::npos) << r.what << ", " << c.name << ": "
                                                                                 << run.err;
            }
        }
    }
}

}  // namespace

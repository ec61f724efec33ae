/*
 * Checks the INI writers against real files in a scratch directory, comparing the resulting text
 * byte for byte. Most tests put a starting text at path_, call launcher_ini_kv_write or
 * ini_write_whole, and read the file back with text(). A result of 1 means written and 0 means
 * refused; after a refusal the old content must still be there, and several tests also compare the
 * message on stderr. The last test needs no files: it derives the gamepad store's path from the
 * global keybinds path.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "binding_files.h"
#include "ini_files.h"
#include "special_files.h"
#include "test_files.h"

namespace {

using IniKvWrite = ScratchDir;

// One edit: the text before, the entry to set, and the whole text expected afterwards. A null
// value writes an empty one.
struct KvCase {
    const char *what;
    const char *before;  // null: no file
    const char *section, *key, *value;
    const char *after;
};

TEST_F(IniKvWrite, EditsOneEntryAndKeepsEveryOtherLine) {
    // A replaced line is rewritten as "Key = value" in the caller's spelling, while a header found
    // in another letter case stays as it was: fullscreen=F11 turns into "Fullscreen = Alt+Return"
    // under the old [keymap].
    const KvCase cases[] = {
        {"a missing section after a non-empty last line", "[Video]\nScale = 2\n", "GamepadMap", "EnableGamepad1",
         "1", "[Video]\nScale = 2\n\n[GamepadMap]\nEnableGamepad1 = 1\n"},
        {"header and key in other letter case, no blanks around =", "[keymap]\nfullscreen=F11\nReset = Ctrl+R\n",
         "KeyMap", "Fullscreen", "Alt+Return", "[keymap]\nFullscreen = Alt+Return\nReset = Ctrl+R\n"},
        {"a commented-out entry becomes active; another section's entry stays",
         "[Other]\nTurbo = Tab\n[KeyMap]\n#  Turbo = F1\nPause = P\n", "KeyMap", "Turbo", "F2",
         "[Other]\nTurbo = Tab\n[KeyMap]\nTurbo = F2\nPause = P\n"},
        {"insertion before the blank lines that end the section", "[A]\nx = 1\n\n\n[B]\ny = 2\n", "A", "z", "3",
         "[A]\nx = 1\nz = 3\n\n\n[B]\ny = 2\n"},
        {"CR LF endings come back as LF", "[A]\r\nx = 1\r\n# note\r\n", "A", "x", "2", "[A]\nx = 2\n# note\n"},
        {"a null value", "[A]\nx = 1\n", "A", "x", nullptr, "[A]\nx = \n"},
        {"a key that begins a longer key is a new entry", "[A]\nTurboToggle = F9\n", "A", "Turbo", "Tab",
         "[A]\nTurboToggle = F9\nTurbo = Tab\n"},
        {"text after the value is dropped; the first of two entries wins", "[A]\nx = 1 ; old\nx = 5\n", "A", "x",
         "2", "[A]\nx = 2\nx = 5\n"},
        {"a section of blank lines only takes the entry after its header", "[A]\n\n[B]\n", "A", "x", "1",
         "[A]\nx = 1\n\n[B]\n"},
        {"only the first header of a name is the section", "[A]\n[B]\n[a]\nx = 9\n", "A", "x", "1",
         "[A]\nx = 1\n[B]\n[a]\nx = 9\n"},
        {"a header without ] runs to the line's end", "  [A\nx = 1\n", "A", "x", "2", "  [A\nx = 2\n"},
        {"a missing file", nullptr, "A", "x", "1", "[A]\nx = 1\n"},
        {"an empty file", "", "A", "x", "1", "[A]\nx = 1\n"},
        {"an empty last line needs no second one", "[B]\ny = 2\n\n", "A", "x", "1",
         "[B]\ny = 2\n\n[A]\nx = 1\n"},
        {"a stray CR inside a line is kept; a last line without LF gets one", "[A]\nq = a\rb\ny = 1", "A", "y", "2", "[A]\nq = a\rb\ny = 2\n"},
    };
    for (const KvCase &c : cases) {
        // Removes the previous case's result; otherwise the missing-file case would find one.
        unlink(path_.c_str());
        if (c.before) put(c.before);
        EXPECT_EQ(launcher_ini_kv_write(path_.c_str(), c.section, c.key, c.value), 1) << c.what;
        EXPECT_EQ(text(), c.after) << c.what;
    }
}

TEST_F(IniKvWrite, RefusesTextThatWouldNotReadBackAsThatEntry) {
    const std::string before = "[A]\nx = 1\n";
    // Each text would change meaning when read back: a line break starts a new line, "]" closes
    // the header early, "=" ends the key early, and a leading blank, "#" or "[" is not read as
    // part of a key.
    const struct {
        const char *section, *key, *value;
    } cases[] = {
        {"A", "x", "1\n[Evil]\ny = 2"}, {"A", "x", "1\r"},     {"A\n", "x", "1"},   {"A]B", "x", "1"},
        {"A", "", "1"},                 {"A", " x", "1"},      {"A", "#x", "1"},    {"A", "[x", "1"},
        {"A", "x=y", "1"},              {"A", "x\n", "1"},
    };
    put(before);
    for (const auto &c : cases) {
        EXPECT_EQ(launcher_ini_kv_write(path_.c_str(), c.section, c.key, c.value), 0) << c.key << "|" << c.value;
        EXPECT_EQ(text(), before);
    }
    // "x = " takes four characters, so the first value makes a line of exactly kIniEntryMax and
    // the second is one over.
    const std::string long_value(kIniEntryMax - 4, 'v'), longer_value(kIniEntryMax - 3, 'v');  // "x = " and it
    EXPECT_EQ(launcher_ini_kv_write(path_.c_str(), "A", "x", long_value.c_str()), 1);
    EXPECT_EQ(text(), "[A]\nx = " + long_value + "\n");
    EXPECT_EQ(launcher_ini_kv_write(path_.c_str(), "A", "x", longer_value.c_str()), 0);
    // The two brackets count towards the limit: kIniHeaderMax - 2 characters make a header that
    // just fits.
    const std::string section(kIniHeaderMax - 2, 's'), longer_section(kIniHeaderMax - 1, 's');
    EXPECT_EQ(launcher_ini_kv_write(path_.c_str(), section.c_str(), "x", "1"), 1);
    EXPECT_EQ(launcher_ini_kv_write(path_.c_str(), longer_section.c_str(), "x", "1"), 0);
}

TEST_F(IniKvWrite, AFileThatExistsButCannotBeReadIsLeftAloneWithoutWaiting) {
    for (const SpecialFileCase &c : kSpecialFileCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(make_special_file(c.kind, path_, kIniFileMax));
        struct stat before, after;
        // lstat looks at the entry itself, without opening it or following a link.
        ASSERT_EQ(lstat(path_.c_str(), &before), 0);
        const BoundedRun run = run_bounded([&] { return launcher_ini_kv_write(path_.c_str(), "A", "x", "1"); });
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(run.err, "[launcher] cannot read " + path_ + ": " + c.reason + "\n");
        ASSERT_EQ(lstat(path_.c_str(), &after), 0);
        // st_mode includes the file type, so a special file replaced by a regular one would show
        // here.
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_size, before.st_size);
        // The entry may be of any kind, a directory included, and the path must be free for the
        // next one.
        std::filesystem::remove_all(path_);
    }
}

TEST_F(IniKvWrite, AWriteThatFailsKeepsTheFileWholeAndSaysSo) {
    // 4 + 6 + 2 + 3000 + 1 = 3013 bytes. Changing 1 to 2 keeps that length, so the new text cannot
    // fit under the 2048-byte limit.
    const std::string old = "[A]\nx = 1\n# " + std::string(3000, '-') + "\n";
    put(old);
    testing::internal::CaptureStderr();
    int written;
    {
        // The inner scope confines the limit to the one call, so the checks below run without it.
        FileSizeLimit limit(2048);
        written = launcher_ini_kv_write(path_.c_str(), "A", "x", "2");
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[launcher] could not write " + path_ + " (File too large); the file is as it was\n");
    EXPECT_EQ(written, 0);
    EXPECT_EQ(text(), old);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);  // no temporary left
}

// Every bindings and config writer goes through ini_write_whole: what passes
// the readers' 4 MiB (4194304 bytes) is written, one byte more is refused
// with the reason and the file kept.
TEST_F(IniKvWrite, AFileTheReadersWouldRefuseIsNotWritten) {
    struct Case {
        size_t length;
        bool written;
    } const cases[] = {{4194304, true}, {4194305, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        // Restores the small file, since the first case leaves 4 MiB behind.
        put("[A]\nx = 1\n");
        // The header and entry take 10 bytes and the final line break one, hence length - 11
        // filler characters.
        const std::string big = "[A]\nx = 2\n" + std::string(c.length - 11, '#') + "\n";
        ASSERT_EQ(big.size(), c.length);
        testing::internal::CaptureStderr();
        const int written = ini_write_whole(path_.c_str(), big.data(), big.size());
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(written, c.written ? 1 : 0);
        if (c.written) {
            EXPECT_EQ(err, "");
            EXPECT_EQ(text().size(), c.length);
        } else {
            EXPECT_EQ(err, "[launcher] could not write " + path_ +
                               " (the new text is 4194305 bytes, over the 4194304 a settings file may hold); the "
                               "file is as it was\n");
            EXPECT_EQ(text(), "[A]\nx = 1\n");
        }
    }
}

TEST_F(IniKvWrite, AReadOnlyFileIsNotReplaced) {
    // Also for root: the owner's read-only mode is the user's word.
    put("[A]\nx = 1\n");
    // Root may write in spite of the mode, and replacing a file by rename depends on the
    // directory's permissions, so the writer has to look at the mode itself.
    ASSERT_EQ(chmod(path_.c_str(), 0444), 0);
    EXPECT_EQ(launcher_ini_kv_write(path_.c_str(), "A", "x", "2"), 0);
    EXPECT_EQ(text(), "[A]\nx = 1\n");
}

TEST(GamepadStorePath, IsInputIniBesideTheKeybindsPath) {
    // What follows the last slash is exchanged for input.ini; without a slash, or without a path,
    // the bare name remains.
    const struct {
        const char *keybinds, *expected;
    } cases[] = {
        {"/home/u/game/keybinds.ini", "/home/u/game/input.ini"},
        {"cfg/sub/settings.ini", "cfg/sub/input.ini"},
        {"/keybinds.ini", "/input.ini"},
        {"keybinds.ini", "input.ini"},
        {"", "input.ini"},
        {nullptr, "input.ini"},
    };
    for (const auto &c : cases) {
        g_launcher_keybinds_path = c.keybinds;
        EXPECT_STREQ(psx_input_ini_path(), c.expected) << (c.keybinds ? c.keybinds : "(null)");
        EXPECT_STREQ(n64_input_ini_path(), c.expected);
    }
    // The directory alone exceeds the result's capacity, so the path is cut to 1023 characters.
    const std::string dir(1100, 'd');
    const std::string deep = dir + "/keybinds.ini";
    g_launcher_keybinds_path = deep.c_str();
    EXPECT_EQ(strlen(psx_input_ini_path()), 1023u);
    // The global only borrows deep's buffer, so it is cleared before that string is destroyed.
    g_launcher_keybinds_path = nullptr;
}

}  // namespace

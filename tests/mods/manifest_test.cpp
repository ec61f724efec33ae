// The manifest reader: every failure row and edge case in one table, then the
// records it fills and the small rules it shares.
#include <gtest/gtest.h>

#include "mod_records.h"
#include "temp_dir.h"

using namespace TarvexMod;

namespace {

// Feeds manifest text to the reader and checks either the exact error or the records it fills. The
// shared fragments below are joined into a smallest valid manifest, and most cases append or
// replace a few lines of it. Reading from text is tested first, then reading from disk with its
// size and link limits, and last the value and parsing rules that the reader is built on.
const std::string kSha = std::string(64, 'a');
// Four lines long, and each fragment ends in a newline so that they can be joined in any order.
const std::string kHead = "format_version = 1\nid = \"demo\"\nversion = \"1.0.0\"\nname = \"Demo\"\n";
const std::string kTarget = "[[target]]\ngame_id = \"game\"\nrom_sha256 = \"" + kSha + "\"\n";
const std::string kFeature = "[[feature]]\nid = \"f\"\nname = \"F\"\n";
const std::string kMinimal = kHead + kTarget + kFeature;

// Folds success and failure into one string, so a table row needs a single expected value. The
// package is copied out even after a failure.
std::string read_error(const std::string &text, Package *out = nullptr) {
    Package package;
    std::string error;
    bool ok = read_manifest_text(text, package, &error);
    if (out) *out = package;
    return ok ? "ok" : error;
}

TEST(Manifest, FailureRowsAndEdgeCases) {
    const std::string option = "[[option]]\nfeature = \"f\"\nid = \"o\"\nlabel = \"Speed\"\n";
    const std::string resource = "[[resource]]\nfeature = \"f\"\nid = \"r\"\nlabel = \"Disc\"\n";
    struct Case {
        const char *what;
        std::string text;
        std::string result;
    } cases[] = {
        {"minimal", kMinimal, "ok"},
        {"no target", kHead + kFeature, "manifest is missing required package fields"},
        {"no feature", kHead + kTarget, "manifest is missing required package fields"},
        {"no name", "format_version = 1\nid = \"demo\"\nversion = \"1.0\"\n" + kTarget + kFeature,
         "manifest is missing required package fields"},
        {"format 2", "format_version = 2\n" + kMinimal.substr(19), "invalid or unsupported manifest field 'format_version' on line 1"},
        {"format as text", "format_version = \"1\"\n", "invalid or unsupported manifest field 'format_version' on line 1"},
        {"line without =", kMinimal + "\njunk\n", "invalid manifest line 12"},
        {"single-bracket table", kMinimal + "[feature.values]\n", "invalid manifest line 11"},
        {"blanks inside brackets", kHead + kTarget + "[[  feature ]]\nid = \"f\"\nname = \"F\"\n", "ok"},
        {"unknown section", kMinimal + "[[patch]]\n", "unsupported manifest section [[patch]]"},
        {"empty section name", kMinimal + "[[ ]]\n", "unsupported manifest section [[]]"},
        {"choice before option", kMinimal + "[[option.choice]]\n", "option.choice appears before option"},
        {"unknown key", kMinimal + "colour = \"red\"\n", "invalid or unsupported manifest field 'colour' on line 11"},
        {"unknown resolver", "resolver = \"script\"\n", "invalid or unsupported manifest field 'resolver' on line 1"},
        {"declarative resolver", "resolver = \"declarative\"\nsave_compatibility = \"any\"\n" + kMinimal, "ok"},
        {"hash in value kept, after quote a comment", kMinimal + "description = \"a # b\" # c\n", "ok"},
        {"escaped quote keeps the string open", kMinimal + "description = \"a \\\" # b\"\n", "ok"},
        {"bad escape", kMinimal + "description = \"\\u0041\"\n", "invalid or unsupported manifest field 'description' on line 11"},
        {"escape before closing quote", kMinimal + "description = \"a\\\"\n", "invalid or unsupported manifest field 'description' on line 11"},
        {"literal string", kMinimal + "description = 'a'\n", "invalid or unsupported manifest field 'description' on line 11"},
        {"dotted key", kMinimal + "a.b = \"x\"\n", "invalid or unsupported manifest field 'a.b' on line 11"},
        {"byte-order mark", "\xEF\xBB\xBF" + kMinimal, "invalid or unsupported manifest field '\xEF\xBB\xBF" "format_version' on line 1"},
        {"CR LF lines", [] {
             std::string t = kMinimal, out;
             // Puts a carriage return before every newline. The reader has to drop it, or a value
             // such as 1 would carry a stray character and fail to parse.
             for (char c : t) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
             return out;
         }(), "ok"},
        {"version 1.2.3", kHead + kTarget + kFeature, "ok"},
        {"version ending in a dot", "format_version = 1\nid = \"demo\"\nversion = \"1.0.\"\nname = \"D\"\n" + kTarget + kFeature,
         "manifest is missing required package fields"},
        {"upper-case version", "format_version = 1\nid = \"demo\"\nversion = \"1.0A\"\nname = \"D\"\n" + kTarget + kFeature,
         "manifest is missing required package fields"},
        {"id con.x", "format_version = 1\nid = \"con.x\"\nversion = \"1\"\nname = \"D\"\n" + kTarget + kFeature,
         "manifest is missing required package fields"},
        {"id com1", "format_version = 1\nid = \"com1\"\nversion = \"1\"\nname = \"D\"\n" + kTarget + kFeature,
         "manifest is missing required package fields"},
        {"id com0", "format_version = 1\nid = \"com0\"\nversion = \"1\"\nname = \"D\"\n" + kTarget + kFeature, "ok"},
        {"upper-case target hash", kHead + "[[target]]\ngame_id = \"g\"\nrom_sha256 = \"" + std::string(64, 'A') + "\"\n" + kFeature,
         "manifest has an invalid target"},
        {"empty game id", kHead + "[[target]]\nrom_sha256 = \"" + kSha + "\"\n" + kFeature, "manifest has an invalid target"},
        {"duplicate feature", kMinimal + kFeature, "manifest has an invalid or duplicate feature"},
        {"feature without name", kHead + kTarget + "[[feature]]\nid = \"f\"\n", "manifest has an invalid or duplicate feature"},
        {"two requirements", kMinimal + "requires = \"a/b, c/d\"\n", "ok"},
        {"requirement without slash", kMinimal + "requires = \"ab\"\n", "invalid or unsupported manifest field 'requires' on line 11"},
        {"requirement trailing comma", kMinimal + "requires = \"a/b,\"\n", "invalid or unsupported manifest field 'requires' on line 11"},
        {"bad channel", kMinimal + "channel = \"beta\"\n", "invalid or unsupported manifest field 'channel' on line 11"},
        {"plugin before its feature", kHead + kTarget + "[[plugin]]\nfeature = \"f\"\nid = \"p\"\n" + kFeature,
         "plugin has an invalid feature or id"},
        {"plugin with a bad id at the end", kMinimal + "[[plugin]]\nfeature = \"f\"\nid = \"P\"\n", "plugin has an invalid feature or id"},
        {"empty plugin section", kMinimal + "[[plugin]]\n", "ok"},
        {"option without feature", kMinimal + "[[option]]\nid = \"o\"\nlabel = \"L\"\n", "manifest has an invalid option"},
        {"option without label", kMinimal + "[[option]]\nfeature = \"f\"\nid = \"o\"\n", "manifest has an invalid option"},
        {"repeated option", kMinimal + option + option, "manifest has an invalid option"},
        {"boolean default yes", kMinimal + option + "default = \"yes\"\n", "Speed must be true or false"},
        {"integer default outside", kMinimal + option + "type = \"integer\"\nmin = 0\nmax = 10\nstep = 5\ndefault = 3\n",
         "Speed is outside its allowed range"},
        {"integer default on a step", kMinimal + option + "type = \"integer\"\nmin = 0\nmax = 10\nstep = 5\ndefault = 10\n", "ok"},
        {"choice default unknown", kMinimal + option + "type = \"choice\"\ndefault = \"x\"\n", "Speed has an unknown choice"},
        {"choice without label", kMinimal + option + "type = \"choice\"\ndefault = \"x\"\n[[option.choice]]\nvalue = \"x\"\n",
         "choice option has no valid choices"},
        {"choice after an option then a feature", kHead + kTarget + kFeature + option +
         "type = \"choice\"\ndefault = \"x\"\n[[feature]]\nid = \"g\"\nname = \"G\"\n[[option.choice]]\nvalue = \"x\"\nlabel = \"X\"\n", "ok"},
        {"integer out of int64", kMinimal + option + "min = 9223372036854775808\n", "invalid or unsupported manifest field 'min' on line 15"},
        {"hex integer", kMinimal + option + "min = 0x10\n", "invalid or unsupported manifest field 'min' on line 15"},
        {"resource size 0", kMinimal + resource + "size = 0\n", "invalid or unsupported manifest field 'size' on line 15"},
        {"resource without label", kMinimal + "[[resource]]\nfeature = \"f\"\nid = \"r\"\n", "manifest has an invalid resource"},
        {"repeated resource", kMinimal + resource + resource, "manifest has an invalid resource"},
        {"external_rom names a resource", kMinimal + "[[external_rom]]\nfeature = \"f\"\nid = \"r\"\nlabel = \"Disc\"\n", "ok"},
        {"resource bad hash", kMinimal + resource + "sha256 = \"abc\"\n", "manifest has an invalid resource sha256"},
        {"resource format", kMinimal + resource + "format = \"archive\"\n", "resource format must be file or directory"},
        {"folder with hash", kMinimal + resource + "format = \"folder\"\nsha256 = \"" + kSha + "\"\n",
         "directory resources cannot declare a file hash"},
        {"option and resource share a pair", kMinimal + option + "[[resource]]\nfeature = \"f\"\nid = \"o\"\nlabel = \"R\"\n", "ok"},
    };
    // EXPECT rather than ASSERT, so one failing row does not hide the rows after it.
    for (const Case &c : cases) EXPECT_EQ(read_error(c.text), c.result) << c.what;
}

TEST(Manifest, FillsRecordsWithDefaults) {
    Package p;
    // Leaves out most optional fields, so that the checks below see the defaults the reader fills
    // in. Keys belong to the section above them, so requires and default_enabled go to the
    // feature.
    const std::string text = kHead + kTarget + kFeature +
                             "requires = \"a/b,  c/d\"\ndefault_enabled = true\n"
                             "[[plugin]]\nfeature = \"f\"\nid = \"p1\"\n[[plugin]]\nfeature = \"f\"\nid = \"p1\"\n"
                             "[[option]]\nfeature = \"f\"\nid = \"b\"\nlabel = \"B\"\n"
                             "[[option]]\nfeature = \"f\"\nid = \"n\"\nlabel = \"N\"\ntype = \"integer\"\nmin = -5\nmax = 5\ndefault = +005\n"
                             "[[resource]]\nfeature = \"f\"\nid = \"dir\"\nlabel = \"D\"\nformat = \"folder\"\n"
                             "[[resource]]\nfeature = \"f\"\nid = \"file\"\nlabel = \"F\"\nrequired = false\nsize = 12\n";
    // Must stop the test on failure, because the lines below index into vectors that might be
    // empty.
    ASSERT_EQ(read_error(text, &p), "ok");
    EXPECT_EQ(p.features[0].group, "General");
    EXPECT_EQ(p.features[0].channel, "stable");
    EXPECT_TRUE(p.features[0].default_enabled);
    // The two blanks after the comma in the text are trimmed away.
    EXPECT_EQ(p.features[0].requires_, (std::vector<std::string>{"a/b", "c/d"}));
    // A repeated plugin id is kept twice, unlike a repeated feature, option or resource, which is
    // refused.
    EXPECT_EQ(p.features[0].plugins, (std::vector<std::string>{"p1", "p1"}));
    // This option names no type, so it becomes a boolean with default "false" and a range of 0 to
    // 1.
    const Option &b = p.options[0];
    EXPECT_EQ(b.type, OptionType::boolean);
    EXPECT_EQ(b.default_value, "false");
    EXPECT_EQ(b.min, 0);
    EXPECT_EQ(b.max, 1);
    EXPECT_EQ(b.step, 1);
    // Written as +005 in the text: an integer default is stored in its plain form, without the
    // sign and leading zeros.
    EXPECT_EQ(p.options[1].default_value, "5");
    // A folder resource gets no file pattern or description, while the file resource below gets
    // "*" and a general description.
    EXPECT_EQ(p.resources[0].file_patterns, "");
    EXPECT_EQ(p.resources[0].file_description, "");
    EXPECT_TRUE(p.resources[0].required);
    EXPECT_EQ(p.resources[1].file_patterns, "*");
    EXPECT_EQ(p.resources[1].file_description, "Owner resource");
    EXPECT_FALSE(p.resources[1].required);
    EXPECT_EQ(p.resources[1].size, 12);
}

TEST(Manifest, FileIsReadFromDisk) {
    TempDir dir;
    Package p;
    std::string error;
    // A missing file gives the path alone, while the cap and link refusals in the next test add a
    // reason after it.
    EXPECT_FALSE(read_manifest(dir / "missing.toml", p, &error));
    EXPECT_EQ(error, "cannot open manifest: " + (dir / "missing.toml"));
    write_file(dir / "manifest.toml", kMinimal);
    EXPECT_TRUE(read_manifest(dir / "manifest.toml", p, &error)) << error;
    EXPECT_EQ(p.id, "demo");
}

// A manifest is read as a user's file: at most 256 KiB (a large one is a few
// KiB), and never through a link, even one that appears after a look.
TEST(Manifest, AManifestPastItsCapOrALinkIsRefused) {
    TempDir dir;
    std::string error;
    // Each read starts with an empty package, so nothing filled by an earlier call can affect the
    // result. The error string is shared and holds the message of the latest failure.
    const auto read = [&](const char *name) {
        Package fresh;
        return read_manifest(dir / name, fresh, &error);
    };
    // 262144 bytes is exactly 256 KiB. The padding follows the final newline, so it forms one long
    // comment and the text stays valid: only its size is tested.
    write_file(dir / "full.toml", kMinimal + std::string(262144 - kMinimal.size(), '#'));
    EXPECT_TRUE(read("full.toml")) << error;
    // One byte more than the file above, which is enough to be refused.
    write_file(dir / "over.toml", kMinimal + std::string(262145 - kMinimal.size(), '#'));
    EXPECT_FALSE(read("over.toml"));
    EXPECT_EQ(error, "cannot open manifest: " + (dir / "over.toml") + ": too large for this kind of file");
    write_file(dir / "manifest.toml", kMinimal);
    // The link points to a valid manifest, so only the link itself can be the reason for the
    // refusal.
    std::filesystem::create_symlink(dir / "manifest.toml", dir / "link.toml");
    EXPECT_FALSE(read("link.toml"));
    EXPECT_EQ(error, "cannot open manifest: " + (dir / "link.toml") + ": a symbolic link");
}

// An integer value is accepted when it lies between min and max and its distance from min is a
// multiple of step. The error pointer may be null.
TEST(Manifest, OptionValueRule) {
    Option n;
    n.label = "N";
    n.type = OptionType::integer;
    n.min = 0;
    n.max = 10;
    n.step = 5;
    for (const char *good : {"0", "5", "10"}) EXPECT_TRUE(validate_option_value(n, good, nullptr)) << good;
    std::string error;
    // 3 is off the step, 15 is above the maximum, and -5 is a multiple of 5 but below the minimum.
    // The last two are not integers, yet they get the same message.
    for (const char *bad : {"3", "15", "-5", "x", ""}) {
        EXPECT_FALSE(validate_option_value(n, bad, &error)) << bad;
        EXPECT_EQ(error, "N is outside its allowed range");
    }
    // The whole int64 range: value - min computed without overflow.
    n.min = INT64_MIN;
    // The distance from min to max is now 2^64 - 1, which does not fit in a signed 64-bit integer.
    // A signed subtraction would overflow.
    n.max = INT64_MAX;
    n.step = 3;
    EXPECT_TRUE(validate_option_value(n, "-9223372036854775808", nullptr));
    EXPECT_TRUE(validate_option_value(n, "9223372036854775807", nullptr));  // 2^64 - 1 is a multiple of 3
    // Its distance from min is 2^64 - 2, which leaves a remainder of 2 when divided by 3.
    EXPECT_FALSE(validate_option_value(n, "9223372036854775806", nullptr));
    // A step of 0 must be refused before it is used as a divisor, even for a value inside the
    // range.
    n.step = 0;
    EXPECT_FALSE(validate_option_value(n, "0", nullptr));
}

TEST(Manifest, SmallRules) {
    // All six ASCII blank characters are removed from both ends.
    EXPECT_EQ(trim(" \t\r\n x \v\f"), "x");
    EXPECT_EQ(trim("\xA0x\xA0"), "\xA0x\xA0") << "bytes from 0x80 stay";
    EXPECT_TRUE(valid_id(std::string(96, 'a')));
    // 96 characters is the longest id accepted.
    EXPECT_FALSE(valid_id(std::string(97, 'a')));
    // Only lpt1 to lpt9 are Windows device names, so lpt10 is an ordinary id.
    EXPECT_TRUE(valid_id("lpt10"));
    // Windows also reserves a device name followed by an extension, so the part before the dot
    // decides.
    EXPECT_FALSE(valid_id("lpt1.x"));
    EXPECT_FALSE(valid_id(".a"));
    // These two bytes are one accented letter in UTF-8; ids do not take bytes outside ASCII.
    EXPECT_FALSE(valid_id("\xC3\xA9"));
    EXPECT_TRUE(valid_sha256(kSha));
    // One character too many: the length must be exactly 64.
    EXPECT_FALSE(valid_sha256(kSha + "a"));
    // Holds old text so that the checks can show it is replaced even when parsing fails.
    std::string out = "old";
    // \q is not a known escape, so parsing stops there with "ab" already stored.
    EXPECT_FALSE(parse_string("\"ab\\q\"", out));
    EXPECT_EQ(out, "ab") << "partial text on failure";
    // The first and last characters after trimming are taken as the delimiters, so a quote between
    // them does not end the string.
    EXPECT_TRUE(parse_string(" \"a\"b\" ", out));
    EXPECT_EQ(out, "a\"b") << "an inner quote is taken as it is";
    int64_t n = 7;
    // The lowest int64 has a magnitude one greater than the highest, so negating a parsed positive
    // number would not reach it.
    EXPECT_TRUE(parse_int("-9223372036854775808", n));
    EXPECT_EQ(n, INT64_MIN);
    // A sign needs at least one digit after it.
    EXPECT_FALSE(parse_int("+", n));
    // TOML allows underscores between digits, but this reader does not.
    EXPECT_FALSE(parse_int("1_000", n));
    bool b = false;
    // Only lower-case spellings count, as in TOML.
    EXPECT_FALSE(parse_bool("True", b));
    std::vector<std::string> req;
    // An empty list is an error, so a feature without requirements leaves the key out.
    EXPECT_FALSE(parse_requirements("", req));
    // Each entry has exactly one slash, with a name on both sides of it.
    EXPECT_FALSE(parse_requirements("a/b/c", req));
    EXPECT_FALSE(parse_requirements("/b", req));
    // Blanks and tabs around an entry are ignored, also before the comma.
    EXPECT_TRUE(parse_requirements(" a/b\t,c/d ", req));
}

}  // namespace

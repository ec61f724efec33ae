// "manifest.toml": a line-oriented TOML subset (top-level keys, [[section]]
// arrays of tables, strings, integers, booleans) read into a Package and then
// checked as a whole.
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <set>
#include <utility>

#include "mod_records.h"
#include "mod_error.h"
#include "user_file.h"
#include "zip_archive.h"

namespace TarvexMod {

// ---------------------------------------------------------------------------
// Small rules shared with the state file, validation and selection
// ---------------------------------------------------------------------------

std::string strip_comment(const std::string &line) {
    // Tracks whether the scan is inside a string, so name = "a#b" # note keeps its first # and is
    // cut at the second. The space left before the cut is removed by trim in the caller.
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quoted && c == '\\') {
            ++i;  // an escaped byte neither closes the string nor starts a comment
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == '#' && !quoted) {
            return line.substr(0, i);
        }
    }
    // Also reached when a quote is left open; the line goes on whole, and reading its value is
    // left to parse_string.
    return line;
}

// Narrows the range from both ends and copies once. This also drops the \r of a CRLF line, since
// the manifest is split on \n alone.
std::string trim(std::string text) {
    // The cast is needed because std::isspace is undefined for a negative char, which a UTF-8 byte
    // can be where char is signed.
    auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    size_t end = text.size();
    while (end > 0 && space(text[end - 1])) --end;
    // For all-blank text end is already 0 here, so the next loop does not run and the result is
    // empty.
    size_t begin = 0;
    while (begin < end && space(text[begin])) ++begin;
    return text.substr(begin, end - begin);
}

// Accepts one double-quoted value and undoes its escapes. out is cleared first and may hold a
// partial result after a failure, so callers that must keep an old value parse into a scratch
// string.
bool parse_string(const std::string &value, std::string &out) {
    out.clear();
    std::string v = trim(value);
    // The size test refuses a lone quote, which would otherwise serve as both the opening and the
    // closing one.
    if (v.size() < 2 || v.front() != '"' || v.back() != '"') return false;
    size_t last = v.size() - 1;  // the closing quote
    for (size_t i = 1; i < last; ++i) {
        char c = v[i];
        if (c != '\\') {
            out += c;
            continue;
        }
        // For "ab\" the backslash sits just before last; without this test the switch would
        // consume the closing quote as content.
        if (i + 1 == last) return false;  // would escape the closing quote
        switch (v[++i]) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        default: return false;
        }
    }
    return true;
}

// Reads plain decimal with an optional sign; hex, underscores and inner spaces are refused. out is
// written only on success.
bool parse_int(const std::string &value, int64_t &out) {
    std::string v = trim(value);
    size_t i = 0;
    bool negative = false;
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) negative = v[i++] == '-';
    // Covers both empty text and a sign with no digits after it.
    if (i == v.size()) return false;
    // Magnitude limit: 2^63 - 1, or 2^63 for a negative number.
    const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    uint64_t magnitude = 0;
    for (; i < v.size(); ++i) {
        if (v[i] < '0' || v[i] > '9') return false;
        unsigned digit = static_cast<unsigned>(v[i] - '0');
        // Tests before multiplying, so magnitude cannot pass limit. With the positive limit
        // 9223372036854775807 and magnitude 922337203685477580, a next digit 7 gives the bound
        // 922337203685477580 and passes, while 8 gives 922337203685477579 and is refused.
        if (magnitude > (limit - digit) / 10) return false;
        magnitude = magnitude * 10 + digit;
    }
    // Negates while still unsigned: for -9223372036854775808 the magnitude is 2^63, which int64_t
    // cannot hold as a positive number to negate.
    out = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

// Matches the bare lower-case words only; a quoted "true" is a string and fails here. out is left
// alone on failure.
bool parse_bool(const std::string &value, bool &out) {
    std::string v = trim(value);
    if (v == "true") {
        out = true;
        return true;
    }
    if (v == "false") {
        out = false;
        return true;
    }
    return false;
}

// Splits a comma-separated list into pieces of the form left/right. "core/base, ui/hud" gives two
// entries, while "core", "/base", "core/" and "a/b/c" each fail the whole list.
bool parse_requirements(const std::string &text, std::vector<std::string> &out) {
    out.clear();
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        std::string piece = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        size_t b = piece.find_first_not_of(" \t");
        size_t e = piece.find_last_not_of(" \t");
        // A blank piece becomes empty and then fails the slash test, so empty text, a doubled
        // comma and a trailing comma are all refused.
        piece = b == std::string::npos ? std::string() : piece.substr(b, e - b + 1);
        size_t slash = piece.find('/');
        if (slash == std::string::npos || slash == 0 || slash + 1 == piece.size() ||
            piece.find('/', slash + 1) != std::string::npos)
            return false;
        out.push_back(piece);
        // The last piece has no comma after it, so the loop ends only after that piece has been
        // checked and stored.
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return !out.empty();
}

bool valid_id(const std::string &text) {
    // Package id and version become directory names in publish, so each must stay a single path
    // component. Refusing a dot at either end rules out "." and "..", and the character set below
    // has no slash; "1.0.2" passes, "Core" does not.
    if (text.empty() || text.size() > 96 || text.front() == '.' || text.back() == '.') return false;
    for (char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_')) return false;
    // Only lower case passes above, so the case-folding device test is exact.
    return !tarvex::mods::device_name_stem(text);
}

bool valid_sha256(const std::string &text) {
    // Digits must be lower case; an upper-case hash is refused, not folded, so stored hashes have
    // one spelling.
    if (text.size() != 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// The result points into package.features, so it lasts only until that vector is changed. Null
// means no feature has this id.
const Feature *find_feature(const Package &package, const std::string &id) {
    for (const Feature &f : package.features)
        if (f.id == id) return &f;
    return nullptr;
}

bool resource_is_directory(const Resource &resource) {
    return resource.format == "directory" || resource.format == "folder";
}

// Takes the value as text for all three types, the form in which apply stores defaults, so one
// check serves manifest defaults and later values alike.
bool validate_option_value(const Option &option, const std::string &value, std::string *error) {
    if (option.type == OptionType::boolean) {
        if (value == "true" || value == "false") return true;
        return mod_fail(error, option.label + " must be true or false");
    }
    if (option.type == OptionType::choice) {
        for (const Choice &c : option.choices)
            if (c.value == value) return true;
        return mod_fail(error, option.label + " has an unknown choice");
    }
    // Steps count from min, not from zero: with min 1, max 10 and step 3, the value 7 passes since
    // 6 % 3 is 0, while 6 fails since 5 % 3 is 2. Testing step > 0 first also keeps the remainder
    // from dividing by zero.
    int64_t v = 0;
    // Range first; then value - min and the step test in unsigned arithmetic,
    // which cannot overflow for any pair within INT64_MIN..INT64_MAX.
    if (parse_int(value, v) && option.min <= v && v <= option.max && option.step > 0 &&
        (static_cast<uint64_t>(v) - static_cast<uint64_t>(option.min)) % static_cast<uint64_t>(option.step) == 0)
        return true;
    return mod_fail(error, option.label + " is outside its allowed range");
}

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

namespace {

// Selects which table's keys apply accepts. choice is the nested option.choice table, which
// belongs to the latest option.
enum class Section { package, target, feature, option, choice, plugin, resource };

// Holds a [[plugin]] table until it ends. Its keys may come in either order, so the owning feature
// is not known until both are read.
struct PluginEntry {
    std::string feature;
    std::string id;
};

// Line-by-line reader: line() splits the text, open_section() appends an empty record, apply()
// fills the last one, and check() judges the result. It holds the caller's package by reference
// and appends to its lists, so the caller should pass a fresh Package and discard it on failure.
struct ManifestReader {
    ManifestReader(Package &target, std::string *error_out) : package(target), error(error_out) {}
    Package &package;
    std::string *error;
    // Keys before the first [[...]] header belong to the package. No header leads back here, so
    // package keys must all come first.
    Section section = Section::package;
    PluginEntry plugin;

    bool fail(std::string text) { return mod_fail(error, std::move(text)); }

    // Moves the pending plugin into its feature. It has to run when the table ends, which is
    // either at the next header or at the end of the text.
    bool complete_plugin() {
        if (plugin.feature.empty() && plugin.id.empty()) return true;
        Feature *owner = nullptr;
        // Searches the features read so far, so a [[plugin]] must come after the [[feature]] it
        // names.
        for (Feature &f : package.features)
            if (f.id == plugin.feature) {
                owner = &f;
                break;
            }
        if (!owner || !valid_id(plugin.id)) return fail("plugin has an invalid feature or id");
        owner->plugins.push_back(plugin.id);
        plugin = PluginEntry();
        return true;
    }

    bool open_section(const std::string &name) {
        // Must come before section changes and before the plugin branch resets the entry;
        // otherwise the first of two consecutive [[plugin]] tables would be lost.
        if (section == Section::plugin && !complete_plugin()) return false;
        if (name == "target") {
            section = Section::target;
            package.targets.emplace_back();
        } else if (name == "feature") {
            section = Section::feature;
            package.features.emplace_back();
        } else if (name == "option") {
            section = Section::option;
            package.options.emplace_back();
        } else if (name == "option.choice") {
            // back() on an empty vector is undefined, so a choice needs an option before it. Other
            // tables may stand between them; the choice still joins the latest option.
            if (package.options.empty()) return fail("option.choice appears before option");
            section = Section::choice;
            package.options.back().choices.emplace_back();
        } else if (name == "plugin") {
            section = Section::plugin;
            plugin = PluginEntry();
        } else if (name == "resource" || name == "external_rom") {
            section = Section::resource;
            package.resources.emplace_back();
        } else {
            return fail("unsupported manifest section [[" + name + "]]");
        }
        return true;
    }

    // One key of the current section; false when the key is unknown here or
    // its value is of the wrong kind.
    bool apply(const std::string &key, const std::string &value) {
        std::string s;
        int64_t n = 0;
        bool b = false;
        // Parses into the scratch string first because parse_string clears its output; a refused
        // value thus leaves the field as it was. A repeated key overwrites the earlier value.
        auto str = [&](std::string &field) {
            if (!parse_string(value, s)) return false;
            field = s;
            return true;
        };
        switch (section) {
        case Section::package:
            if (key == "format_version") {
                if (!parse_int(value, n) || n != 1) return false;
                package.format_version = 1;
                return true;
            }
            if (key == "id") return str(package.id);
            if (key == "version") return str(package.version);
            if (key == "name") return str(package.name);
            if (key == "author") return str(package.author);
            if (key == "description") return str(package.description);
            if (key == "license") return str(package.license);
            // "declarative" is the one accepted value and nothing is stored; another resolver
            // makes the manifest fail.
            if (key == "resolver") return parse_string(value, s) && s == "declarative";
            if (key == "save_compatibility") return parse_string(value, s);
            return false;
        case Section::target: {
            // back() is valid here and in the cases below because open_section appends a record
            // whenever it selects one of these sections.
            Target &t = package.targets.back();
            if (key == "game_id") return str(t.game_id);
            if (key == "rom_sha256") return str(t.rom_sha256);
            return false;
        }
        case Section::feature: {
            Feature &f = package.features.back();
            if (key == "id") return str(f.id);
            if (key == "name") return str(f.name);
            if (key == "description") return str(f.description);
            if (key == "group") return str(f.group);
            if (key == "requires") {
                // A local list keeps the feature's requirements unchanged if a later piece turns
                // out to be malformed.
                std::vector<std::string> list;
                if (!parse_string(value, s) || !parse_requirements(s, list)) return false;
                f.requires_ = std::move(list);
                return true;
            }
            if (key == "channel") {
                if (!parse_string(value, s) || (s != "stable" && s != "experimental" && s != "developer"))
                    return false;
                f.channel = s;
                return true;
            }
            if (key == "default_enabled") {
                if (!parse_bool(value, b)) return false;
                f.default_enabled = b;
                return true;
            }
            return false;
        }
        case Section::option: {
            Option &o = package.options.back();
            if (key == "feature") return str(o.feature);
            if (key == "id") return str(o.id);
            if (key == "label") return str(o.label);
            if (key == "description") return str(o.description);
            if (key == "group") return str(o.group);
            if (key == "type") {
                if (!parse_string(value, s)) return false;
                if (s == "boolean") o.type = OptionType::boolean;
                else if (s == "choice") o.type = OptionType::choice;
                else if (s == "integer") o.type = OptionType::integer;
                else return false;
                return true;
            }
            if (key == "default") {
                // Reduces each kind to text: "fast" becomes fast, true becomes true, and +05
                // becomes 5. The option's type may not be known yet, so whether the default suits
                // it is left to check().
                if (parse_string(value, s)) o.default_value = s;
                else if (parse_bool(value, b)) o.default_value = b ? "true" : "false";
                else if (parse_int(value, n)) o.default_value = std::to_string(n);
                else return false;
                return true;
            }
            // An unknown key gives a null field and is refused before its value is parsed.
            int64_t *field = key == "min" ? &o.min : key == "max" ? &o.max : key == "step" ? &o.step : nullptr;
            if (!field || !parse_int(value, n)) return false;
            *field = n;
            return true;
        }
        case Section::choice: {
            Choice &c = package.options.back().choices.back();
            if (key == "value") return str(c.value);
            if (key == "label") return str(c.label);
            return false;
        }
        case Section::plugin:
            if (key == "feature") return str(plugin.feature);
            if (key == "id") return str(plugin.id);
            return false;
        case Section::resource: {
            Resource &r = package.resources.back();
            if (key == "feature") return str(r.feature);
            if (key == "id") return str(r.id);
            if (key == "label") return str(r.label);
            if (key == "description") return str(r.description);
            if (key == "format") return str(r.format);
            if (key == "sha256") return str(r.sha256);
            if (key == "file_patterns") return str(r.file_patterns);
            if (key == "file_description") return str(r.file_description);
            if (key == "size") {
                // A declared size must be at least 1; zero is refused, not read as unspecified.
                if (!parse_int(value, n) || n <= 0) return false;
                r.size = n;
                return true;
            }
            if (key == "required") {
                if (!parse_bool(value, b)) return false;
                r.required = b;
                return true;
            }
            return false;
        }
        }
        return false;
    }

    bool line(const std::string &raw, size_t number) {
        // Comments go first, so a line holding only a comment becomes empty and is skipped, and a
        // header followed by a comment still ends in ]].
        std::string text = trim(strip_comment(raw));
        if (text.empty()) return true;
        // Four characters are the shortest header, which keeps text.size() - 4 from wrapping. [[]]
        // gives an empty name, which open_section refuses; a single-bracket [table] has no '=' and
        // fails below.
        if (text.size() >= 4 && text.compare(0, 2, "[[") == 0 && text.compare(text.size() - 2, 2, "]]") == 0)
            return open_section(trim(text.substr(2, text.size() - 4)));
        // Splits at the first '=', so a value may contain more of them: name = "a=b" has the key
        // name and the value "a=b".
        size_t eq = text.find('=');
        if (eq == std::string::npos) return fail("invalid manifest line " + std::to_string(number));
        std::string key = trim(text.substr(0, eq));
        if (!apply(key, trim(text.substr(eq + 1))))
            return fail("invalid or unsupported manifest field '" + key + "' on line " + std::to_string(number));
        return true;
    }

    // The whole package, after the last line.
    bool check() {
        // Runs after the last line because keys and tables may come in different orders: an option
        // can precede its feature, or state its default before its type, min and max.
        Package &p = package;
        if (p.format_version != 1 || !valid_id(p.id) || !valid_id(p.version) || p.name.empty() ||
            p.targets.empty() || p.features.empty())
            return fail("manifest is missing required package fields");
        for (const Target &t : p.targets)
            if (t.game_id.empty() || !valid_sha256(t.rom_sha256)) return fail("manifest has an invalid target");
        // Collects ids while refusing duplicates; the option and resource loops then use this set
        // to confirm that their feature exists.
        std::set<std::string> features;
        for (const Feature &f : p.features)
            if (!valid_id(f.id) || !features.insert(f.id).second || f.name.empty())
                return fail("manifest has an invalid or duplicate feature");
        // Ids need to be unique only within a feature, so two features may each have an option
        // called speed.
        std::set<std::pair<std::string, std::string>> options;
        for (const Option &o : p.options) {
            if (!features.count(o.feature) || !valid_id(o.id) || o.label.empty() ||
                !options.insert({o.feature, o.id}).second)
                return fail("manifest has an invalid option");
            // The default obeys the same rule as a chosen value. The callee writes the error
            // itself, so it is passed through instead of calling fail.
            if (!validate_option_value(o, o.default_value, error)) return false;
            if (o.type == OptionType::choice) {
                bool good = !o.choices.empty();
                // A matching default is not enough: each of the other choices needs a value and a
                // label too.
                for (const Choice &c : o.choices) good = good && !c.value.empty() && !c.label.empty();
                if (!good) return fail("choice option has no valid choices");
            }
        }
        std::set<std::pair<std::string, std::string>> resources;
        for (Resource &r : p.resources) {
            if (!features.count(r.feature) || !valid_id(r.id) || r.label.empty() ||
                !resources.insert({r.feature, r.id}).second)
                return fail("manifest has an invalid resource");
            if (!r.sha256.empty() && !valid_sha256(r.sha256)) return fail("manifest has an invalid resource sha256");
            // An empty format counts as a file. Only files may carry a hash, and only they receive
            // the fallback pattern and description below.
            bool folder = resource_is_directory(r);
            if (!folder && !r.format.empty() && r.format != "file")
                return fail("resource format must be file or directory");
            if (folder && !r.sha256.empty()) return fail("directory resources cannot declare a file hash");
            if (!folder) {
                if (r.file_patterns.empty()) r.file_patterns = "*";
                if (r.file_description.empty()) r.file_description = "Owner resource";
            }
        }
        return true;
    }
};

}  // namespace

bool read_manifest_text(const std::string &text, Package &package, std::string *error) {
    ManifestReader reader(package, error);
    // Incremented before each call, blank and comment lines included, so errors give line numbers
    // counted from 1.
    size_t number = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The last line may lack a newline; start then becomes size + 1 and the loop ends.
        if (end == std::string::npos) end = text.size();
        if (!reader.line(text.substr(start, end - start), ++number)) return false;
        start = end + 1;
    }
    // A plugin table at the very end has no following header to complete it. This must precede
    // check().
    if (reader.section == Section::plugin && !reader.complete_plugin()) return false;
    return reader.check();
}

bool read_manifest(const std::filesystem::path &path, Package &package, std::string *error) {
    char *bytes = nullptr;
    size_t length = 0;
    // kManifestFileMax bounds the read. On success the buffer is this function's to release with
    // free.
    const int why = user_file_read_unlinked(path.c_str(), kManifestFileMax, &bytes, &length);
    if (why != 0) {
        // For a missing file the message and path say enough; other failures add the reason.
        const std::string reason = why == ENOENT ? "" : std::string(": ") + user_file_reason(why);
        return mod_fail(error, "cannot open manifest: " + path.string() + reason);
    }
    // Built with the explicit length, so the text does not depend on a terminating zero and
    // embedded zero bytes do not cut it short.
    const std::string text(bytes, length);
    free(bytes);
    return read_manifest_text(text, package, error);
}

}  // namespace TarvexMod

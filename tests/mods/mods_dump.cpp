// Prints what the manifest or state reader made of a file, as JSON, for the
// differential check against tomllib (toml_differential.py).
//   mods_dump manifest FILE   the Package, or {"error": message}
//   mods_dump state FILE      the selections read from a state file
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "mod_records.h"

using namespace TarvexMod;

namespace {

// Builds JSON by joining strings and prints one line of it, so that another program can compare
// what a reader made of a file. main loads the file, hands its text to the manifest or state
// reader, and passes the filled struct to package_json or selections_json. Both write their keys
// in an order fixed by the code and send strings through q, with list and map for string vectors
// and string maps. The values go out as the reader stored them; nothing is checked or normalised
// here.
std::string q(const std::string &s) {
    std::string out = "\"";
    // Unsigned because plain char may be signed: byte 0xC3 would then be negative, pass the c <
    // 0x20 test and come out as an escape. As 195 it is copied unchanged, so UTF-8 text stays
    // intact.
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            // The escape takes six characters and a terminator, 7 of the 8 bytes; a newline (10)
            // ends in 000a.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

std::string list(const std::vector<std::string> &items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) {
        // A comma goes before each item but the first, so an empty vector gives [] and no trailing
        // comma can appear.
        if (i) out += ",";
        out += q(items[i]);
    }
    return out + "]";
}

std::string map(const std::map<std::string, std::string> &m) {
    std::string out = "{";
    bool first = true;
    // std::map iterates in key order, so equal maps give equal text whatever the order of
    // insertion.
    for (auto &[k, v] : m) {
        if (!first) out += ",";
        out += q(k) + ":" + q(v);
        first = false;
    }
    return out + "}";
}

std::string package_json(const Package &p) {
    std::string out = "{\"format_version\":" + std::to_string(p.format_version) + ",\"id\":" + q(p.id) +
                      ",\"version\":" + q(p.version) + ",\"name\":" + q(p.name) + ",\"author\":" + q(p.author) +
                      ",\"description\":" + q(p.description) + ",\"license\":" + q(p.license) + ",\"targets\":[";
    // The conditional is wrapped in std::string because the + after it could not join two char
    // pointers.
    for (size_t i = 0; i < p.targets.size(); ++i)
        out += std::string(i ? "," : "") + "{\"game_id\":" + q(p.targets[i].game_id) +
               ",\"rom_sha256\":" + q(p.targets[i].rom_sha256) + "}";
    out += "],\"features\":[";
    for (size_t i = 0; i < p.features.size(); ++i) {
        // requires_ carries its underscore because requires is a keyword since C++20; the JSON key
        // goes without it.
        const Feature &f = p.features[i];
        out += std::string(i ? "," : "") + "{\"id\":" + q(f.id) + ",\"name\":" + q(f.name) +
               ",\"description\":" + q(f.description) + ",\"group\":" + q(f.group) +
               ",\"default_enabled\":" + (f.default_enabled ? "true" : "false") + ",\"channel\":" + q(f.channel) +
               ",\"plugins\":" + list(f.plugins) + ",\"requires\":" + list(f.requires_) + "}";
    }
    out += "],\"options\":[";
    for (size_t i = 0; i < p.options.size(); ++i) {
        const Option &o = p.options[i];
        // type is printed as the integer it casts to, not as a name, so the other side of a
        // comparison has to use the same numbering. The default is a quoted string whatever the
        // type.
        out += std::string(i ? "," : "") + "{\"feature\":" + q(o.feature) + ",\"id\":" + q(o.id) +
               ",\"label\":" + q(o.label) + ",\"description\":" + q(o.description) + ",\"group\":" + q(o.group) +
               ",\"type\":" + std::to_string(int(o.type)) + ",\"default\":" + q(o.default_value) +
               ",\"min\":" + std::to_string(o.min) + ",\"max\":" + std::to_string(o.max) +
               ",\"step\":" + std::to_string(o.step) + ",\"choices\":[";
        for (size_t c = 0; c < o.choices.size(); ++c)
            out += std::string(c ? "," : "") + "{\"value\":" + q(o.choices[c].value) +
                   ",\"label\":" + q(o.choices[c].label) + "}";
        out += "]}";
    }
    out += "],\"resources\":[";
    for (size_t i = 0; i < p.resources.size(); ++i) {
        const Resource &r = p.resources[i];
        out += std::string(i ? "," : "") + "{\"feature\":" + q(r.feature) + ",\"id\":" + q(r.id) +
               ",\"label\":" + q(r.label) + ",\"description\":" + q(r.description) + ",\"format\":" + q(r.format) +
               ",\"sha256\":" + q(r.sha256) + ",\"file_patterns\":" + q(r.file_patterns) +
               ",\"file_description\":" + q(r.file_description) + ",\"size\":" + std::to_string(r.size) +
               ",\"required\":" + (r.required ? "true" : "false") + "}";
    }
    return out + "]}";
}

// Nests features inside packages; a package without features gives
// {"aa":{"version":"1.0","features":{}}}.
std::string selections_json(const Runtime &runtime) {
    std::string out = "{";
    bool first_package = true;
    for (auto &[id, selection] : runtime.selections) {
        if (!first_package) out += ",";
        out += q(id) + ":{\"version\":" + q(selection.version) + ",\"features\":{";
        first_package = false;
        // Starts afresh for each package; shared across packages, it would put a comma before the
        // second package's first feature.
        bool first_feature = true;
        for (auto &[fid, f] : selection.features) {
            if (!first_feature) out += ",";
            out += q(fid) + ":{\"enabled\":" + (f.enabled ? "true" : "false") +
                   ",\"explicit\":" + (f.explicit_ ? "true" : "false") + ",\"values\":" + map(f.values) +
                   ",\"resources\":" + map(f.resources) + "}";
            first_feature = false;
        }
        // Closes the features object and then the package; the outermost brace follows after the
        // loop.
        out += "}}";
    }
    return out + "}";
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mods_dump manifest|state FILE\n");
        return 2;
    }
    std::string mode = argv[1];
    std::ifstream in(argv[2], std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration. Binary mode above hands the reader the file's line endings untranslated.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (mode == "manifest") {
        Package package;
        std::string error;
        // The condition runs first, so error is filled before the second branch reads it. The
        // temporary strings live until puts returns, which keeps both c_str() pointers valid. A
        // refused manifest is a normal result here and still exits with 0.
        std::puts(read_manifest_text(text, package, &error) ? package_json(package).c_str()
                                                             : ("{\"error\":" + q(error) + "}").c_str());
    } else {
        Runtime runtime;
        read_state_text(runtime, text);
        std::puts(selections_json(runtime).c_str());
    }
    return 0;
}

// The generator's reader of the runtime's evidence files: the addresses the
// game missed or ran on the interpreter floor become entries.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "codegen.h"
#include "evidence_limits.h"
#include "user_file.h"

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

int hex_value(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "0x..." or "$..." (hexadecimal, TOML's '_' separators allowed) or decimal
// digits, the whole token; false for anything else.
bool number(const std::string &t, uint32_t *out)
{
    size_t i = 0;
    int base = 10;
    if (t.size() > 1 && t[0] == '$') {
        i = 1;
        base = 16;
    } else if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        i = 2;
        base = 16;
    }
    if (i >= t.size()) return false;
    uint32_t v = 0;
    bool digit = false;
    for (; i < t.size(); ++i) {
        if (t[i] == '_' && digit) continue;
        int d = hex_value(t[i]);
        if (d < 0 || d >= base) return false;
        v = v * (uint32_t)base + (uint32_t)d;
        digit = true;
    }
    *out = v & 0xFFFFFF;
    return digit;
}

// Tokens of an array's text up to its closing ']'; true when it closed.
bool array_items(const std::string &text, std::vector<uint32_t> *out)
{
    std::string tok;
    auto flush = [&]() {
        uint32_t a;
        if (number(tok, &a)) out->push_back(a);
        tok.clear();
    };
    for (char c : text) {
        if (c == ']') {
            flush();
            return true;
        }
        if (c == ',' || blank(c)) flush();
        else tok += c;
    }
    flush();
    return false;
}

std::string trimmed(const std::string &s)
{
    size_t a = 0, b = s.size();
    while (a < b && blank(s[a])) ++a;
    while (b > a && blank(s[b - 1])) --b;
    return s.substr(a, b - a);
}

}  // namespace

void cg_parse_evidence(const std::string &text, std::vector<uint32_t> *out)
{
    bool in_array = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) nl = text.size();
        std::string line = text.substr(pos, nl - pos);
        pos = nl + 1;
        size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        line = trimmed(line);
        if (line.empty()) continue;
        if (in_array) {
            in_array = !array_items(line, out);
            continue;
        }
        if (line[0] == '[') continue;  // a table header
        size_t eq = line.find('=');
        std::string value = line;
        if (eq != std::string::npos) {
            value = trimmed(line.substr(eq + 1));
            if (!value.empty() && value[0] == '[') {
                in_array = !array_items(value.substr(1), out);
                continue;
            }
            std::string key = trimmed(line.substr(0, eq));
            if (key != "address" && key != "addr" && key != "miss") continue;
        }
        // One address leads the line: 0x..., $... or "$...".
        size_t end = value.find_first_of(" \t,");
        std::string tok = value.substr(0, end);
        if (tok.size() > 1 && tok.front() == '"') tok = tok.substr(1);
        if (!tok.empty() && tok.back() == '"') tok.pop_back();
        uint32_t a;
        if ((tok.rfind("0x", 0) == 0 || tok.rfind("0X", 0) == 0 || tok[0] == '$') && number(tok, &a))
            out->push_back(a);
    }
}

bool cg_snapshot_evidence(const std::string &source, const std::string &copy, std::string *note)
{
    note->clear();
    std::vector<uint32_t> addresses;
    std::string old;
    bool had_copy = false;
    char *data = nullptr;
    size_t length = 0;
    // The copy is the build's own file; one it cannot read is written anew.
    if (user_file_read(copy.c_str(), kEvidenceFileMax, &data, &length) == 0) {
        old.assign(data, length);
        free(data);
        had_copy = true;
        cg_parse_evidence(old, &addresses);
    }
    // The data directory may hold anything under these names (a FIFO would
    // hold the build, a link to /dev/zero would fill the memory): only the
    // game's own kind of file is read, as the game itself reads it.
    const int why = user_file_read_unlinked(source.c_str(), kEvidenceFileMax, &data, &length);
    if (why == 0) {
        std::string text(data, length);
        free(data);
        cg_parse_evidence(text, &addresses);
    } else if (why != ENOENT) {
        *note = "skipped " + source + ": " + user_file_reason(why);
    }
    std::sort(addresses.begin(), addresses.end());
    addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
    std::string text = "extra = [\n";
    for (uint32_t a : addresses) {
        char line[24];
        snprintf(line, sizeof line, "  0x%x,\n", (unsigned)a);
        text += line;
    }
    text += "]\n";
    if (had_copy && text == old) return true;
    return tarvex_atomic_file_store(copy.c_str(), text.data(), text.size()) != 0;
}

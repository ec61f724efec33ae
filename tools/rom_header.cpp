#include "rom_header.h"

std::string rom_header_title(const std::vector<uint8_t> &rom) {
    for (size_t base : {size_t{0x150}, size_t{0x120}}) {
        if (rom.size() < base + 48) continue;
        // Header names are space padded: collapse runs of blanks and trim.
        std::string out;
        for (size_t i = 0; i < 48; ++i) {
            uint8_t b = rom[base + i];
            char c = (b >= 0x20 && b < 0x7F) ? (char)b : ' ';
            if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
            out += c;
        }
        while (!out.empty() && out.back() == ' ') out.pop_back();
        if (!out.empty()) return out;
    }
    return "Unknown game";
}

std::string cpp_string_literal(const std::string &text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

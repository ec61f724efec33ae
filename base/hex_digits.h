// Hex digits of texts from outside (SHA-1 names, JSON fields, evidence
// addresses): the value of one, or -1 for anything else.
#pragma once

inline int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The runtime's one failure idiom: one English sentence into a non-null
// error string, and false.
#pragma once

#include <string>
#include <utility>

inline bool mod_fail(std::string *error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

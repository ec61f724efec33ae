#include "bad_value.h"

#include <cstdio>
#include <cstring>

void bad_value_say(const char *name, const char *value, const char *allowed, const char *used) {
    fprintf(stderr, "%s: '%.64s%s' is not allowed (%s); using %s\n", name, value, strlen(value) > 64 ? "..." : "",
            allowed, used);
}

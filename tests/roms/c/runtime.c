/* The memory functions gcc calls for struct copies and large initialisers. */
#include "runtime.h"

void *memcpy(void *dst, const void *src, unsigned long n)
{
    unsigned char *d = dst;
    const unsigned char *s = src;
    /* The 68000 faults on a long access at an odd address, so this loop needs both pointers even. */
    if ((((unsigned long)d | (unsigned long)s) & 1) == 0) {
        for (; n >= 4; n -= 4, d += 4, s += 4) *(unsigned long *)d = *(const unsigned long *)s;
    }
    while (n--) *d++ = *s++;
    return dst;
}

void *memmove(void *dst, const void *src, unsigned long n)
{
    unsigned char *d = dst;
    const unsigned char *s = src;
    /* memcpy runs upwards, so a destination inside the source must be filled from its last byte. */
    if (d <= s || d >= s + n) return memcpy(dst, src, n);
    while (n--) d[n] = s[n];
    return dst;
}

void *memset(void *dst, int c, unsigned long n)
{
    unsigned char *d = dst;
    while (n--) *d++ = (unsigned char)c;
    return dst;
}

/* The few library pieces our freestanding C test programs use. */
#ifndef RUNTIME_H
#define RUNTIME_H

/* The compiler's own header, freestanding: the host's compile of a program
   (program_reference.c) has it from stdio.h too. */
#include <stdarg.h>

typedef unsigned char u8;
typedef unsigned short u16;
typedef __UINT32_TYPE__ u32;
typedef signed char s8;
typedef short s16;
typedef __INT32_TYPE__ s32;

void *memcpy(void *dst, const void *src, unsigned long n);
void *memmove(void *dst, const void *src, unsigned long n);
void *memset(void *dst, int c, unsigned long n);

#endif

/* glibc's string functions for the portable module.
 *
 * The zig toolchain links its compiler runtime into the module whenever the
 * code needs one of its helpers (128-bit division does), and that runtime
 * brings weak definitions of memcpy, memmove, memset, memcmp, bcmp and
 * strlen, written for targets without a libc: simple loops, which a
 * definition inside the module prefers over glibc's tuned versions. These
 * strong definitions override them and call glibc's, named by their symbol
 * versions (the ones a glibc 2.17 build links against). wheel.py compiles
 * this file for the target and links it into the module; the version script
 * keeps the definitions local.
 */
#include <stddef.h>

#if defined(__x86_64__)
#define GLIBC_BASE "GLIBC_2.2.5"
#define GLIBC_MEMCPY "GLIBC_2.14"
#elif defined(__aarch64__)
#define GLIBC_BASE "GLIBC_2.17"
#define GLIBC_MEMCPY "GLIBC_2.17"
#else
#error "no glibc symbol versions known for this machine"
#endif

__asm__(".symver glibc_memcpy, memcpy@" GLIBC_MEMCPY);
__asm__(".symver glibc_memmove, memmove@" GLIBC_BASE);
__asm__(".symver glibc_memset, memset@" GLIBC_BASE);
__asm__(".symver glibc_memcmp, memcmp@" GLIBC_BASE);
__asm__(".symver glibc_bcmp, bcmp@" GLIBC_BASE);
__asm__(".symver glibc_strlen, strlen@" GLIBC_BASE);

void* glibc_memcpy(void*, const void*, size_t);
void* glibc_memmove(void*, const void*, size_t);
void* glibc_memset(void*, int, size_t);
int glibc_memcmp(const void*, const void*, size_t);
int glibc_bcmp(const void*, const void*, size_t);
size_t glibc_strlen(const char*);

void* memcpy(void* to, const void* from, size_t n) { return glibc_memcpy(to, from, n); }
void* memmove(void* to, const void* from, size_t n) { return glibc_memmove(to, from, n); }
void* memset(void* to, int byte, size_t n) { return glibc_memset(to, byte, n); }
int memcmp(const void* a, const void* b, size_t n) { return glibc_memcmp(a, b, n); }
int bcmp(const void* a, const void* b, size_t n) { return glibc_bcmp(a, b, n); }
size_t strlen(const char* text) { return glibc_strlen(text); }

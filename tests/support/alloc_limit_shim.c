/* A preloaded library that refuses every allocation above a size, so that the end-to-end
 * tests can show what a program does when memory runs out, and that what it holds stays below
 * a bound, without limiting the whole address space (which threads' stacks and arenas fill).
 *
 *   ALLOC_LIMIT=N   malloc, calloc and realloc of more than N bytes fail with ENOMEM (so
 *                   operator new throws std::bad_alloc); unset or 0: no limit
 *
 * It replaces glibc's allocation entry points by its own that call glibc's, so it must not be
 * loaded into a program built with a sanitizer (whose allocator is another). */
#define _GNU_SOURCE
#include <errno.h>
#include <stddef.h>
#include <stdlib.h>

extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* old, size_t size);

static size_t limit(void)
{
    static int configured;
    static size_t bound;
    if (!configured) {
        const char* text = getenv("ALLOC_LIMIT");
        bound = text != NULL ? (size_t)strtoull(text, NULL, 10) : 0;
        configured = 1;
    }
    return bound;
}

static int refused(size_t size)
{
    size_t bound = limit();
    if (bound == 0 || size <= bound) return 0;
    errno = ENOMEM;
    return 1;
}

void* malloc(size_t size) { return refused(size) ? NULL : __libc_malloc(size); }

void* calloc(size_t count, size_t size)
{
    if (size != 0 && count > (size_t)-1 / size) return __libc_calloc(count, size);
    return refused(count * size) ? NULL : __libc_calloc(count, size);
}

void* realloc(void* old, size_t size) { return refused(size) ? NULL : __libc_realloc(old, size); }

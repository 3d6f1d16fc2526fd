/* Interposes the C library functions a real-time thread must not call. Linked
   only into the host tool: its definitions come first in the dynamic symbol
   lookup, so every plug-in library the tool loads calls them. Outside a
   watched section they only forward; inside one they also count the call on
   the watching thread. Written in C so that each definition has exactly the C
   library's signature. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/types.h>
#include <unistd.h>

#include "platform/posix/RealtimeHooks.h"

extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* p, size_t size);
extern void __libc_free(void* p);
extern void* __libc_memalign(size_t alignment, size_t size);

static __thread int tWatching;
static __thread struct PlugRealtimeCounts tCounts;

enum { kAllocation, kRelease, kLock, kFile };

static void note(int kind, const char* name) {
    if (!tWatching) return;
    switch (kind) {
        case kAllocation: ++tCounts.allocations; break;
        case kRelease: ++tCounts.releases; break;
        case kLock: ++tCounts.locks; break;
        default: ++tCounts.fileOperations; break;
    }
    if (!tCounts.firstCall) tCounts.firstCall = name;
}

void plugRealtimeEnter(void) {
    struct PlugRealtimeCounts zero = {0, 0, 0, 0, 0};
    tCounts = zero;
    tWatching = 1;
}

struct PlugRealtimeCounts plugRealtimeLeave(void) {
    tWatching = 0;
    return tCounts;
}

/* The next definition of a function after this program's own, looked up once. */
#define REAL(type, name, args)                                               \
    static type(*real_##name) args;                                         \
    static type(*resolve_##name(void)) args {                                \
        if (!real_##name) *(void**)(&real_##name) = dlsym(RTLD_NEXT, #name); \
        return real_##name;                                                  \
    }

/* Heap. */
void* malloc(size_t size) {
    note(kAllocation, "malloc");
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
    note(kAllocation, "calloc");
    return __libc_calloc(count, size);
}

void* realloc(void* p, size_t size) {
    note(kAllocation, "realloc");
    return __libc_realloc(p, size);
}

void free(void* p) {
    if (p) note(kRelease, "free");
    __libc_free(p);
}

void* memalign(size_t alignment, size_t size) {
    note(kAllocation, "memalign");
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
    note(kAllocation, "aligned_alloc");
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) {
    note(kAllocation, "posix_memalign");
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* p = __libc_memalign(alignment, size);
    if (!p && size) return ENOMEM;
    *out = p;
    return 0;
}

/* Locks that may wait. */
REAL(int, pthread_mutex_lock, (pthread_mutex_t*))
int pthread_mutex_lock(pthread_mutex_t* m) {
    note(kLock, "pthread_mutex_lock");
    return resolve_pthread_mutex_lock()(m);
}

REAL(int, pthread_rwlock_rdlock, (pthread_rwlock_t*))
int pthread_rwlock_rdlock(pthread_rwlock_t* l) {
    note(kLock, "pthread_rwlock_rdlock");
    return resolve_pthread_rwlock_rdlock()(l);
}

REAL(int, pthread_rwlock_wrlock, (pthread_rwlock_t*))
int pthread_rwlock_wrlock(pthread_rwlock_t* l) {
    note(kLock, "pthread_rwlock_wrlock");
    return resolve_pthread_rwlock_wrlock()(l);
}

REAL(int, pthread_cond_wait, (pthread_cond_t*, pthread_mutex_t*))
int pthread_cond_wait(pthread_cond_t* c, pthread_mutex_t* m) {
    note(kLock, "pthread_cond_wait");
    return resolve_pthread_cond_wait()(c, m);
}

REAL(int, sem_wait, (sem_t*))
int sem_wait(sem_t* s) {
    note(kLock, "sem_wait");
    return resolve_sem_wait()(s);
}

REAL(int, usleep, (useconds_t))
int usleep(useconds_t us) {
    note(kLock, "usleep");
    return resolve_usleep()(us);
}

/* Files and the console. */
REAL(int, open, (const char*, int, ...))
int open(const char* path, int flags, ...) {
    note(kFile, "open");
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = (mode_t)va_arg(ap, int);
    va_end(ap);
    return resolve_open()(path, flags, mode);
}

REAL(int, openat, (int, const char*, int, ...))
int openat(int dir, const char* path, int flags, ...) {
    note(kFile, "openat");
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = (mode_t)va_arg(ap, int);
    va_end(ap);
    return resolve_openat()(dir, path, flags, mode);
}

REAL(FILE*, fopen, (const char*, const char*))
FILE* fopen(const char* path, const char* mode) {
    note(kFile, "fopen");
    return resolve_fopen()(path, mode);
}

REAL(ssize_t, read, (int, void*, size_t))
ssize_t read(int fd, void* data, size_t size) {
    note(kFile, "read");
    return resolve_read()(fd, data, size);
}

REAL(ssize_t, write, (int, const void*, size_t))
ssize_t write(int fd, const void* data, size_t size) {
    note(kFile, "write");
    return resolve_write()(fd, data, size);
}

REAL(size_t, fread, (void*, size_t, size_t, FILE*))
size_t fread(void* data, size_t size, size_t count, FILE* f) {
    note(kFile, "fread");
    return resolve_fread()(data, size, count, f);
}

REAL(size_t, fwrite, (const void*, size_t, size_t, FILE*))
size_t fwrite(const void* data, size_t size, size_t count, FILE* f) {
    note(kFile, "fwrite");
    return resolve_fwrite()(data, size, count, f);
}

REAL(int, fputs, (const char*, FILE*))
int fputs(const char* s, FILE* f) {
    note(kFile, "fputs");
    return resolve_fputs()(s, f);
}

REAL(int, puts, (const char*))
int puts(const char* s) {
    note(kFile, "puts");
    return resolve_puts()(s);
}

REAL(int, fputc, (int, FILE*))
int fputc(int c, FILE* f) {
    note(kFile, "fputc");
    return resolve_fputc()(c, f);
}

REAL(int, putchar, (int))
int putchar(int c) {
    note(kFile, "putchar");
    return resolve_putchar()(c);
}

REAL(int, fflush, (FILE*))
int fflush(FILE* f) {
    note(kFile, "fflush");
    return resolve_fflush()(f);
}

REAL(int, vfprintf, (FILE*, const char*, va_list))
int vfprintf(FILE* f, const char* format, va_list ap) {
    note(kFile, "vfprintf");
    return resolve_vfprintf()(f, format, ap);
}

int fprintf(FILE* f, const char* format, ...) {
    note(kFile, "fprintf");
    va_list ap;
    va_start(ap, format);
    const int n = resolve_vfprintf()(f, format, ap);
    va_end(ap);
    return n;
}

int printf(const char* format, ...) {
    note(kFile, "printf");
    va_list ap;
    va_start(ap, format);
    const int n = resolve_vfprintf()(stdout, format, ap);
    va_end(ap);
    return n;
}

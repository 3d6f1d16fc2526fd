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
#include <dirent.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/epoll.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include "platform/posix/RealtimeHooks.h"

/* The C library's internal allocator entry points, called directly so that the heap hooks never go
   through the dlsym lookup that REAL uses. */
extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* p, size_t size);
extern void __libc_free(void* p);
extern void* __libc_memalign(size_t alignment, size_t size);

/* Thread-local, so counts and the watching switch of one thread never mix with another's. */
static __thread int tWatching;
static __thread struct PlugRealtimeCounts tCounts;

/* Kinds of counted call; any value other than the first four counts as a file operation. */
enum { kAllocation, kRelease, kLock, kWait, kFile };

/* Does nothing outside a watched section. Inside one it adds one to the kind's counter and keeps
   the name of the first counted call; the names are string literals, so the pointer stays valid
   after leave. The counters are uint32_t and wrap past 4294967295. */
static void note(int kind, const char* name) {
    if (!tWatching) return;
    switch (kind) {
        case kAllocation: ++tCounts.allocations; break;
        case kRelease: ++tCounts.releases; break;
        case kLock: ++tCounts.locks; break;
        case kWait: ++tCounts.waits; break;
        default: ++tCounts.fileOperations; break;
    }
    if (!tCounts.firstCall) tCounts.firstCall = name;
}

/* Clears all five counts and the first-call name and then starts watching; calling it again while
   watching starts the counts over. */
void plugRealtimeEnter(void) {
    struct PlugRealtimeCounts zero = {0, 0, 0, 0, 0, 0};
    tCounts = zero;
    tWatching = 1;
}

/* Stops watching before it returns, so the caller's handling of the result is not counted; the
   counts stay as they are until the next enter. */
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
    /* Counted before allocating, for every size, zero included. */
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
    /* free(NULL) does nothing, so it is not counted as a release. */
    if (p) note(kRelease, "free");
    __libc_free(p);
}

void* memalign(size_t alignment, size_t size) {
    note(kAllocation, "memalign");
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
    /* Goes to the same internal memalign as memalign itself. */
    note(kAllocation, "aligned_alloc");
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) {
    /* Counted even when the alignment is then rejected. */
    note(kAllocation, "posix_memalign");
    /* The alignment must be a power of two and at least a pointer's size: with 8-byte pointers, 4
       fails the first test and 24 fails the second, since 24 & 23 is 16. */
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* p = __libc_memalign(alignment, size);
    /* A null result for size zero is passed on as success; on an error *out is left unchanged. */
    if (!p && size) return ENOMEM;
    *out = p;
    return 0;
}

/* Locks that may wait. */
REAL(int, pthread_mutex_lock, (pthread_mutex_t*))
int pthread_mutex_lock(pthread_mutex_t* m) {
    /* Counted before the call, whether or not the mutex is free, so even an uncontended lock shows
       up. */
    note(kLock, "pthread_mutex_lock");
    /* The first call looks up the next pthread_mutex_lock and caches it in
       real_pthread_mutex_lock; later calls reuse the pointer. */
    return resolve_pthread_mutex_lock()(m);
}

/* Read and write locks on a read-write lock count as locks, like mutexes. */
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
    /* An untimed condition wait counts as a lock, while the timed and clock waits below count as
       waits. */
    note(kLock, "pthread_cond_wait");
    return resolve_pthread_cond_wait()(c, m);
}

REAL(int, sem_wait, (sem_t*))
int sem_wait(sem_t* s) {
    /* An untimed semaphore wait counts as a lock. */
    note(kLock, "sem_wait");
    return resolve_sem_wait()(s);
}

REAL(int, pthread_mutex_timedlock, (pthread_mutex_t*, const struct timespec*))
int pthread_mutex_timedlock(pthread_mutex_t* m, const struct timespec* t) {
    /* Timed and clock lock attempts still count as locks, even when they give up after the
       timeout. */
    note(kLock, "pthread_mutex_timedlock");
    return resolve_pthread_mutex_timedlock()(m, t);
}

REAL(int, pthread_mutex_clocklock, (pthread_mutex_t*, clockid_t, const struct timespec*))
int pthread_mutex_clocklock(pthread_mutex_t* m, clockid_t clock, const struct timespec* t) {
    note(kLock, "pthread_mutex_clocklock");
    return resolve_pthread_mutex_clocklock()(m, clock, t);
}

REAL(int, pthread_rwlock_timedrdlock, (pthread_rwlock_t*, const struct timespec*))
int pthread_rwlock_timedrdlock(pthread_rwlock_t* l, const struct timespec* t) {
    note(kLock, "pthread_rwlock_timedrdlock");
    return resolve_pthread_rwlock_timedrdlock()(l, t);
}

REAL(int, pthread_rwlock_timedwrlock, (pthread_rwlock_t*, const struct timespec*))
int pthread_rwlock_timedwrlock(pthread_rwlock_t* l, const struct timespec* t) {
    note(kLock, "pthread_rwlock_timedwrlock");
    return resolve_pthread_rwlock_timedwrlock()(l, t);
}

REAL(int, pthread_spin_lock, (pthread_spinlock_t*))
int pthread_spin_lock(pthread_spinlock_t* l) {
    /* A spin lock spins rather than sleeps, but it is still counted as a lock. */
    note(kLock, "pthread_spin_lock");
    return resolve_pthread_spin_lock()(l);
}

/* Waits, sleeps and yields: the thread gives up the processor for a time it
   does not control. */
REAL(int, pthread_cond_timedwait, (pthread_cond_t*, pthread_mutex_t*, const struct timespec*))
int pthread_cond_timedwait(pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t) {
    /* Waits with a time limit count as waits, not locks. */
    note(kWait, "pthread_cond_timedwait");
    return resolve_pthread_cond_timedwait()(c, m, t);
}

REAL(int, pthread_cond_clockwait, (pthread_cond_t*, pthread_mutex_t*, clockid_t, const struct timespec*))
int pthread_cond_clockwait(pthread_cond_t* c, pthread_mutex_t* m, clockid_t clock, const struct timespec* t) {
    note(kWait, "pthread_cond_clockwait");
    return resolve_pthread_cond_clockwait()(c, m, clock, t);
}

REAL(int, sem_timedwait, (sem_t*, const struct timespec*))
int sem_timedwait(sem_t* s, const struct timespec* t) {
    note(kWait, "sem_timedwait");
    return resolve_sem_timedwait()(s, t);
}

REAL(int, sem_clockwait, (sem_t*, clockid_t, const struct timespec*))
int sem_clockwait(sem_t* s, clockid_t clock, const struct timespec* t) {
    note(kWait, "sem_clockwait");
    return resolve_sem_clockwait()(s, clock, t);
}

REAL(int, pthread_join, (pthread_t, void**))
int pthread_join(pthread_t thread, void** result) {
    /* Joining waits for another thread to end, so it counts as a wait. */
    note(kWait, "pthread_join");
    return resolve_pthread_join()(thread, result);
}

REAL(int, pthread_barrier_wait, (pthread_barrier_t*))
int pthread_barrier_wait(pthread_barrier_t* b) {
    note(kWait, "pthread_barrier_wait");
    return resolve_pthread_barrier_wait()(b);
}

REAL(int, usleep, (useconds_t))
int usleep(useconds_t us) {
    /* Every sleep counts, including one with a zero duration. */
    note(kWait, "usleep");
    return resolve_usleep()(us);
}

REAL(unsigned int, sleep, (unsigned int))
unsigned int sleep(unsigned int seconds) {
    note(kWait, "sleep");
    return resolve_sleep()(seconds);
}

REAL(int, nanosleep, (const struct timespec*, struct timespec*))
int nanosleep(const struct timespec* t, struct timespec* left) {
    note(kWait, "nanosleep");
    return resolve_nanosleep()(t, left);
}

REAL(int, clock_nanosleep, (clockid_t, int, const struct timespec*, struct timespec*))
int clock_nanosleep(clockid_t clock, int flags, const struct timespec* t, struct timespec* left) {
    /* Counted the same for relative and absolute sleeps, whatever the clock. */
    note(kWait, "clock_nanosleep");
    return resolve_clock_nanosleep()(clock, flags, t, left);
}

REAL(int, sched_yield, (void))
int sched_yield(void) {
    /* Counted as a wait even when no other thread is ready and the call returns at once. */
    note(kWait, "sched_yield");
    return resolve_sched_yield()();
}

REAL(int, poll, (struct pollfd*, nfds_t, int))
int poll(struct pollfd* fds, nfds_t count, int timeout) {
    /* Counted whatever the timeout, so a zero-timeout check of the descriptors counts too. */
    note(kWait, "poll");
    return resolve_poll()(fds, count, timeout);
}

REAL(int, select, (int, fd_set*, fd_set*, fd_set*, struct timeval*))
int select(int n, fd_set* r, fd_set* w, fd_set* e, struct timeval* t) {
    note(kWait, "select");
    /* select and epoll_wait count as waits like poll. */
    return resolve_select()(n, r, w, e, t);
}

REAL(int, epoll_wait, (int, struct epoll_event*, int, int))
int epoll_wait(int fd, struct epoll_event* events, int count, int timeout) {
    note(kWait, "epoll_wait");
    return resolve_epoll_wait()(fd, events, count, timeout);
}

/* Raw system calls: futex waits (what atomic waits and many locks come down
   to) and anything else a library chose to make without a wrapper. Six
   words are passed on, the most any system call takes. */
REAL(long, syscall, (long, ...))
long syscall(long number, ...) {
    /* Only SYS_futex counts as a wait, under the name "futex"; every other system call number
       counts as a file operation named "syscall". */
    note(number == SYS_futex ? kWait : kFile, number == SYS_futex ? "futex" : "syscall");
    va_list ap;
    va_start(ap, number);
    long a[6];
    for (int i = 0; i < 6; ++i) a[i] = va_arg(ap, long);
    va_end(ap);
    /* The six words read above go to the real syscall in order after the number. */
    return resolve_syscall()(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

/* Files and the console. */
REAL(int, open, (const char*, int, ...))
int open(const char* path, int flags, ...) {
    /* The mode goes through the variable arguments promoted to int, so it is read as int and
       passed on with every open. */
    note(kFile, "open");
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = (mode_t)va_arg(ap, int);
    va_end(ap);
    return resolve_open()(path, flags, mode);
}

REAL(int, openat, (int, const char*, int, ...))
int openat(int dir, const char* path, int flags, ...) {
    /* openat forwards its mode the same way as open. */
    note(kFile, "openat");
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = (mode_t)va_arg(ap, int);
    va_end(ap);
    return resolve_openat()(dir, path, flags, mode);
}

REAL(FILE*, fopen, (const char*, const char*))
FILE* fopen(const char* path, const char* mode) {
    /* Each stream and descriptor call below is counted once on entry, whether it succeeds or
       fails. */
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
    /* Writes to the console count the same as writes to files. */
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
    /* fflush(NULL) counts once, however many streams it flushes. */
    return resolve_fflush()(f);
}

REAL(int, vfprintf, (FILE*, const char*, va_list))
int vfprintf(FILE* f, const char* format, va_list ap) {
    note(kFile, "vfprintf");
    /* A vfprintf called directly is counted under its own name. */
    return resolve_vfprintf()(f, format, ap);
}

/* Forwards to the real vfprintf, not to the hook above, so one fprintf counts once, under
   "fprintf". */
int fprintf(FILE* f, const char* format, ...) {
    note(kFile, "fprintf");
    va_list ap;
    va_start(ap, format);
    const int n = resolve_vfprintf()(f, format, ap);
    va_end(ap);
    return n;
}

/* Writes to stdout through the real vfprintf, so printf also counts once. */
int printf(const char* format, ...) {
    note(kFile, "printf");
    va_list ap;
    va_start(ap, format);
    const int n = resolve_vfprintf()(stdout, format, ap);
    va_end(ap);
    return n;
}

/* File status, positioning, closing and folders. */
REAL(int, stat, (const char*, struct stat*))
int stat(const char* path, struct stat* out) {
    note(kFile, "stat");
    /* stat, lstat, fstat and fstatat are each counted as file operations, apart from their 64-bit
       forms below. */
    return resolve_stat()(path, out);
}

REAL(int, lstat, (const char*, struct stat*))
int lstat(const char* path, struct stat* out) {
    note(kFile, "lstat");
    return resolve_lstat()(path, out);
}

REAL(int, fstat, (int, struct stat*))
int fstat(int fd, struct stat* out) {
    note(kFile, "fstat");
    return resolve_fstat()(fd, out);
}

REAL(int, fstatat, (int, const char*, struct stat*, int))
int fstatat(int dir, const char* path, struct stat* out, int flags) {
    note(kFile, "fstatat");
    return resolve_fstatat()(dir, path, out, flags);
}

REAL(int, stat64, (const char*, struct stat64*))
int stat64(const char* path, struct stat64* out) {
    /* The 64-bit stat forms are hooked separately and counted under their own names. */
    note(kFile, "stat64");
    return resolve_stat64()(path, out);
}

REAL(int, lstat64, (const char*, struct stat64*))
int lstat64(const char* path, struct stat64* out) {
    note(kFile, "lstat64");
    return resolve_lstat64()(path, out);
}

REAL(int, fstat64, (int, struct stat64*))
int fstat64(int fd, struct stat64* out) {
    note(kFile, "fstat64");
    return resolve_fstat64()(fd, out);
}

REAL(int, fstatat64, (int, const char*, struct stat64*, int))
int fstatat64(int dir, const char* path, struct stat64* out, int flags) {
    note(kFile, "fstatat64");
    return resolve_fstatat64()(dir, path, out, flags);
}

REAL(int, statx, (int, const char*, int, unsigned int, struct statx*))
int statx(int dir, const char* path, int flags, unsigned int mask, struct statx* out) {
    note(kFile, "statx");
    /* statx counts as a file operation like the stat family. */
    return resolve_statx()(dir, path, flags, mask, out);
}

REAL(int, access, (const char*, int))
int access(const char* path, int mode) {
    note(kFile, "access");
    /* A permission check counts as a file operation even though no file is opened. */
    return resolve_access()(path, mode);
}

REAL(off_t, lseek, (int, off_t, int))
off_t lseek(int fd, off_t offset, int whence) {
    note(kFile, "lseek");
    /* Repositioning a descriptor is counted, whether or not the file moves. */
    return resolve_lseek()(fd, offset, whence);
}

REAL(off64_t, lseek64, (int, off64_t, int))
off64_t lseek64(int fd, off64_t offset, int whence) {
    note(kFile, "lseek64");
    return resolve_lseek64()(fd, offset, whence);
}

REAL(int, close, (int))
int close(int fd) {
    note(kFile, "close");
    /* Closing a descriptor counts as a file operation. */
    return resolve_close()(fd);
}

REAL(ssize_t, pread, (int, void*, size_t, off_t))
ssize_t pread(int fd, void* data, size_t size, off_t offset) {
    note(kFile, "pread");
    /* Positioned reads and writes count like read and write. */
    return resolve_pread()(fd, data, size, offset);
}

REAL(ssize_t, pwrite, (int, const void*, size_t, off_t))
ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
    note(kFile, "pwrite");
    return resolve_pwrite()(fd, data, size, offset);
}

REAL(int, fsync, (int))
int fsync(int fd) {
    note(kFile, "fsync");
    /* fsync is counted, as it is in OutputFile's commit path. */
    return resolve_fsync()(fd);
}

REAL(FILE*, fopen64, (const char*, const char*))
FILE* fopen64(const char* path, const char* mode) {
    note(kFile, "fopen64");
    return resolve_fopen64()(path, mode);
}

REAL(FILE*, fdopen, (int, const char*))
FILE* fdopen(int fd, const char* mode) {
    note(kFile, "fdopen");
    /* fdopen is counted even though it only wraps a descriptor that is already open. */
    return resolve_fdopen()(fd, mode);
}

REAL(int, fclose, (FILE*))
int fclose(FILE* f) {
    note(kFile, "fclose");
    /* fclose counts once here; the close it makes inside the C library goes through its own code
       rather than this hook. */
    return resolve_fclose()(f);
}

REAL(int, fseek, (FILE*, long, int))
int fseek(FILE* f, long offset, int whence) {
    note(kFile, "fseek");
    /* Every seek form is counted under its own name, including fseeko64. */
    return resolve_fseek()(f, offset, whence);
}

REAL(int, fseeko, (FILE*, off_t, int))
int fseeko(FILE* f, off_t offset, int whence) {
    note(kFile, "fseeko");
    return resolve_fseeko()(f, offset, whence);
}

REAL(int, fseeko64, (FILE*, off64_t, int))
int fseeko64(FILE* f, off64_t offset, int whence) {
    note(kFile, "fseeko64");
    return resolve_fseeko64()(f, offset, whence);
}

REAL(long, ftell, (FILE*))
long ftell(FILE* f) {
    note(kFile, "ftell");
    /* Asking for the position counts, even with no movement. */
    return resolve_ftell()(f);
}

REAL(off_t, ftello, (FILE*))
off_t ftello(FILE* f) {
    note(kFile, "ftello");
    return resolve_ftello()(f);
}

REAL(void, rewind, (FILE*))
void rewind(FILE* f) {
    note(kFile, "rewind");
    /* rewind returns nothing; it is counted and forwarded like the other calls. */
    resolve_rewind()(f);
}

REAL(int, fgetc, (FILE*))
int fgetc(FILE* f) {
    note(kFile, "fgetc");
    /* Reading one character counts the same as a larger fread. */
    return resolve_fgetc()(f);
}

REAL(char*, fgets, (char*, int, FILE*))
char* fgets(char* s, int size, FILE* f) {
    note(kFile, "fgets");
    return resolve_fgets()(s, size, f);
}

REAL(int, unlink, (const char*))
int unlink(const char* path) {
    note(kFile, "unlink");
    /* unlink, rename and mkdir each change a folder and count as file operations. */
    return resolve_unlink()(path);
}

REAL(int, rename, (const char*, const char*))
int rename(const char* from, const char* to) {
    note(kFile, "rename");
    return resolve_rename()(from, to);
}

REAL(int, mkdir, (const char*, mode_t))
int mkdir(const char* path, mode_t mode) {
    note(kFile, "mkdir");
    return resolve_mkdir()(path, mode);
}

REAL(DIR*, opendir, (const char*))
DIR* opendir(const char* path) {
    note(kFile, "opendir");
    /* Opening a folder counts as a file operation. */
    return resolve_opendir()(path);
}

REAL(struct dirent*, readdir, (DIR*))
struct dirent* readdir(DIR* d) {
    note(kFile, "readdir");
    /* Every call counts, so reading a folder with n entries counts n + 1 readdir calls: one per
       entry plus the last call, which returns null. */
    return resolve_readdir()(d);
}

REAL(int, closedir, (DIR*))
int closedir(DIR* d) {
    note(kFile, "closedir");
    /* Closing the folder counts once more, after the readdir calls. */
    return resolve_closedir()(d);
}

// The operating-system layer, once for Windows and once for POSIX systems:
// every call of the engine beyond standard C and C++ is made here, so the
// rest of the code is the same on both. The random generator and the
// calendar time are common to both.
#include "platform/platform.h"

#include <cerrno>
#include <climits>
#include <cstddef>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#ifdef _WIN32
#include <windows.h>
#include <io.h>
#include <sys/stat.h>
#include <tlhelp32.h>
#else
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

uint32_t tick_offset = 0;
long write_test_failure = -1;
bool write_test_kill = false;

static uint32_t random_state = 1;

char *text_next_token(char **cursor) {
    char *p = *cursor;
    while (*p == ' ' || *p == '\n') p++;
    if (!*p) {
        *cursor = p;
        return nullptr;
    }
    char *start = p;
    while (*p && *p != ' ' && *p != '\n') p++;
    if (*p) *p++ = 0;
    *cursor = p;
    return start;
}

void platform_srand(uint32_t seed) { random_state = seed; }

int random_next(uint32_t &state) {
    state = state * 214013u + 2531011u;
    return int((state >> 16) & 0x7fff);
}

uint64_t random_next64(uint32_t &state) {
    uint64_t r1 = uint64_t(random_next(state));
    uint64_t r2 = uint64_t(random_next(state));
    uint64_t r3 = uint64_t(random_next(state));
    uint64_t r4 = uint64_t(random_next(state));
    uint64_t r5 = uint64_t(random_next(state));
    return (r1 << 60) ^ (r2 << 45) ^ (r3 << 30) ^ (r4 << 15) ^ r5;
}

int platform_rand() { return random_next(random_state); }

uint64_t platform_rand64() { return random_next64(random_state); }

uint32_t calendar_seconds() { return uint32_t(time(nullptr)); }

static bool parent_watched = false;
static bool parent_lost = false;
static int64_t parent_checked_at = -PARENT_CHECK_INTERVAL;
static bool parent_has_ended();

bool parent_gone(int64_t now) {
    if (!parent_watched || parent_lost) return parent_lost;
    // A reading below the last one: the tick counter wrapped, ask again.
    if (now >= parent_checked_at && now - parent_checked_at < PARENT_CHECK_INTERVAL) return false;
    parent_checked_at = now;
    parent_lost = parent_has_ended();
    return parent_lost;
}

#ifdef _WIN32

bool is_second_instance(const char *learn_path) {
    char lock_path[1100];
    if (snprintf(lock_path, sizeof lock_path, "%s.lock", learn_path) >= int(sizeof lock_path)) return false;
    // Opened without sharing: while this process lives, every other open
    // fails with a sharing violation. The handle is never closed; the system
    // closes it when the process ends, and the file goes with it.
    HANDLE lock = CreateFileA(lock_path, GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (lock != INVALID_HANDLE_VALUE) return false;
    return GetLastError() == ERROR_SHARING_VIOLATION;
}

uint32_t tick_count_ms() { return uint32_t(GetTickCount()) + tick_offset; }

void install_signal_handlers() {
    // The console interrupt that interfaces send before each move; without
    // this the runtime's default handler ends the process.
    SetConsoleCtrlHandler(nullptr, TRUE);
    signal(SIGINT, SIG_IGN);
}
bool quit_requested() { return false; }
bool wait_for_quit_request() { return false; }

static HANDLE parent_process = nullptr;

void parent_watch_start() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return;
    DWORD self = GetCurrentProcessId();
    PROCESSENTRY32 entry;
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
        if (entry.th32ProcessID != self) continue;
        // No handle (the parent has already gone or may not be opened): no watch.
        parent_process = OpenProcess(SYNCHRONIZE, FALSE, entry.th32ParentProcessID);
        break;
    }
    CloseHandle(snapshot);
    parent_watched = parent_process != nullptr;
}

static bool parent_has_ended() { return WaitForSingleObject(parent_process, 0) == WAIT_OBJECT_0; }

bool host_stop_requested() { return false; }

bool read_input_line(char *buffer, int size) { return fgets(buffer, size, stdin) != nullptr; }

FILE *open_regular_file(const char *path, long *size, bool *present) {
    *size = 0;
    errno = 0;
    FILE *file = fopen(path, "rb");
    *present = file || errno != ENOENT;
    if (!file) return nullptr;
    struct _stat64 info;
    if (_fstat64(_fileno(file), &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG || info.st_size < 0 ||
        info.st_size > LONG_MAX) {
        fclose(file);
        return nullptr;
    }
    *size = long(info.st_size);
    return file;
}

bool replace_file_write(const char *path, const void *data, size_t size) {
    char temp_path[1100];
    if (snprintf(temp_path, sizeof temp_path, "%s.tmp", path) >= int(sizeof temp_path)) return false;
    FILE *file = fopen(temp_path, "wb");
    if (!file) return false;
    size_t limit = write_test_failure >= 0 && size_t(write_test_failure) < size ? size_t(write_test_failure) : size;
    // The first failure is the one errno reports to the caller.
    int failure = 0;
    errno = 0;
    if (fwrite(data, 1, limit, file) != limit) failure = errno ? errno : EIO;
    else if (limit < size) failure = EIO;   // the failure a test asked for
    if (failure && write_test_kill) {
        fflush(file);
        TerminateProcess(GetCurrentProcess(), 9);
    }
    if (fflush(file) != 0 && !failure) failure = errno ? errno : EIO;
    if (_commit(_fileno(file)) != 0 && !failure) failure = errno ? errno : EIO;
    if (fclose(file) != 0 && !failure) failure = errno ? errno : EIO;
    if (!failure && !MoveFileExA(temp_path, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        failure = EACCES;
    if (failure) {
        remove(temp_path);
        errno = failure;
        return false;
    }
    return true;
}

int platform_program_path(char *out, int size) {
    DWORD length = GetModuleFileNameA(nullptr, out, DWORD(size));
    if (length == 0) return 0;
    if (length >= DWORD(size)) return -1;   // cut short to fit
    return 1;
}

uint64_t platform_memory_bytes() {
    MEMORYSTATUSEX status;
    status.dwLength = sizeof status;
    return GlobalMemoryStatusEx(&status) ? uint64_t(status.ullTotalPhys) : 0;
}

bool platform_directory_writable(const char *directory) {
    // Permissions come from access lists that no simple call reports: try.
    char probe[1100];
    if (snprintf(probe, sizeof probe, "%spelgrin-%lu.tmp", directory, (unsigned long)GetCurrentProcessId()) >=
        int(sizeof probe))
        return false;
    HANDLE file = CreateFileA(probe, GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

bool platform_same_directory(const char *a, const char *b) {
    char full_a[1100], full_b[1100];
    DWORD length_a = GetFullPathNameA(a[0] ? a : ".", DWORD(sizeof full_a), full_a, nullptr);
    DWORD length_b = GetFullPathNameA(b[0] ? b : ".", DWORD(sizeof full_b), full_b, nullptr);
    if (length_a == 0 || length_a >= sizeof full_a || length_b == 0 || length_b >= sizeof full_b) return false;
    for (char *p = full_a; *p; p++)
        if (*p == '/') *p = '\\';
    for (char *p = full_b; *p; p++)
        if (*p == '/') *p = '\\';
    if (length_a > 0 && full_a[length_a - 1] == '\\') full_a[length_a - 1] = 0;
    if (length_b > 0 && full_b[length_b - 1] == '\\') full_b[length_b - 1] = 0;
    DWORD attributes = GetFileAttributesA(full_a);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           _stricmp(full_a, full_b) == 0;
}

bool platform_user_data_directory(char *out, int size) {
    const char *base = getenv("LOCALAPPDATA");
    if (!base || !base[0]) return false;
    int length = snprintf(out, size_t(size), "%s\\Pelgrin\\", base);
    return length > 0 && length < size;
}

bool platform_create_directories(const char *directory) {
    char path[1100];
    if (snprintf(path, sizeof path, "%s", directory) >= int(sizeof path)) return false;
    // Each separator after the first path component ends a directory to make.
    for (char *p = path; *p; p++) {
        if ((*p != '\\' && *p != '/') || p == path || p[-1] == ':') continue;
        char separator = *p;
        *p = 0;
        CreateDirectoryA(path, nullptr);
        *p = separator;
    }
    DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
    errno = attributes == INVALID_FILE_ATTRIBUTES ? ENOENT : ENOTDIR;
    return false;
}

#else

#ifdef __EMSCRIPTEN__

// In the browser each page runs its own engine in its own worker: there is no
// other instance to defer to, and the learn file is the page's alone.
bool is_second_instance(const char *) { return false; }

uint32_t tick_count_ms() { return uint32_t(uint64_t(emscripten_get_now())) + tick_offset; }

// The page's stop request: a shared Int32Array that the page raises to the
// number of the search it wants ended; the worker numbers its searches in
// pelgrinSearch. Without the shared array (no cross-origin isolation, or
// under node) nothing is ever requested.
EM_JS(int, host_stop_flag_raised, (), {
    var flag = Module["pelgrinStop"];
    return flag && Atomics.load(flag, 0) >= (Module["pelgrinSearch"] | 0) ? 1 : 0;
});

bool host_stop_requested() { return host_stop_flag_raised() != 0; }

void install_signal_handlers() {}
bool quit_requested() { return false; }
bool wait_for_quit_request() { return false; }

// The worker ends with its page: there is no parent process to watch.
void parent_watch_start() {}
static bool parent_has_ended() { return false; }

bool read_input_line(char *buffer, int size) { return fgets(buffer, size, stdin) != nullptr; }

#else

bool host_stop_requested() { return false; }

bool is_second_instance(const char *learn_path) {
    char lock_path[4200];
    if (snprintf(lock_path, sizeof lock_path, "%s.lock", learn_path) >= int(sizeof lock_path)) return false;
    // Another user's lock file may be read-only to this one: a lock needs no
    // more than reading.
    int fd = open(lock_path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) fd = open(lock_path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // The kernel drops the lock when the holder ends, even on kill -9; the
    // descriptor stays open until then.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return false;
    bool taken = errno == EWOULDBLOCK;
    close(fd);
    return taken;
}

uint32_t tick_count_ms() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t ms = uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u;
    return uint32_t(ms) + tick_offset;
}

static volatile sig_atomic_t terminate_seen = 0;

static void on_terminate(int) { terminate_seen = 1; }

void install_signal_handlers() {
    signal(SIGINT, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = on_terminate;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    // SIGTERM stays blocked except while waiting for input, so that it can
    // neither cut a search or a save short nor slip in just before a read.
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigprocmask(SIG_BLOCK, &blocked, nullptr);
}

bool quit_requested() { return terminate_seen != 0; }

bool wait_for_quit_request() {
    sigset_t during_wait;
    sigprocmask(SIG_SETMASK, nullptr, &during_wait);
    sigdelset(&during_wait, SIGTERM);
    // Blocked outside the wait, a SIGTERM that comes between the test and the
    // wait is taken inside it.
    while (!terminate_seen) sigsuspend(&during_wait);
    return true;
}

static pid_t parent_at_start = 0;

void parent_watch_start() {
    parent_at_start = getppid();
    // Started by init (or already orphaned): there is no interface to watch.
    parent_watched = parent_at_start > 1;
}

// An orphan is adopted by init or a subreaper, so its parent id changes.
static bool parent_has_ended() { return getppid() != parent_at_start; }

// Waits until standard input is readable or a quit is requested.
static bool wait_for_input() {
    sigset_t during_wait;
    sigprocmask(SIG_SETMASK, nullptr, &during_wait);
    sigdelset(&during_wait, SIGTERM);
    for (;;) {
        if (terminate_seen) return false;
        pollfd input = {0, POLLIN, 0};
        int ready = ppoll(&input, 1, nullptr, &during_wait);
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return true;   // let read() report the error
    }
}

static char input_buffer[4096];
static int input_length = 0, input_cursor = 0;

bool read_input_line(char *buffer, int size) {
    int n = 0;
    while (n < size - 1) {
        if (input_cursor == input_length) {
            if (!wait_for_input()) return false;
            ssize_t got = read(0, input_buffer, sizeof input_buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            input_length = int(got);
            input_cursor = 0;
        }
        char c = input_buffer[input_cursor++];
        buffer[n++] = c;
        if (c == '\n') break;
    }
    buffer[n] = 0;
    return n > 0;
}

#endif   // __EMSCRIPTEN__

static bool write_all(int fd, const char *data, size_t size) {
    while (size > 0) {
        ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        size -= size_t(written);
    }
    return true;
}

FILE *open_regular_file(const char *path, long *size, bool *present) {
    *size = 0;
    // Not blocking: opening a pipe for reading would wait for a writer.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    *present = fd >= 0 || errno != ENOENT;
    if (fd < 0) return nullptr;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
        uint64_t(info.st_size) > uint64_t(LONG_MAX)) {
        close(fd);
        return nullptr;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    FILE *file = fdopen(fd, "rb");
    if (!file) {
        close(fd);
        return nullptr;
    }
    *size = long(info.st_size);
    return file;
}

bool replace_file_write(const char *path, const void *data, size_t size) {
    char temp_path[4200];
    if (snprintf(temp_path, sizeof temp_path, "%s.tmp", path) >= int(sizeof temp_path)) {
        errno = ENAMETOOLONG;
        return false;
    }
    int fd = open(temp_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    size_t limit = write_test_failure >= 0 && size_t(write_test_failure) < size ? size_t(write_test_failure) : size;
    // The first failure is the one errno reports to the caller.
    int failure = 0;
    errno = 0;
    if (!write_all(fd, static_cast<const char *>(data), limit)) failure = errno ? errno : EIO;
    else if (limit < size) failure = EIO;   // the failure a test asked for
    if (failure && write_test_kill) raise(SIGKILL);
    if (!failure && fsync(fd) != 0) failure = errno;
    if (close(fd) != 0 && !failure) failure = errno;
    if (!failure && rename(temp_path, path) != 0) failure = errno;
    if (failure) {
        unlink(temp_path);
        errno = failure;
        return false;
    }
    // Make the rename itself durable.
    char directory[4200];
    snprintf(directory, sizeof directory, "%s", path);
    char *slash = strrchr(directory, '/');
    if (slash) *(slash == directory ? slash + 1 : slash) = 0;
    else snprintf(directory, sizeof directory, ".");
    int dir_fd = open(directory, O_RDONLY | O_CLOEXEC);
    if (dir_fd >= 0) {
        fsync(dir_fd);
        close(dir_fd);
    }
    return true;
}

int platform_program_path(char *out, int size) {
    ssize_t length = readlink("/proc/self/exe", out, size_t(size));
    if (length < 0 && errno == ENAMETOOLONG) return -1;
    if (length <= 0) return 0;             // no /proc: the caller falls back on argument 0
    if (length >= size) return -1;         // readlink cuts without saying so
    out[length] = 0;
    return 1;
}

#if defined(__linux__) && defined(MADV_HUGEPAGE)
constexpr size_t HUGE_PAGE_BYTES = size_t(2) << 20;

// Anonymous memory is zeroed as it is first touched; the block starts on a
// huge page, and the part before it is given back.
void *platform_table_allocate(size_t bytes) {
    if (bytes < HUGE_PAGE_BYTES) {
        void *small = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return small == MAP_FAILED ? nullptr : small;
    }
    size_t mapped = bytes + HUGE_PAGE_BYTES;
    void *map = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) return nullptr;
    uintptr_t start = (uintptr_t(map) + HUGE_PAGE_BYTES - 1) & ~uintptr_t(HUGE_PAGE_BYTES - 1);
    size_t before = start - uintptr_t(map);
    if (before) munmap(map, before);
    if (mapped - before > bytes) munmap(reinterpret_cast<void *>(start + bytes), mapped - before - bytes);
    madvise(reinterpret_cast<void *>(start), bytes, MADV_HUGEPAGE);
    return reinterpret_cast<void *>(start);
}

void platform_table_free(void *block, size_t bytes) {
    if (block) munmap(block, bytes);
}
#endif

uint64_t platform_memory_bytes() {
#ifdef __EMSCRIPTEN__
    return 0;
#else
    long pages = sysconf(_SC_PHYS_PAGES), page_size = sysconf(_SC_PAGESIZE);
    return pages > 0 && page_size > 0 ? uint64_t(pages) * uint64_t(page_size) : 0;
#endif
}

bool platform_directory_writable(const char *directory) {
    return access(directory[0] ? directory : ".", W_OK | X_OK) == 0;
}

bool platform_same_directory(const char *a, const char *b) {
    struct stat info_a, info_b;
    if (stat(a[0] ? a : ".", &info_a) != 0 || stat(b[0] ? b : ".", &info_b) != 0) return false;
    return S_ISDIR(info_a.st_mode) && info_a.st_dev == info_b.st_dev && info_a.st_ino == info_b.st_ino;
}

bool platform_user_data_directory(char *out, int size) {
    const char *data_home = getenv("XDG_DATA_HOME");
    int length;
    if (data_home && data_home[0] == '/') {
        length = snprintf(out, size_t(size), "%s/pelgrin/", data_home);
    } else {
        const char *home = getenv("HOME");
        if (!home || !home[0]) return false;
        length = snprintf(out, size_t(size), "%s/.local/share/pelgrin/", home);
    }
    return length > 0 && length < size;
}

bool platform_create_directories(const char *directory) {
    char path[4200];
    if (snprintf(path, sizeof path, "%s", directory) >= int(sizeof path)) return false;
    for (char *p = path + 1; *p; p++) {
        if (*p != '/') continue;
        *p = 0;
        mkdir(path, 0700);   // an existing one is fine; the final check tells
        *p = '/';
    }
    struct stat info;
    if (stat(path, &info) != 0) return false;
    if (S_ISDIR(info.st_mode)) return true;
    errno = ENOTDIR;
    return false;
}

#endif

#if !(defined(__linux__) && defined(MADV_HUGEPAGE))
// Elsewhere: calloc's block, started on a 64-byte line, the block's own
// address kept just before it.
constexpr size_t TABLE_ALIGNMENT = 64;

void *platform_table_allocate(size_t bytes) {
    char *raw = static_cast<char *>(calloc(1, bytes + TABLE_ALIGNMENT + sizeof(void *)));
    if (!raw) return nullptr;
    uintptr_t start = (uintptr_t(raw) + sizeof(void *) + TABLE_ALIGNMENT - 1) & ~uintptr_t(TABLE_ALIGNMENT - 1);
    reinterpret_cast<void **>(start)[-1] = raw;
    return reinterpret_cast<void *>(start);
}

void platform_table_free(void *block, size_t) {
    if (block) free(static_cast<void **>(block)[-1]);
}
#endif

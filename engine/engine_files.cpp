// Where the engine keeps its two files. Both live beside the executable. An
// installed engine reads the book from the data directory the build installs
// it to when there is none beside the executable, and keeps the learn file in
// the user's data directory when the user may not write beside the
// executable, so that its learning is not lost, and always when it runs from
// the directory the build installs it to, which belongs to the package.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/engine.h"
#include "platform/platform.h"

#ifndef PELGRIN_DATA_DIR
#define PELGRIN_DATA_DIR ""   // not installed: no data directory
#endif
#ifndef PELGRIN_INSTALL_DIRECTORY
#define PELGRIN_INSTALL_DIRECTORY nullptr   // not installed
#endif
#ifndef PELGRIN_PACKAGE_DIRECTORY
#define PELGRIN_PACKAGE_DIRECTORY nullptr
#endif

static const char BOOK_FILE[] = "Velkor.bk";
static const char LEARN_FILE[] = "learnch12.dat";
// Relative to the executable's directory, so that any installation prefix
// works; empty, or ending in a separator.
static const char INSTALLED_DATA_DIRECTORY[] = PELGRIN_DATA_DIR;

EngineFiles engine_files;
// The directory "cmake --install" puts the executables in and the one of the
// package; either may be missing (null).
const char *engine_install_directories[3] = {PELGRIN_INSTALL_DIRECTORY, PELGRIN_PACKAGE_DIRECTORY, nullptr};

static const char NO_USER_DIRECTORY[] =
    "no data directory for this user (HOME and XDG_DATA_HOME are unset, or too long)";

constexpr int PROGRAM_PATH_SIZE = 4096;

// The prefix ends after the last backslash if there is one, else after the
// last forward slash; a path with neither has the empty prefix.
bool directory_prefix(const char *program_path, char *out, int size) {
    const char *cut = strrchr(program_path, '\\');
    if (!cut) cut = strrchr(program_path, '/');
    size_t length = cut ? size_t(cut - program_path) + 1 : 0;
    if (length >= size_t(size)) {
        out[0] = 0;
        return false;
    }
    memcpy(out, program_path, length);
    out[length] = 0;
    return true;
}

bool engine_program_prefix(const char *argument0, char *prefix) {
    char path[PROGRAM_PATH_SIZE];
    int found = platform_program_path(path, PROGRAM_PATH_SIZE);
    if (found < 0) {
        prefix[0] = 0;
        return false;
    }
    return directory_prefix(found ? path : argument0, prefix, PREFIX_SIZE);
}

bool engine_file_name(const char *prefix, const char *name, char *out, int size) {
    out[0] = 0;
    if (!prefix) return false;
    size_t prefix_length = strlen(prefix), name_length = strlen(name);
    if (prefix_length + name_length >= size_t(size)) return false;
    memcpy(out, prefix, prefix_length);
    memcpy(out + prefix_length, name, name_length + 1);
    return true;
}

static bool file_readable(const char *name) {
    FILE *file = fopen(name, "rb");
    if (!file) return false;
    fclose(file);
    return true;
}

static bool is_separator(char c) { return c == '/' || c == '\\'; }

void normalise_path(char *path) {
    char *scan = path;
    for (;;) {
        char *up = nullptr;
        for (char *p = scan; *p && !up; p++)
            if (is_separator(p[0]) && p[1] == '.' && p[2] == '.' && is_separator(p[3])) up = p;
        if (!up) return;
        char *start = up;
        while (start > path && !is_separator(start[-1])) start--;
        size_t name_length = size_t(up - start);
        // Nothing to take out before it (the root, ".", ".."): the step stays.
        if (name_length == 0 || (start[0] == '.' && (name_length == 1 || (name_length == 2 && start[1] == '.')))) {
            scan = up + 3;
            continue;
        }
        memmove(start, up + 4, strlen(up + 4) + 1);
        scan = start > path ? start - 1 : path;
    }
}

static bool runs_from_install_directory(const char *prefix) {
    for (const char *const *directory = engine_install_directories; *directory; directory++)
        if (platform_same_directory(prefix, *directory)) return true;
    return false;
}

void engine_files_locate(const char *prefix, EngineFiles *files) {
    memset(files, 0, sizeof *files);
    if (!prefix) return;
    engine_file_name(prefix, BOOK_FILE, files->book, FILE_NAME_SIZE);
    if (!file_readable(files->book) && INSTALLED_DATA_DIRECTORY[0]) {
        char directory[FILE_NAME_SIZE];
        char installed[FILE_NAME_SIZE];
        if (engine_file_name(prefix, INSTALLED_DATA_DIRECTORY, directory, FILE_NAME_SIZE) &&
            engine_file_name(directory, BOOK_FILE, installed, FILE_NAME_SIZE) && file_readable(installed)) {
            // The executable's directory is the real one (no link in it), so
            // the shorter name is the same file.
            char shorter[FILE_NAME_SIZE];
            memcpy(shorter, installed, sizeof installed);
            normalise_path(shorter);
            memcpy(files->book, file_readable(shorter) ? shorter : installed, sizeof installed);
        }
    }
    if (!runs_from_install_directory(prefix) && platform_directory_writable(prefix)) {
        engine_file_name(prefix, LEARN_FILE, files->learn, FILE_NAME_SIZE);
        return;
    }
    if (!platform_user_data_directory(files->learn_directory, FILE_NAME_SIZE) ||
        !engine_file_name(files->learn_directory, LEARN_FILE, files->learn, FILE_NAME_SIZE)) {
        files->learn_directory[0] = 0;
        files->no_learn_file = NO_USER_DIRECTORY;
    }
}

void engine_files_given(const char *book, const char *learn, EngineFiles *files) {
    memset(files, 0, sizeof *files);
    if (book && strlen(book) < sizeof files->book) memcpy(files->book, book, strlen(book) + 1);
    if (learn && strlen(learn) < sizeof files->learn) memcpy(files->learn, learn, strlen(learn) + 1);
}

bool engine_files_prepare_save(const EngineFiles *files) {
    if (!files->learn[0]) {
        errno = ENOENT;
        return false;
    }
    return !files->learn_directory[0] || platform_create_directories(files->learn_directory);
}

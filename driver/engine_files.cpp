// Where the engine keeps its two files. Both live beside the executable. An
// installed engine reads the book from the data directory the build installs
// it to when there is none beside the executable, and keeps the learn file in
// the user's data directory when the user may not write beside the
// executable, so that its learning is not lost.
#include <cstdio>
#include <cstring>

#include "driver/driver.h"
#include "platform/platform.h"

#ifndef PELGRIN_DATA_DIR
#define PELGRIN_DATA_DIR ""   // not installed: no data directory
#endif

static const char BOOK_FILE[] = "Velkor.bk";
static const char LEARN_FILE[] = "learnch12.dat";
// Relative to the executable's directory, so that any installation prefix
// works; empty, or ending in a separator.
static const char INSTALLED_DATA_DIRECTORY[] = PELGRIN_DATA_DIR;

EngineFiles engine_files;

static bool file_readable(const char *name) {
    FILE *file = fopen(name, "rb");
    if (!file) return false;
    fclose(file);
    return true;
}

void engine_files_locate(const char *prefix, EngineFiles *files) {
    memset(files, 0, sizeof *files);
    if (!prefix) return;
    driver_file_name(prefix, BOOK_FILE, files->book, FILE_NAME_SIZE);
    if (!file_readable(files->book) && INSTALLED_DATA_DIRECTORY[0]) {
        char directory[FILE_NAME_SIZE];
        char installed[FILE_NAME_SIZE];
        if (driver_file_name(prefix, INSTALLED_DATA_DIRECTORY, directory, FILE_NAME_SIZE) &&
            driver_file_name(directory, BOOK_FILE, installed, FILE_NAME_SIZE) && file_readable(installed))
            memcpy(files->book, installed, sizeof installed);
    }
    if (platform_directory_writable(prefix)) {
        driver_file_name(prefix, LEARN_FILE, files->learn, FILE_NAME_SIZE);
        return;
    }
    if (platform_user_data_directory(files->learn_directory, FILE_NAME_SIZE) &&
        !driver_file_name(files->learn_directory, LEARN_FILE, files->learn, FILE_NAME_SIZE))
        files->learn_directory[0] = 0;
}

bool engine_files_prepare_save(const EngineFiles *files) {
    if (!files->learn[0]) return false;
    return !files->learn_directory[0] || platform_create_directories(files->learn_directory);
}

// The table at start-up and exit: loaded from the learn file or built from
// the book text, and saved back without ever destroying the previous file.
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "book/book.h"

// Set by position_table_load when a learn file existed but could not be read:
// the first save moves it aside instead of overwriting it.
static int learn_file_kept_bad;
constexpr int BAD_PATH_SIZE = 4200;

LearnLoad position_table_load(const char *learn_path, const char *book_path) {
    learn_file_kept_bad = 0;
    position_table_clear();
    LearnFileRead read = learn_file_read(learn_path);
    if (read.whole) {
        position_table_dirty = 0;
        return LEARN_LOADED;
    }
    // Memory that ran out says nothing about the file: it stays as it is.
    learn_file_kept_bad = read.existed && !read.no_memory;
    position_table_clear();
    free(read.block);   // the records it held left the table with the clear
    position_table_dirty = 0;
    book_read(book_path);   // marks the table dirty when it adds records
    return read.no_memory ? LEARN_NO_MEMORY : LEARN_FROM_BOOK;
}

bool position_table_save(const char *learn_path) {
    if (learn_file_kept_bad) {
        char bad_path[BAD_PATH_SIZE];
        if (snprintf(bad_path, sizeof bad_path, "%s.bad", learn_path) >= int(sizeof bad_path)) {
            errno = ENAMETOOLONG;
            return false;
        }
        // Never overwrite the unreadable file: without the move aside, no save.
        if (rename(learn_path, bad_path) != 0 && errno != ENOENT) return false;
        learn_file_kept_bad = 0;
    }
    if (!learn_file_write(learn_path)) return false;
    position_table_dirty = 0;
    return true;
}

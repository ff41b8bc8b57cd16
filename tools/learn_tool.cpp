// pelgrin-learn: looks into a learn file and builds a fresh one from a book.
//   pelgrin-learn show FILE        one record a line: side, book, weight, depth, score, position key
//   pelgrin-learn summary FILE     record counts and the weights that moved
//   pelgrin-learn check FILE       exit status 1 and the offset of the first bad record
//   pelgrin-learn build BOOK FILE  the learn file the engine builds from BOOK at start-up
#include <cstdio>
#include <cstring>

#include "book/book.h"
#include "engine/engine.h"
#include "search/search.h"

constexpr int BOOK_WEIGHT = 16;   // the weight of a new book record; learned records start at 0

static int usage() {
    fprintf(stderr,
            "usage: pelgrin-learn show FILE | summary FILE | check FILE | build BOOK FILE\n"
            "show prints one record a line: side (0 white, 1 black), book (1) or learned (0),\n"
            "weight, depth, score and the position key, the text the engine keys a position by:\n"
            "board, side to move, castling rights and the square behind the last pawn move's\n"
            "origin, without move counters (not a FEN).\n");
    return 2;
}

// Loads FILE into the table the way the engine does; reports why it cannot.
// *some_read: whether the table holds what was read (the records before a
// bad one); a file that could not be read at all leaves nothing to print.
static bool learn_tool_load(const char *path, bool *some_read = nullptr) {
    position_table_clear();
    LearnFileRead read = learn_file_read(path);
    if (some_read) *some_read = read.whole || read.bad_offset >= 0;
    if (read.whole) return true;
    if (read.bad_offset >= 0)
        fprintf(stderr, "%s: bad record at byte offset %ld\n", path, read.bad_offset);
    else if (read.no_memory)
        fprintf(stderr, "%s: not enough memory to read it\n", path);
    else
        fprintf(stderr, "%s: cannot be read\n", path);
    return false;
}

// Records in the order of the table, which is the order the next save writes.
static int learn_tool_show(const char *path) {
    bool some_read;
    bool whole = learn_tool_load(path, &some_read);
    if (!some_read) return 1;
    for (int bucket = 0; bucket < POSITION_TABLE_BUCKETS; bucket++)
        for (const PositionRecord *r = position_table[bucket]; r; r = r->next)
            printf("%d %d %d %d %d %s\n", r->side, r->book, r->weight, r->depth, r->score, record_fen(r));
    return whole ? 0 : 1;
}

static int learn_tool_summary(const char *path) {
    bool some_read;
    bool whole = learn_tool_load(path, &some_read);
    if (!some_read) return 1;
    long records = 0, book = 0, learned = 0, moved = 0;
    for (int bucket = 0; bucket < POSITION_TABLE_BUCKETS; bucket++) {
        for (const PositionRecord *r = position_table[bucket]; r; r = r->next) {
            records++;
            if (r->book) book++;
            else learned++;
            if (r->weight != (r->book ? BOOK_WEIGHT : 0)) moved++;
        }
    }
    printf("records %ld\nbook %ld\nlearned %ld\nweights moved %ld\n", records, book, learned, moved);
    return whole ? 0 : 1;
}

static int learn_tool_check(const char *path) {
    if (!learn_tool_load(path)) return 1;
    printf("%s: ok\n", path);
    return 0;
}

// Reads the book from the initial position into an empty table, as the
// engine's start-up does without a learn file, and saves it.
static int learn_tool_build(const char *book_path, const char *learn_path) {
    FILE *book = fopen(book_path, "r");
    if (!book) {
        fprintf(stderr, "%s: cannot be opened\n", book_path);
        return 1;
    }
    fclose(book);
    new_game(game);
    position_table_clear();
    book_read(book_path);   // errors in the text come out on standard output
    long records = 0;
    for (int bucket = 0; bucket < POSITION_TABLE_BUCKETS; bucket++)
        for (const PositionRecord *r = position_table[bucket]; r; r = r->next) records++;
    if (!learn_file_write(learn_path)) {
        fprintf(stderr, "%s: cannot be written\n", learn_path);
        return 1;
    }
    fprintf(stderr, "%s: %ld book positions\n", learn_path, records);
    return 0;
}

int main(int argc, char **argv) {
    if (argc < 3) return usage();
    init_engine();
    const char *command = argv[1];
    if (strcmp(command, "show") == 0 && argc == 3) return learn_tool_show(argv[2]);
    if (strcmp(command, "summary") == 0 && argc == 3) return learn_tool_summary(argv[2]);
    if (strcmp(command, "check") == 0 && argc == 3) return learn_tool_check(argv[2]);
    if (strcmp(command, "build") == 0 && argc == 4) return learn_tool_build(argv[2], argv[3]);
    return usage();
}

// Position table: the opening book and the learning. FEN-keyed records of
// book positions and learned root scores, the learn file, the book text
// reader and the book move choice.
#pragma once

#include <cstdint>
#include <cstdio>

#include "board/board.h"

constexpr int POSITION_TABLE_BUCKETS = 65536;
constexpr int RECORD_HEADER_SIZE = 48;
constexpr int MAX_RECORD_FEN = 255;

// In memory and in the learn file (little-endian): these 40 bytes, then the
// FEN text with its zero byte at offset 40, then 7 spare bytes. The first 48
// bytes form the fixed header that the learn-file reader takes first.
struct PositionRecord {
    int32_t score;
    int32_t weight;
    int32_t side;
    int32_t depth;
    int32_t length;     // FEN length + 48
    int32_t book;
    union {
        PositionRecord *next;
        uint64_t next_bytes;   // keeps the header 48 bytes on 32-bit builds too
    };
    uint64_t key;
};
static_assert(sizeof(PositionRecord) == 40, "learn-file record fields take 40 bytes");

inline char *record_fen(PositionRecord *record) { return reinterpret_cast<char *>(record) + 40; }
inline const char *record_fen(const PositionRecord *record) {
    return reinterpret_cast<const char *>(record) + 40;
}

extern PositionRecord *position_table[POSITION_TABLE_BUCKETS];

// The head of the chain of a key: its low 16 bits.
inline PositionRecord **position_table_bucket(uint64_t key) {
    return &position_table[key & (POSITION_TABLE_BUCKETS - 1)];
}

// position_table.cpp: the table itself
void position_table_clear();
PositionRecord *position_table_find(uint64_t key, int side, const char *fen);
PositionRecord *position_table_find_key(uint64_t key, int side);
PositionRecord *position_record_create(const char *fen);
void position_table_link(PositionRecord *record);
extern int position_table_dirty;   // changed since it was loaded or last saved

// learn_file.cpp: the file format, a plain sequence of records
// What a read found: whether every record was read (an empty file counts),
// whether the file was there (it opened, or failed to open for another reason
// than its absence), the byte offset of the record that stopped the read (-1
// when none did), and the one block that holds the records read (null when
// none was linked). Records linked before a failure stay in the table, so
// whoever clears the table after a failed read frees the block.
struct LearnFileRead {
    int whole;
    int existed;
    long bad_offset;
    void *block;
    bool no_memory;   // not read for want of memory for its block: the file may be whole
};
LearnFileRead learn_file_read(const char *path);
int learn_file_write(const char *path);

// table_load_save.cpp: the table at start-up and exit
// The learn file, or when it cannot be read an empty table and the book
// text. A learn file that exists but cannot be read is kept: the first save
// moves it to "<learn_path>.bad". One that could not be read for want of
// memory is no damaged file: it is left where it is, and the result says so
// (then it must not be saved over).
enum LearnLoad { LEARN_LOADED, LEARN_FROM_BOOK, LEARN_NO_MEMORY };
LearnLoad position_table_load(const char *learn_path, const char *book_path);
// Writes the table as the learn file, replacing the old one only once the new
// one is whole on disk; true on success (and the table is clean again), else
// false with errno telling why.
bool position_table_save(const char *learn_path);

// book_reader.cpp
struct BookLexer {
    int delimiter[256];   // 1 for the bytes that separate tokens
    char *token;          // start of the last token; on the line's zero byte once the line is used up
    char *cursor;         // where the last token ended; none before the first token
};
constexpr int BOOK_LINE_SIZE = 65534;
void book_lexer_init(BookLexer *lexer, char *buffer, const char *delimiters);
char *book_lexer_next(BookLexer *lexer);
int book_read_content_line(char *buffer, int size, FILE *file);
void book_read(const char *path);

// book_choice.cpp
constexpr int MAX_BOOK_CANDIDATES = 512;
int book_collect_candidates(int first, int last, PositionRecord **records, Move *moves, int *count);
Move book_choose_move(int first, int last);

// learning.cpp: the learned scores the searches take and the root search
// stores, and the once-per-game weight adjustment
int learning_probe(int depth, int alpha, int beta, int *result);
void learning_store(int score, int depth);
void learn_from_game();

// The engine's two files (engine_files.cpp): the book and the learn file beside
// the executable, the installed book when there is none beside it, and the
// learn file in the user's data directory when the user may not write beside
// the executable. An empty name is a file the engine does without.
constexpr int PREFIX_SIZE = 1024;
constexpr int FILE_NAME_SIZE = 256;
// An engine that runs from the directory the build installs it to keeps its
// learn file in the user's data directory for every user: it never writes
// into the package's own directory.
struct EngineFiles {
    char book[FILE_NAME_SIZE];
    char learn[FILE_NAME_SIZE];
    char learn_directory[FILE_NAME_SIZE];   // the user's data directory when the learn file lives there
    const char *no_learn_file;   // why there is no learn file to save, when that is a fault; else null
};
extern EngineFiles engine_files;
// The directories the build installs the executables to (with their trailing
// separator; null ends the list). Tests may point them elsewhere.
extern const char *engine_install_directories[3];
// Splits the program path into its directory prefix; false (and an empty
// prefix) when it does not fit.
bool directory_prefix(const char *program_path, char *out, int size);
// The executable's directory prefix (PREFIX_SIZE bytes), from the system's
// record of its path, argument 0 only where the system keeps none; false
// (and an empty prefix) when it does not fit.
bool engine_program_prefix(const char *argument0, char *prefix);
// out = prefix followed by name; false (and out empty) when prefix is null or
// the full name does not fit.
bool engine_file_name(const char *prefix, const char *name, char *out, int size);
// From the executable's directory prefix (null: no files at all).
void engine_files_locate(const char *prefix, EngineFiles *files);
// Files named by the embedding program (the web page's); a name that does not
// fit is no file.
void engine_files_given(const char *book, const char *learn, EngineFiles *files);
// Makes the learn file's directory when it is the user's; false when the learn
// file cannot be saved, with errno telling why.
bool engine_files_prepare_save(const EngineFiles *files);
// Path with its "directory/../" steps taken out (the installed book's
// name as the user reads it).
void normalise_path(char *path);

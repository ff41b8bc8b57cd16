// Position table: the opening book and the learning. FEN-keyed records of
// book positions and learned root scores, the learn file, the book text
// reader and the book move choice.
#pragma once

#include <cstdint>
#include <cstdio>

#include "board/board.h"
#include "movegen/movegen.h"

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
PositionRecord *position_record_create(const Position &pos, const char *fen);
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
    bool whole;
    bool existed;
    long bad_offset;
    void *block;
    bool no_memory;   // not read for want of memory for its block: the file may be whole
};
LearnFileRead learn_file_read(const char *path);
bool learn_file_write(const char *path);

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

// book_choice.cpp: over the entries first .. last of the root list in
// move_stack, the moves of pos that lead to book positions
constexpr int MAX_BOOK_CANDIDATES = 512;
bool book_collect_candidates(Position &pos, const MoveStack &move_stack, int first, int last,
                             PositionRecord **records, Move *moves, int *count);
Move book_choose_move(Position &pos, const MoveStack &move_stack, int first, int last, uint32_t &random_state);

// learning.cpp: the learned scores the searches take and the root search
// stores, and the once-per-game weight adjustment. A search only probes; the
// store and the adjustment come after it, on the game position.
bool learning_probe(const Position &pos, int depth, int alpha, int beta, int *result);
void learning_store(const Position &pos, int score, int depth);
void learn_from_game(Position &pos);


// The opening-book text: lines of coordinate moves from the initial position,
// replayed on the board to add a book record for every position they reach.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "book/book.h"
#include "movegen/movegen.h"

constexpr const char *BOOK_DELIMITERS = " !?#,;\n";

void book_lexer_init(BookLexer *lexer, char *buffer, const char *delimiters) {
    for (int i = 0; i < 256; i++) lexer->delimiter[i] = 0;
    for (const char *d = delimiters; *d; d++) lexer->delimiter[static_cast<unsigned char>(*d)] = 1;
    lexer->token = buffer;
    lexer->cursor = nullptr;   // no token yet: the first scan starts at the buffer
}

static bool book_lexer_is_delimiter(const BookLexer *lexer, char c) {
    return lexer->delimiter[static_cast<unsigned char>(c)] != 0;
}

char *book_lexer_next(BookLexer *lexer) {
    if (*lexer->token == 0) return nullptr;   // the line is used up
    char *p = lexer->cursor ? lexer->cursor + 1 : lexer->token;
    while (*p && book_lexer_is_delimiter(lexer, *p)) p++;
    char *token = p;
    while (*p && !book_lexer_is_delimiter(lexer, *p)) p++;
    lexer->token = token;
    lexer->cursor = p;
    if (*p == 0) {
        // The token ends the line: the next call must not scan past its end.
        lexer->token = p;
    } else {
        *p = 0;
    }
    return *token ? token : nullptr;
}

// The book is read as text: a carriage return before the line feed belongs
// to the line end, as on a system whose text mode removes it.
static void book_drop_carriage_return(char *line) {
    size_t length = strlen(line);
    if (length >= 2 && line[length - 2] == '\r' && line[length - 1] == '\n') {
        line[length - 2] = '\n';
        line[length - 1] = 0;
    }
}

int book_read_content_line(char *buffer, int size, FILE *file) {
    for (;;) {
        if (!fgets(buffer, size, file)) return 0;
        book_drop_carriage_return(buffer);
        const char *p = buffer;
        while (*p == ' ') p++;
        if (*p != 0 && *p != '\n' && *p != '#') return 1;
    }
}

// The reader's index of the first record of each key and side in its chain.
// The table's 65536 chains grow with the book, so walking them would make
// reading a large book quadratic; the index grows instead (doubling when
// three quarters full), so each move costs about one probe. It lives only
// while the book is read; without memory for it the chains are walked.
struct BookIndexSlot {
    uint64_t key;
    PositionRecord *record;   // none: a free slot
};
constexpr size_t BOOK_INDEX_INITIAL_SLOTS = size_t(1) << 12;

static BookIndexSlot *book_index;
static size_t book_index_mask;
static size_t book_index_used;

static BookIndexSlot *book_index_slot(uint64_t key, int side) {
    size_t i = size_t(key) & book_index_mask;
    while (book_index[i].record && (book_index[i].key != key || book_index[i].record->side != side))
        i = (i + 1) & book_index_mask;
    return &book_index[i];
}

static bool book_index_resize(size_t slots) {
    BookIndexSlot *old = book_index;
    size_t old_slots = old ? book_index_mask + 1 : 0;
    book_index = static_cast<BookIndexSlot *>(calloc(slots, sizeof(BookIndexSlot)));
    if (!book_index) {
        free(old);
        return false;
    }
    book_index_mask = slots - 1;
    for (size_t i = 0; i < old_slots; i++)
        if (old[i].record) *book_index_slot(old[i].key, old[i].record->side) = old[i];
    free(old);
    return true;
}

// Makes record the first of its key and side; false when the index had to
// be given up for want of memory.
static bool book_index_set(PositionRecord *record) {
    BookIndexSlot *slot = book_index_slot(record->key, record->side);
    if (!slot->record) {
        if (4 * (book_index_used + 1) > 3 * (book_index_mask + 1)) {
            if (!book_index_resize(2 * (book_index_mask + 1))) return false;
            slot = book_index_slot(record->key, record->side);
        }
        book_index_used++;
    }
    slot->key = record->key;
    slot->record = record;
    return true;
}

static void book_index_free() {
    free(book_index);
    book_index = nullptr;
    book_index_used = 0;
}

// Indexes the records already in the table, the first of each chain's key
// and side winning, as a chain walk would find it.
static void book_index_build() {
    book_index_used = 0;
    if (!book_index_resize(BOOK_INDEX_INITIAL_SLOTS)) return;
    for (int bucket = 0; bucket < POSITION_TABLE_BUCKETS; bucket++) {
        for (PositionRecord *record = position_table[bucket]; record; record = record->next) {
            if (book_index_slot(record->key, record->side)->record) continue;
            if (!book_index_set(record)) return;
        }
    }
}

// The first record of the chain with this key and side.
static PositionRecord *book_find_first(uint64_t key, int side) {
    if (!book_index) return position_table_find_key(key, side);
    return book_index_slot(key, side)->record;
}

// A book record for the replayed position unless the first record of its key
// and side already holds this FEN text.
static void book_insert_current(const Position &pos) {
    char fen[FEN_BUFFER_SIZE];
    write_fen(pos, fen);
    PositionRecord *found = book_find_first(pos.hash, pos.side);
    if (found && strcmp(record_fen(found), fen) == 0) return;
    PositionRecord *record = position_record_create(pos, fen);
    if (!record) return;
    position_table_link(record);   // now the first of its chain
    if (book_index && !book_index_set(record)) book_index_free();
}

// The book's lines are replayed in a position and move lists of their own,
// never the game's.
static Position book_replay;
static MoveStack book_lists;
static Position book_start_state;
static BookLexer book_start_lexer;
static BookLexer book_lexer;
static char book_line[BOOK_LINE_SIZE];

void book_read(const char *path) {
    FILE *file = fopen(path, "r");
    if (!file) return;
    book_index_build();
    book_lexer_init(&book_start_lexer, book_line, BOOK_DELIMITERS);
    new_game(book_start_state);
    int line_number = 0;   // content lines only
    while (book_read_content_line(book_line, BOOK_LINE_SIZE, file)) {
        // Every line is replayed from the initial position with an empty game line.
        book_lexer = book_start_lexer;
        book_replay = book_start_state;
        char *token = book_lexer_next(&book_lexer);
        line_number++;
        while (token) {
            Move move;
            if (!parse_move_text(book_replay, book_lists, token, &move) || !play_move(book_replay, move)) {
                printf("#error: line %d, lexem %s\n", line_number, token);
                break;
            }
            book_insert_current(book_replay);
            token = book_lexer_next(&book_lexer);
        }
    }
    fclose(file);
    book_index_free();
}

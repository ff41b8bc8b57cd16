// The opening-book text: lines of coordinate moves from the initial position,
// replayed on the board to add a book record for every position they reach.
#include <cstdio>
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

// A book record for the current position unless the first record of its key
// and side already holds this FEN text.
static void book_insert_current() {
    char fen[FEN_BUFFER_SIZE];
    write_fen(fen);
    PositionRecord *found = position_table_find_key(pos.hash, pos.side);
    if (found && strcmp(record_fen(found), fen) == 0) return;
    PositionRecord *record = position_record_create(fen);
    if (record) position_table_link(record);
}

static Position book_saved_state;
static Position book_start_state;
static BookLexer book_start_lexer;
static BookLexer book_lexer;
static char book_line[BOOK_LINE_SIZE];

void book_read(const char *path) {
    FILE *file = fopen(path, "r");
    if (!file) return;
    book_saved_state = pos;
    book_lexer_init(&book_start_lexer, book_line, BOOK_DELIMITERS);
    new_game();
    book_start_state = pos;
    int line_number = 0;   // content lines only
    while (book_read_content_line(book_line, BOOK_LINE_SIZE, file)) {
        // Every line is replayed from the initial position with an empty game line.
        book_lexer = book_start_lexer;
        pos = book_start_state;
        char *token = book_lexer_next(&book_lexer);
        line_number++;
        while (token) {
            Move move;
            if (!parse_move_text(token, &move) || !play_move(move)) {
                printf("#error: line %d, lexem %s\n", line_number, token);
                break;
            }
            book_insert_current();
            token = book_lexer_next(&book_lexer);
        }
    }
    fclose(file);
    pos = book_saved_state;
}

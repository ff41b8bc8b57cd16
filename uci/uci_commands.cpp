// The UCI command words: the handshake, options, positions with their game
// line, and the dispatch of "go", "stop" and "quit".
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "book/book.h"
#include "eval/eval.h"
#include "movegen/movegen.h"
#include "platform/platform.h"
#include "search/search.h"
#include "uci/uci.h"

static bool another_instance = false;   // taken at start-up; it never saves
static char learn_name[4096];   // empty: no learn file is read or written

// The game the last "position" set up: its start and its moves, so that a
// position that only continues it keeps what the game learning has done and
// the clock readings the time control keeps over a game.
static uint64_t game_start_hash;
static int game_start_side;
static Move game_moves[LINE_SIZE];
static int game_move_count = -1;   // -1: no game yet

UciOptions uci_options = {1, 1};

void uci_info_string(const char *format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    printf("info string %s\n", text);
}

void uci_start(const char *book_path, const char *learn_path) {
    another_instance = is_second_instance();
    // The same tables as the xboard engine, built by its own start-up step.
    init_engine();
    new_game(game);
    // A path too long to keep is no learn file rather than a cut one.
    learn_name[0] = 0;
    if (learn_path && strlen(learn_path) < sizeof learn_name) snprintf(learn_name, sizeof learn_name, "%s", learn_path);
    position_table_load(learn_name, book_path ? book_path : "");
}

static void save_learn_file() {
    if (another_instance || !learn_name[0]) return;
    position_table_save(learn_name);
}

void uci_finish() { save_learn_file(); }

// Splits off the next blank-separated token; null at the end of the line.
static char *next_token(char **cursor) {
    char *p = *cursor;
    while (*p == ' ' || *p == '\t') p++;
    if (!*p) {
        *cursor = p;
        return nullptr;
    }
    char *start = p;
    while (*p && *p != ' ' && *p != '\t') p++;
    if (*p) *p++ = 0;
    *cursor = p;
    return start;
}

// Cuts the line ending (newline, carriage return) off.
static void strip_line_ending(char *line) {
    size_t length = strlen(line);
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) line[--length] = 0;
}

static void command_uci() {
    printf("id name Pelgrin 3.24 QX\n");
    printf("id author Tobrant Vesselkin\n");
    printf("option name OwnBook type check default true\n");
    printf("option name Learning type check default true\n");
    printf("uciok\n");
}

static bool same_word(const char *a, const char *b) {
    for (; *a && *b; a++, b++)
        if (tolower(static_cast<unsigned char>(*a)) != tolower(static_cast<unsigned char>(*b))) return false;
    return *a == *b;
}

// "setoption name N value V": option names are not case-sensitive, and a name
// may hold blanks, so the words up to "value" form it.
static void command_setoption(char *cursor) {
    char *word = next_token(&cursor);
    if (!word || strcmp(word, "name") != 0) {
        uci_info_string("setoption needs: name <option> value <true|false>");
        return;
    }
    char name[64] = "";
    char *value = nullptr;
    while ((word = next_token(&cursor))) {
        if (strcmp(word, "value") == 0) {
            value = next_token(&cursor);
            break;
        }
        size_t used = strlen(name);
        snprintf(name + used, sizeof name - used, "%s%s", used ? " " : "", word);
    }
    int *option = nullptr;
    if (same_word(name, "OwnBook")) option = &uci_options.own_book;
    else if (same_word(name, "Learning")) option = &uci_options.learning;
    if (!option) {
        uci_info_string("unknown option: %s", name);
        return;
    }
    if (!value || (!same_word(value, "true") && !same_word(value, "false"))) {
        uci_info_string("option %s takes true or false, got: %s", name, value ? value : "nothing");
        return;
    }
    *option = same_word(value, "true");
}

// Whether the game now on the board continues the game of the last
// "position": same start, and the earlier moves are the first moves of it.
static bool continues_last_game(uint64_t start_hash, int start_side) {
    if (game_move_count < 0 || start_hash != game_start_hash || start_side != game_start_side) return false;
    if (game_move_count > game.game_ply) return false;
    for (int i = 1; i <= game_move_count; i++)
        if (game_moves[i] != game.line[i]) return false;
    return true;
}

static void remember_game(uint64_t start_hash, int start_side) {
    game_start_hash = start_hash;
    game_start_side = start_side;
    game_move_count = game.game_ply;
    for (int i = 1; i <= game.game_ply; i++) game_moves[i] = game.line[i];
}

// Plays the moves of a "position" line as game moves, so that the game line
// holds the whole game; stops at the first move that is not legal.
static void play_position_moves(char *cursor) {
    char *word;
    while ((word = next_token(&cursor))) {
        Move m;
        if (!parse_move_text(game, game_lists, word, &m)) {
            uci_info_string("illegal move %s: the moves after it are ignored", word);
            return;
        }
        if (!play_move(game, m)) {
            uci_info_string("game line full at move %s: the moves after it are ignored", word);
            return;
        }
    }
}

// "position startpos|fen FEN [moves M ...]". A refused start leaves the
// position as it was.
static void command_position(char *cursor) {
    char *word = next_token(&cursor);
    int learning_done = game.learning_done;
    char fen[FEN_BUFFER_SIZE];
    if (word && strcmp(word, "startpos") == 0) {
        snprintf(fen, sizeof fen, "%s", start_fen);
    } else if (word && strcmp(word, "fen") == 0) {
        // The FEN runs up to "moves" or the end of the line.
        char *moves = strstr(cursor, " moves");
        while (moves && moves[6] && moves[6] != ' ') moves = strstr(moves + 1, " moves");
        size_t length = moves ? size_t(moves - cursor) : strlen(cursor);
        if (length >= sizeof fen) {
            uci_info_string("position: FEN too long");
            return;
        }
        memcpy(fen, cursor, length);
        fen[length] = 0;
        cursor = moves ? moves : cursor + length;
    } else {
        uci_info_string("position needs startpos or fen");
        return;
    }
    word = next_token(&cursor);
    if (word && strcmp(word, "moves") != 0) {
        uci_info_string("position: expected moves, got: %s", word);
        return;
    }
    if (!read_fen(game, fen)) {
        uci_info_string("position: FEN refused: %s", fen);
        return;
    }
    uint64_t start_hash = game.hash;
    int start_side = game.side;
    if (word) play_position_moves(cursor);
    // The game goes on: keep what its learning did and what its clock
    // readings showed. Any other position starts a game of its own.
    if (continues_last_game(start_hash, start_side)) game.learning_done = learning_done;
    else time_reset();
    remember_game(start_hash, start_side);
}

static void command_ucinewgame() {
    uci_go_forget();
    new_game(game);
    time_reset();
    game_move_count = -1;
    if (position_table_dirty) save_learn_file();
}

static void command_go(char *cursor) {
    UciGo go;
    if (uci_parse_go(cursor, &go)) uci_go_begin(&go);
}

int uci_execute(char *line) {
    strip_line_ending(line);
    char *cursor = line;
    char *word = next_token(&cursor);
    if (!word) return 1;
    if (strcmp(word, "quit") == 0) {
        uci_stop();   // the best move of an ended analysis is owed all the same
        return 0;
    }
    if (strcmp(word, "isready") == 0) {
        printf("readyok\n");
        return 1;
    }
    if (strcmp(word, "stop") == 0) {
        uci_stop();
        return 1;
    }
    // Any other command after an infinite search that ended by itself: the
    // interface has moved on, so its best move comes first.
    uci_stop();
    if (strcmp(word, "uci") == 0) command_uci();
    else if (strcmp(word, "setoption") == 0) command_setoption(cursor);
    else if (strcmp(word, "ucinewgame") == 0) command_ucinewgame();
    else if (strcmp(word, "position") == 0) command_position(cursor);
    else if (strcmp(word, "go") == 0) command_go(cursor);
    else uci_info_string("unknown command: %s", word);
    return 1;
}

// The UCI command words: the handshake, options, positions with their game
// line, and the dispatch of "go", "stop" and "quit".
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "board/board.h"
#include "book/book.h"
#include "eval/eval.h"
#include "movegen/movegen.h"
#include "platform/platform.h"
#include "search/search.h"
#include "uci/uci.h"

// The game the last "position" taken set up: its start and its moves, so
// that a position that only continues it keeps what the game learning has
// done and the clock readings the time control keeps over a game.
static uint64_t game_start_hash;
static int game_start_side;
static std::vector<Move> game_moves;
static bool game_known = false;
static int game_learning_done = 0;   // its learning state, kept while no position is taken
// A "go ponder" searched it: its last move was only the expected reply, which
// the next position may replace by the move played.
static bool game_last_move_expected = false;

// Whether the board holds a position that "go" may search: false after a
// "position" that was refused, until one is taken.
static bool position_taken = true;

// A game longer than the game line holds keeps at least this many of its
// latest plies there (the draw test and the game learning read far fewer).
constexpr int KEPT_GAME_PLIES = MAX_GAME_MOVES / 2;

bool uci_has_position() { return position_taken; }

enum UciOptionKind { OPTION_CHECK, OPTION_SPIN, OPTION_BUTTON };

// What setting an option does besides keeping its value.
enum UciOptionAction { ACTION_NONE, ACTION_RESIZE_TABLE, ACTION_CLEAR_TABLE, ACTION_MAKE_HELPERS };

// The options "uci" declares and "setoption" sets, in the order declared; an
// option is one line here and, where a search reads it, a field of
// UciOptions.
struct UciOptionEntry {
    const char *name;
    UciOptionKind kind;
    int UciOptions::*field;   // none for a button
    int default_value;        // a check's: 1 true, 0 false
    int minimum, maximum;     // a spin's
    UciOptionAction action;
};

constexpr int MOVE_OVERHEAD_MAX = 10000;   // milliseconds
// An interface's lag between its clock and the engine's: 10 ms keeps a GUI's
// clock safe on a local machine, as the peers' default does.
constexpr int MOVE_OVERHEAD_DEFAULT = 10;
constexpr int SLOW_MOVER_MIN = 10, SLOW_MOVER_MAX = 1000;   // percent of the planned time
constexpr int NODES_TIME_MAX = 10000;      // nodes a millisecond

constexpr UciOptionEntry uci_option_table[] = {
    {"OwnBook", OPTION_CHECK, &UciOptions::own_book, 1, 0, 1, ACTION_NONE},
    {"Learning", OPTION_CHECK, &UciOptions::learning, 1, 0, 1, ACTION_NONE},
    // Its maximum is what the machine holds (option_maximum).
    {"Hash", OPTION_SPIN, &UciOptions::hash_megabytes, TT_KEPT_MEGABYTES_DEFAULT, TT_MEGABYTES_MIN,
     TT_MEGABYTES_MAX, ACTION_RESIZE_TABLE},
    {"Clear Hash", OPTION_BUTTON, nullptr, 0, 0, 0, ACTION_CLEAR_TABLE},
    {"Ponder", OPTION_CHECK, &UciOptions::ponder, 0, 0, 1, ACTION_NONE},
    {"MultiPV", OPTION_SPIN, &UciOptions::multi_pv, 1, 1, MULTI_PV_MAX, ACTION_NONE},
    {"Move Overhead", OPTION_SPIN, &UciOptions::move_overhead, MOVE_OVERHEAD_DEFAULT, 0, MOVE_OVERHEAD_MAX, ACTION_NONE},
    {"Slow Mover", OPTION_SPIN, &UciOptions::slow_mover, 100, SLOW_MOVER_MIN, SLOW_MOVER_MAX, ACTION_NONE},
    {"nodestime", OPTION_SPIN, &UciOptions::nodes_time, 0, 0, NODES_TIME_MAX, ACTION_NONE},
    {"UCI_AnalyseMode", OPTION_CHECK, &UciOptions::analyse_mode, 0, 0, 1, ACTION_NONE},
    {"UCI_LimitStrength", OPTION_CHECK, &UciOptions::limit_strength, 0, 0, 1, ACTION_NONE},
    {"UCI_Elo", OPTION_SPIN, &UciOptions::elo, STRENGTH_ELO_MAX, STRENGTH_ELO_MIN, STRENGTH_ELO_MAX, ACTION_NONE},
    {"Threads", OPTION_SPIN, &UciOptions::threads, 1, 1, MAX_THREADS, ACTION_MAKE_HELPERS},
    {"Skill Level", OPTION_SPIN, &UciOptions::skill_level, UCI_SKILL_LEVEL_MAX, 0, UCI_SKILL_LEVEL_MAX, ACTION_NONE},
    {"UCI_ShowWDL", OPTION_CHECK, &UciOptions::show_wdl, 0, 0, 1, ACTION_NONE},
    {"UCI_Chess960", OPTION_CHECK, &UciOptions::chess960, 0, 0, 1, ACTION_NONE},
};

// A spin's maximum and default: the table's are within what the machine holds.
static int option_maximum(const UciOptionEntry &o) {
    return o.action == ACTION_RESIZE_TABLE ? tt_megabytes_max() : o.maximum;
}
static int option_default(const UciOptionEntry &o) {
    return o.default_value < option_maximum(o) ? o.default_value : option_maximum(o);
}

// Every option at its default.
static UciOptions default_options() {
    UciOptions options = {};
    for (const UciOptionEntry &o : uci_option_table)
        if (o.field) options.*o.field = option_default(o);
    return options;
}

UciOptions uci_options = default_options();

void uci_start(const EngineFiles *files) {
    // The same life as the xboard engine's, from the lock to the table's load.
    engine_open(files, "pelgrin-uci");
    // Analysis and games build on the searches before: the kept table. Where
    // even the default cannot be had, the direct table stays.
    if (!tt_keep_between_searches(uci_options.hash_megabytes)) uci_options.hash_megabytes = tt_megabytes();
}

int uci_finish() {
    // The helpers' threads end before the learn file is saved (a worker
    // that never had any is not made for it).
    if (uci_options.threads > 1) uci_options.threads = worker_set_threads(engine_worker(), 1);
    return engine_close();
}

// Cuts the line ending (newline, carriage return) off.
static void strip_line_ending(char *line) {
    size_t length = strlen(line);
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) line[--length] = 0;
}

static void command_uci() {
    printf("id name %s\n", ENGINE_TITLE);
    printf("id author %s\n", ENGINE_AUTHOR);
    for (const UciOptionEntry &o : uci_option_table) {
        if (o.kind == OPTION_CHECK)
            printf("option name %s type check default %s\n", o.name, o.default_value ? "true" : "false");
        else if (o.kind == OPTION_SPIN)
            printf("option name %s type spin default %d min %d max %d\n", o.name, option_default(o), o.minimum,
                   option_maximum(o));
        else printf("option name %s type button\n", o.name);
    }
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
    char *word = uci_next_token(&cursor);
    if (!word || strcmp(word, "name") != 0) {
        uci_info_string("setoption needs: name <option> value <true|false>");
        return;
    }
    char name[64] = "";
    char *value = nullptr;
    while ((word = uci_next_token(&cursor))) {
        if (strcmp(word, "value") == 0) {
            value = uci_next_token(&cursor);
            break;
        }
        size_t used = strlen(name);
        snprintf(name + used, sizeof name - used, "%s%s", used ? " " : "", word);
    }
    const UciOptionEntry *option = nullptr;
    for (const UciOptionEntry &o : uci_option_table)
        if (same_word(name, o.name)) option = &o;
    if (!option) {
        uci_info_string("unknown option: %s", name);
        return;
    }
    int number = 0;
    if (option->kind == OPTION_CHECK) {
        if (!value || (!same_word(value, "true") && !same_word(value, "false"))) {
            uci_info_string("option %s takes true or false, got: %s", name, value ? value : "nothing");
            return;
        }
        number = same_word(value, "true");
    } else if (option->kind == OPTION_SPIN) {
        char *end = nullptr;
        long read = value ? strtol(value, &end, 10) : 0;
        int maximum = option_maximum(*option);
        if (value && !*end && end != value && read > maximum && option->action == ACTION_RESIZE_TABLE) {
            uci_info_string("option Hash: %ld MB is more than this machine can hold (at most %d MB), the table "
                            "keeps its %d MB",
                            read, maximum, uci_options.hash_megabytes);
            return;
        }
        if (!value || *end || end == value || read < option->minimum || read > maximum) {
            uci_info_string("option %s takes a number from %d to %d, got: %s", name, option->minimum, maximum,
                            value ? value : "nothing");
            return;
        }
        number = int(read);
    }
    switch (option->action) {
    case ACTION_NONE: break;
    case ACTION_RESIZE_TABLE:
        // "setoption" comes between searches only: no search reads the table now.
        if (tt_resize(number) != TT_RESIZE_DONE) {
            uci_info_string("option Hash: %d MB cannot be allocated, the table keeps its %d MB", number,
                            uci_options.hash_megabytes);
            return;
        }
        break;
    case ACTION_CLEAR_TABLE: tt_clear(); break;
    case ACTION_MAKE_HELPERS: {
        // The engine worker's helpers are made (or ended) here, between searches.
        int started = worker_set_threads(engine_worker(), number);
        if (started < number) uci_info_string("option Threads: only %d threads could be started", started);
        number = started;
        break;
    }
    }
    if (option->field) uci_options.*option->field = number;
}

// Says why a "position" was refused; the board then holds no position.
static void refuse_position(const char *format, ...) __attribute__((format(printf, 1, 2)));
static void refuse_position(const char *format, ...) {
    char reason[400];
    va_list args;
    va_start(args, format);
    vsnprintf(reason, sizeof reason, format, args);
    va_end(args);
    uci_info_string("position refused, no position until one is taken: %s", reason);
    position_taken = false;
}

// Reads the FEN of a "position" line: the fields read_fen takes, then at most
// the two move counters, which it ignores, as numbers. The side not to move
// must not be in check: its king could be taken.
static bool take_fen(const char *text) {
    char fields[FEN_BUFFER_SIZE];
    snprintf(fields, sizeof fields, "%s", text);
    char *cursor = fields, *field;
    int count = 0;
    while ((field = uci_next_token(&cursor))) {
        if (++count > 6) {
            refuse_position("FEN with more than six fields: %s", text);
            return false;
        }
        if (count >= 5 && strspn(field, "0123456789") != strlen(field)) {
            refuse_position("FEN move counter not a number: %s", text);
            return false;
        }
    }
    if (!read_fen(game, text, uci_options.chess960 != 0)) {
        refuse_position("FEN not readable: %s", text);
        return false;
    }
    if (square_attacked(game, game.king_square[game.opponent], game.side)) {
        refuse_position("FEN with the side not to move in check: %s", text);
        return false;
    }
    return true;
}

// Plays the moves of a "position" line as game moves, also recording them in
// moves; false (refused) at the first move that is not legal UCI move text.
static bool play_position_moves(char *cursor, std::vector<Move> *moves) {
    char *word;
    while ((word = uci_next_token(&cursor))) {
        Move m;
        if (!uci_parse_move(word, &m)) {
            int number = int(moves->size()) + 1;
            Move named;
            game.ply = 0;
            if (strlen(word) == 4 && parse_move_text(game, game_lists, word, &named) && move_is_promotion(named))
                refuse_position("move %d, %s, promotes without naming the piece (%sq, %sn, ...)", number, word, word,
                                word);
            else refuse_position("move %d, %s, is not a legal move", number, word);
            return false;
        }
        // A long game keeps its latest plies on the game line.
        if (game.game_ply >= MAX_GAME_MOVES) forget_oldest_game_moves(game, MAX_GAME_MOVES - KEPT_GAME_PLIES);
        ensure(play_move(game, m));
        moves->push_back(m);
    }
    return true;
}

// Whether a game continues the game of the last "position" taken: same
// start, and the earlier moves are the first moves of it.
static bool continues_last_game(uint64_t start_hash, int start_side, const std::vector<Move> &moves) {
    if (!game_known || start_hash != game_start_hash || start_side != game_start_side) return false;
    size_t known = game_moves.size();
    if (game_last_move_expected && known > 0) known--;
    if (known > moves.size()) return false;
    for (size_t i = 0; i < known; i++)
        if (game_moves[i] != moves[i]) return false;
    return true;
}

// "position startpos|fen FEN [moves M ...]". A position refused (its start,
// any of its moves) leaves none, so that no "go" searches another one.
static void command_position(char *cursor) {
    if (position_taken) game_learning_done = game.learning_done;
    char *word = uci_next_token(&cursor);
    char fen[FEN_BUFFER_SIZE];
    if (word && strcmp(word, "startpos") == 0) {
        snprintf(fen, sizeof fen, "%s", start_fen);
    } else if (word && strcmp(word, "fen") == 0) {
        // The FEN runs up to "moves" or the end of the line.
        char *moves = strstr(cursor, " moves");
        while (moves && moves[6] && moves[6] != ' ') moves = strstr(moves + 1, " moves");
        size_t length = moves ? size_t(moves - cursor) : strlen(cursor);
        if (length >= sizeof fen) {
            refuse_position("FEN too long");
            return;
        }
        memcpy(fen, cursor, length);
        fen[length] = 0;
        cursor = moves ? moves : cursor + length;
    } else {
        refuse_position("position needs startpos or fen");
        return;
    }
    word = uci_next_token(&cursor);
    if (word && strcmp(word, "moves") != 0) {
        refuse_position("expected moves, got: %s", word);
        return;
    }
    game.ply = 0;
    if (!take_fen(fen)) return;
    uint64_t start_hash = game.hash;
    int start_side = game.side;
    std::vector<Move> moves;
    if (word && !play_position_moves(cursor, &moves)) return;
    position_taken = true;
    // The game goes on: keep what its learning did. Any other position
    // starts a game of its own.
    if (continues_last_game(start_hash, start_side, moves)) game.learning_done = game_learning_done;
    game_start_hash = start_hash;
    game_start_side = start_side;
    game_moves.swap(moves);
    game_known = true;
    game_last_move_expected = false;
}

// A held-back best move stays owed across it, until its "stop".
static void command_ucinewgame() {
    game.ply = 0;
    read_fen(game, start_fen, uci_options.chess960 != 0);
    game_known = false;
    game_last_move_expected = false;
    game_moves.clear();
    tt_clear_searched();   // a new game learns nothing from the table of the last
    engine_new_game_save();
    // The book and the learn file hold standard chess only.
    if (uci_options.chess960) uci_info_string("Chess960 game: no book moves, no learning");
}

static void command_go(char *cursor) {
    uci_stop();   // a held-back search ends with the new one, its best move first
    if (!position_taken) {
        uci_info_string("go: no position to search, the last one was refused");
        printf("bestmove 0000\n");
        return;
    }
    UciGo go;
    uci_parse_go(cursor, &go);
    if (go.ponder) game_last_move_expected = true;
    uci_go_begin(&go);
}

int uci_execute(char *line) {
    strip_line_ending(line);
    char *cursor = line;
    char *word = uci_next_token(&cursor);
    if (!word) return 1;
    if (strcmp(word, "quit") == 0) {
        uci_stop();   // the best move of an ended analysis is owed all the same
        return 0;
    }
    if (strcmp(word, "isready") == 0) {
        printf("readyok\n");
        return 1;
    }
    // The end of a held-back analysis or ponder search. The program's input
    // thread has already stopped the search itself.
    if (strcmp(word, "stop") == 0) {
        uci_stop();
        return 1;
    }
    if (strcmp(word, "ponderhit") == 0) {
        uci_ponder_hit();
        return 1;
    }
    // "debug" and "register": nothing to show and nothing to register.
    if (strcmp(word, "debug") == 0 || strcmp(word, "register") == 0) return 1;
    if (strcmp(word, "uci") == 0) command_uci();
    else if (strcmp(word, "setoption") == 0) command_setoption(cursor);
    else if (strcmp(word, "ucinewgame") == 0) command_ucinewgame();
    else if (strcmp(word, "position") == 0) command_position(cursor);
    else if (strcmp(word, "go") == 0) command_go(cursor);
    else uci_info_string("unknown command: %s", word);
    return 1;
}

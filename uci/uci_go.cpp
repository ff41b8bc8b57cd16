// "go" and its end: the arguments, the search limits they set, the search
// and the best-move line, held back after "go infinite" and "go ponder"
// until "stop".
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "movegen/movegen.h"
#include "search/search.h"
#include "uci/uci.h"

enum UciGoState { GO_IDLE, GO_PENDING, GO_WAITING_FOR_STOP };

static UciGoState go_state = GO_IDLE;
static UciGo pending_go;
static char held_best_move[64];   // the best-move line of an ended infinite or ponder search

constexpr int64_t NUMBER_MAX = int64_t(1) << 53;
constexpr int64_t LEAST_DEPTH = 1;   // what a go without any limit left searches

bool uci_go_pending() { return go_state == GO_PENDING; }
bool uci_waiting_for_stop() { return go_state == GO_WAITING_FOR_STOP; }
const UciGo *uci_pending_go() { return &pending_go; }

// A whole token of decimal digits with an optional sign; saturates far above
// any clock or node count instead of overflowing.
static bool parse_integer(const char *token, int64_t *out) {
    if (!token) return false;
    const char *p = token;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') p++;
    if (!*p) return false;
    int64_t value = 0;
    for (; *p; p++) {
        if (*p < '0' || *p > '9') return false;
        if (value < NUMBER_MAX) value = value * 10 + (*p - '0');
    }
    *out = negative ? -value : value;
    return true;
}

enum GoWordKind { GO_NUMBER, GO_FLAG, GO_MOVES };

struct GoWord {
    const char *word;
    GoWordKind kind;
    int64_t UciGo::*number;   // GO_NUMBER
    int UciGo::*flag;         // GO_FLAG
    int64_t minimum;          // smaller numbers are refused
};

// wtime and btime may come negative from an interface whose clock is
// overdrawn: they count as an empty clock.
constexpr GoWord go_words[] = {
    {"wtime", GO_NUMBER, &UciGo::wtime, nullptr, INT64_MIN},
    {"btime", GO_NUMBER, &UciGo::btime, nullptr, INT64_MIN},
    {"winc", GO_NUMBER, &UciGo::winc, nullptr, 0},
    {"binc", GO_NUMBER, &UciGo::binc, nullptr, 0},
    {"movestogo", GO_NUMBER, &UciGo::moves_to_go, nullptr, 0},
    {"movetime", GO_NUMBER, &UciGo::move_time, nullptr, 0},
    {"depth", GO_NUMBER, &UciGo::depth, nullptr, 0},
    {"nodes", GO_NUMBER, &UciGo::nodes, nullptr, 0},
    {"mate", GO_NUMBER, &UciGo::mate, nullptr, 1},
    {"infinite", GO_FLAG, nullptr, &UciGo::infinite, 0},
    {"ponder", GO_FLAG, nullptr, &UciGo::ponder, 0},
    {"searchmoves", GO_MOVES, nullptr, nullptr, 0},
};

static const GoWord *go_word(const char *text, size_t length) {
    for (const GoWord &w : go_words)
        if (strlen(w.word) == length && strncmp(text, w.word, length) == 0) return &w;
    return nullptr;
}

// The next token unless it is a word of "go" itself, which a value before it
// must not swallow.
static char *next_value(char **cursor) {
    size_t length;
    const char *next = uci_find_token(*cursor, &length);
    if (!next || go_word(next, length)) return nullptr;
    return uci_next_token(cursor);
}

// An unknown word and the values after it, up to the next known word.
static void skip_unknown(char *word, char **cursor) {
    char *end = word + strlen(word);
    while (char *value = next_value(cursor)) end = value + strlen(value);
    for (char *p = word; p < end; p++)
        if (!*p) *p = ' ';
    uci_info_string("go: unknown argument %s", word);
}

// The moves after "searchmoves": each legal one once; false when any was refused.
static bool read_search_moves(char **cursor, UciGo *go) {
    bool all = true, any = false;
    while (char *text = next_value(cursor)) {
        any = true;
        Move m;
        if (!uci_parse_move(text, &m)) {
            uci_info_string("go: searchmoves: not a legal move here: %s", text);
            all = false;
            continue;
        }
        bool named = false;
        for (int i = 0; i < go->search_move_count; i++) named = named || go->search_moves[i] == m;
        if (!named && go->search_move_count < UCI_MAX_SEARCH_MOVES) go->search_moves[go->search_move_count++] = m;
    }
    if (!any) uci_info_string("go: searchmoves names no move");
    return all && any;
}

static bool has_own_limit(const UciGo *go, int side) {
    int64_t time_left = side == WHITE ? go->wtime : go->btime;
    return go->depth >= 0 || go->nodes >= 0 || go->move_time >= 0 || time_left >= 0;
}

bool uci_go_open_ended(const UciGo *go, int side) {
    return go->infinite || go->ponder || !has_own_limit(go, side);
}

bool uci_parse_go(char *arguments, UciGo *go) {
    memset(go, 0, sizeof *go);
    for (const GoWord &w : go_words)
        if (w.kind == GO_NUMBER) go->*w.number = -1;
    bool understood = true;
    char *cursor = arguments, *word;
    while ((word = uci_next_token(&cursor))) {
        const GoWord *w = go_word(word, strlen(word));
        if (!w) {
            skip_unknown(word, &cursor);
            understood = false;
            continue;
        }
        if (w->kind == GO_FLAG) {
            go->*w->flag = 1;
            continue;
        }
        if (w->kind == GO_MOVES) {
            understood = read_search_moves(&cursor, go) && understood;
            continue;
        }
        char *number = next_value(&cursor);
        int64_t value;
        if (!parse_integer(number, &value) || value < w->minimum) {
            if (w->minimum == INT64_MIN)
                uci_info_string("go: %s needs a number, got: %s", word, number ? number : "nothing");
            else
                uci_info_string("go: %s needs a number from %" PRId64 ", got: %s", word, w->minimum,
                                number ? number : "nothing");
            understood = false;
            continue;
        }
        go->*w->number = value < 0 ? 0 : value;
    }
    // What was left out may have been the only limit: a search that nothing
    // but "stop" would end answers at once instead.
    if (!understood && !go->infinite && !go->ponder && go->mate < 0 && !has_own_limit(go, game.side)) {
        uci_info_string("go: no limit left, searching to depth %" PRId64 " only", LEAST_DEPTH);
        go->depth = LEAST_DEPTH;
    }
    return understood;
}

void uci_go_begin(const UciGo *go) {
    pending_go = *go;
    go_state = GO_PENDING;
}

void uci_go_forget() { go_state = GO_IDLE; }

void uci_stop() {
    if (go_state != GO_WAITING_FOR_STOP) return;
    printf("%s\n", held_best_move);
    go_state = GO_IDLE;
}

void uci_ponder_hit() {
    if (pending_go.ponder) uci_stop();
}

int uci_skill_level_elo(int skill_level) {
    int span = STRENGTH_ELO_MAX - STRENGTH_ELO_MIN;
    return STRENGTH_ELO_MIN + (span * skill_level + UCI_SKILL_LEVEL_MAX / 2) / UCI_SKILL_LEVEL_MAX;
}

void uci_apply_limits(const UciGo *go, int side, SearchLimits *limits) {
    *limits = SearchLimits{};
    clock_set_unlimited(limits->clock);
    limits->clock.rules = CLOCK_RULES_UCI;
    limits->output = THINKING_UCI;
    limits->completed_iterations = true;
    // An analysis wants the search's own line, not a move from the book nor
    // a learned score.
    bool analysis = go->infinite || uci_options.analyse_mode;
    limits->book = uci_options.own_book && !analysis;
    limits->learning = uci_options.learning && !uci_options.analyse_mode;
    // The book and the learn file are of standard chess.
    if (uci_options.chess960) limits->book = limits->learning = false;
    // UCI_LimitStrength with its Elo comes before a Skill Level.
    limits->strength_elo = uci_options.limit_strength ? uci_options.elo : 0;
    if (!uci_options.limit_strength && uci_options.skill_level < UCI_SKILL_LEVEL_MAX)
        limits->strength_elo = uci_skill_level_elo(uci_options.skill_level);
    limits->show_wdl = uci_options.show_wdl != 0;
    limits->threads = uci_options.threads;
    limits->multi_pv = uci_options.multi_pv;
    // searchmoves: only those root moves; a book move could be another.
    if (go->search_move_count > 0) {
        limits->book = false;
        limits->search_move_count = go->search_move_count < MAX_PLY_MOVES ? go->search_move_count : MAX_PLY_MOVES;
        memcpy(limits->search_moves, go->search_moves, sizeof(Move) * size_t(limits->search_move_count));
    }
    if (go->mate > 0) limits->mate_in = go->mate < MAX_ITERATION_DEPTH ? int(go->mate) : MAX_ITERATION_DEPTH;
    if (go->infinite) return;
    // A ponder search has the clock of the move it expects, read from its hit on.
    limits->ponder = go->ponder != 0;
    // "depth D" searches all D plies, a mate found before or not.
    if (go->depth >= 0) {
        limits->depth = go->depth < MAX_ITERATION_DEPTH ? int(go->depth) : MAX_ITERATION_DEPTH;
        limits->stop_at_mate = false;
    }
    if (go->nodes >= 0) limits->nodes = uint64_t(go->nodes);
    // With both a clock and a time per move the smaller bound holds; a time
    // per move alone is spent to its end.
    limits->clock = uci_game_clock(go, side);
    limits->spend_whole_time = go->move_time >= 0 && (side == WHITE ? go->wtime : go->btime) < 0;
}

// Whether reply is a legal move after best.
static bool legal_after(Move best, Move reply) {
    make_move(game, best);
    bool legal = false;
    generate_moves(game, game_lists);
    for (int i = game_lists.list_start[game.ply]; i < game_lists.list_start[game.ply + 1]; i++)
        legal = legal || game_lists.moves[i] == reply;
    unmake_move(game, best);
    return legal;
}

// The line after the search: "bestmove M [ponder P]", or "bestmove 0000"
// without a legal move. The reply named is the principal variation's second
// move when that is legal after the first.
static void format_best_move(int found, const RootMoveRecord *result, char *out, size_t size) {
    char move[8], reply[8];
    if (!found) {
        snprintf(out, size, "bestmove 0000");
        return;
    }
    move_text(result->move, move);
    if (result->pv[0] == result->move && result->pv[1] != 0 && legal_after(result->move, result->pv[1]))
        snprintf(out, size, "bestmove %s ponder %s", move, move_text(result->pv[1], reply));
    else
        snprintf(out, size, "bestmove %s", move);
}

// The search's totals, which the thinking lines (printed at new best moves
// only) do not give; none after a book move.
static void print_search_totals(const Worker &w) {
    int64_t ms = worker_elapsed(w) * 10;
    uint64_t nodes = worker_nodes(w);
    uint64_t nps = ms > 0 ? nodes * 1000 / uint64_t(ms) : 0;
    printf("info nodes %" PRIu64 " nps %" PRIu64 " time %" PRId64 "\n", nodes, nps, ms);
}

void uci_run_go() {
    if (go_state != GO_PENDING) return;
    game.ply = 0;
    SearchLimits limits;
    uci_apply_limits(&pending_go, game.side, &limits);
    RootMoveRecord result;
    Worker &worker = engine_worker();
    bool found = think(worker, game, limits, &result);
    if (worker_nodes(worker) > 0) print_search_totals(worker);
    // No legal move: the score of the game's end, mated or stalemate.
    if (!found) printf("info depth 0 score %s\n", in_check(game) ? "mate 0" : "cp 0");
    format_best_move(found, &result, held_best_move, sizeof held_best_move);
    // Held back for a "stop": an analysis, a ponder search whose move was
    // not played (yet), a mate search that found none.
    bool ponder_held = pending_go.ponder && !search_ponder_hit_requested(worker);
    bool mate_found = found && result.depth > 0 && result.score > SCORE_MATE_BOUND &&
                      SCORE_MATE - result.score <= 2 * pending_go.mate - 1;
    bool mate_held = pending_go.mate > 0 && !mate_found && !has_own_limit(&pending_go, game.side);
    if (pending_go.infinite || ponder_held || mate_held) {
        go_state = GO_WAITING_FOR_STOP;
        return;
    }
    go_state = GO_IDLE;
    printf("%s\n", held_best_move);
}

// "go" and its end: the arguments, the search limits they set, the search
// and the best-move line, held back after "go infinite" until "stop".
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "search/search.h"
#include "uci/uci.h"

enum UciGoState { GO_IDLE, GO_PENDING, GO_WAITING_FOR_STOP };

static UciGoState go_state = GO_IDLE;
static UciGo pending_go;
static char held_best_move[64];   // the best-move line of an ended infinite search

constexpr int64_t NUMBER_MAX = int64_t(1) << 53;

bool uci_go_pending() { return go_state == GO_PENDING; }
bool uci_waiting_for_stop() { return go_state == GO_WAITING_FOR_STOP; }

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

static char *next_word(char **cursor) {
    char *p = *cursor;
    while (*p == ' ' || *p == '\t') p++;
    if (!*p) return *cursor = p, nullptr;
    char *start = p;
    while (*p && *p != ' ' && *p != '\t') p++;
    if (*p) *p++ = 0;
    *cursor = p;
    return start;
}

struct GoArgument {
    const char *word;
    int64_t UciGo::*field;
    int64_t minimum;   // smaller values are refused
};

// wtime and btime may come negative from an interface whose clock is
// overdrawn: they count as an empty clock.
constexpr GoArgument go_arguments[] = {
    {"wtime", &UciGo::wtime, INT64_MIN},   {"btime", &UciGo::btime, INT64_MIN},
    {"winc", &UciGo::winc, 0},             {"binc", &UciGo::binc, 0},
    {"movestogo", &UciGo::moves_to_go, 0}, {"movetime", &UciGo::move_time, 0},
    {"depth", &UciGo::depth, 0},           {"nodes", &UciGo::nodes, 0},
};

bool uci_parse_go(char *arguments, UciGo *go) {
    memset(go, 0, sizeof *go);
    for (const GoArgument &argument : go_arguments) go->*argument.field = -1;
    char *cursor = arguments, *word;
    while ((word = next_word(&cursor))) {
        if (strcmp(word, "infinite") == 0) {
            go->infinite = 1;
            continue;
        }
        const GoArgument *argument = nullptr;
        for (const GoArgument &a : go_arguments)
            if (strcmp(word, a.word) == 0) argument = &a;
        if (!argument) {
            uci_info_string("go: unknown argument %s", word);
            return false;
        }
        char *number = next_word(&cursor);
        int64_t value;
        if (!parse_integer(number, &value) || value < argument->minimum) {
            uci_info_string("go: %s needs a number, got: %s", word, number ? number : "nothing");
            return false;
        }
        go->*argument->field = value < 0 ? 0 : value;
    }
    return true;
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

void uci_apply_limits(const UciGo *go, int side, SearchLimits *limits) {
    time_set_unlimited();
    *limits = SearchLimits{};
    limits->output = THINKING_UCI;
    // An analysis wants the search's own line, not a move from the book.
    limits->book = uci_options.own_book && !go->infinite;
    limits->learning = uci_options.learning != 0;
    if (go->infinite) return;
    if (go->depth >= 0) limits->depth = go->depth < MAX_ITERATION_DEPTH ? int(go->depth) : MAX_ITERATION_DEPTH;
    if (go->nodes >= 0) limits->nodes = uint64_t(go->nodes);
    // With both a clock and a time per move the smaller bound holds.
    int64_t time_left = side == WHITE ? go->wtime : go->btime;
    int64_t increment = side == WHITE ? go->winc : go->binc;
    if (time_left >= 0) uci_clock_limits(time_left, increment < 0 ? 0 : increment, go->moves_to_go);
    if (go->move_time >= 0) uci_move_time_limits(go->move_time);
}

// The line after the search: "bestmove M [ponder P]", or "bestmove 0000"
// without a legal move.
static void format_best_move(int found, const RootMoveRecord *result, char *out, size_t size) {
    char move[8], reply[8];
    if (!found) {
        snprintf(out, size, "bestmove 0000");
        return;
    }
    move_text(result->move, move);
    if (result->pv[0] == result->move && result->pv[1] != 0)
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
    SearchLimits limits;
    uci_apply_limits(&pending_go, game.side, &limits);
    RootMoveRecord result;
    Worker &worker = engine_worker();
    bool found = think(worker, game, limits, &result);
    if (worker_nodes(worker) > 0) print_search_totals(worker);
    format_best_move(found, &result, held_best_move, sizeof held_best_move);
    time_set_unlimited();
    if (pending_go.infinite) {
        go_state = GO_WAITING_FOR_STOP;
        return;
    }
    go_state = GO_IDLE;
    printf("%s\n", held_best_move);
}

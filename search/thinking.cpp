// Thinking output: one line per new best root move, with depth, score in
// centipawns, elapsed centiseconds, nodes and the principal variation.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "movegen/movegen.h"
#include "search/search.h"

int thinking_output = 1;

constexpr int RECORD_PV_COPY_MAX = MAX_SEARCH_PLY - 1;   // moves after the root move kept in a record
constexpr int SHOWN_PV_MAX = 14;         // moves shown in one thinking line
constexpr int THINKING_LINE_SIZE = 256;

void report_root_move(int score, int beta, Move move, int depth, const Move *line) {
    RootMoveRecord *record = nullptr;
    int n = move_stack.list_start[1] - move_stack.list_start[0];
    for (int i = 0; i < n && !record; i++)
        if (root_moves[i].move == move) record = &root_moves[i];
    ensure(record != nullptr);
    record->depth = depth;
    record->score = score;
    record->bound = score < beta ? TT_BOUND_EXACT : TT_BOUND_LOWER;
    memset(record->pv, 0, sizeof record->pv);
    record->pv[0] = move;
    for (int i = 1; i <= RECORD_PV_COPY_MAX && line[i] != 0; i++) record->pv[i] = line[i];
    if (thinking_output) print_thinking(depth, score, clock_now - clock_start, nodes, record->pv);
}

int format_thinking(char *out, int size, int depth, int score, int64_t elapsed, uint64_t node_count,
                    const Move *pv) {
    char digits[24];
    snprintf(digits, sizeof digits, "%" PRIu64, node_count);
    // The protocol shows centipawns; the search counts thousandths of a pawn.
    int length = snprintf(out, size_t(size), "%2d %4d %4lld %10s ", depth, score / 10, (long long)elapsed, digits);
    if (length < 0 || length >= size) return length < 0 ? 0 : size - 1;
    for (int i = 0; i < SHOWN_PV_MAX && pv[i] != 0; i++) {
        char text[8];
        move_text(pv[i], text);
        int added = snprintf(out + length, size_t(size - length), "%s ", text);
        if (added < 0 || added >= size - length) return size - 1;
        length += added;
    }
    return length;
}

void print_thinking(int depth, int score, int64_t elapsed, uint64_t node_count, const Move *pv) {
    char text[THINKING_LINE_SIZE];
    format_thinking(text, sizeof text, depth, score, elapsed, node_count, pv);
    printf("%s\n", text);
}

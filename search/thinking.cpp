// Thinking output: one line per new best root move, with depth, score in
// centipawns, elapsed centiseconds, nodes and the principal variation.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "movegen/movegen.h"
#include "search/search_internal.h"

constexpr int RECORD_PV_COPY_MAX = MAX_SEARCH_PLY - 1;   // moves after the root move kept in a record
constexpr int SHOWN_PV_MAX = 14;         // moves shown in one thinking line
constexpr int THINKING_LINE_SIZE = 256;
constexpr int UCI_THINKING_SIZE = 1024;     // the whole stored pv: 96 moves of up to 6 characters

void report_root_move(Worker &w, int score, int beta, Move move, int depth, const Move *line) {
    RootMoveRecord *record = nullptr;
    int n = w.move_stack.list_start[1] - w.move_stack.list_start[0];
    for (int i = 0; i < n && !record; i++)
        if (w.root_moves[i].move == move) record = &w.root_moves[i];
    ensure(record != nullptr);
    record->depth = depth;
    record->score = score;
    record->bound = score < beta ? TT_BOUND_EXACT : TT_BOUND_LOWER;
    memset(record->pv, 0, sizeof record->pv);
    record->pv[0] = move;
    for (int i = 1; i <= RECORD_PV_COPY_MAX && line[i] != 0; i++) record->pv[i] = line[i];
    int64_t elapsed = w.clock_now - w.clock_start;
    // The xboard line shows the first line's best moves only: those of the
    // further lines (a level's) are no new best moves of the search.
    if (w.limits.output == THINKING_XBOARD && w.root_excluded_count == 0)
        print_thinking(depth, score, elapsed, search_nodes_now(w), record->pv);
    // With several lines the UCI lines come at the end of the iteration only.
    // In the first iteration, when it must complete before any line is
    // shown, the improvements of the root move are no lines of their own.
    bool shown = !w.limits.completed_iterations || w.line_count > 0;
    if (w.limits.output == THINKING_UCI && w.limits.multi_pv <= 1 && shown) print_root_record_uci(w, *record, 0);
}

void print_root_record_uci(const Worker &w, const RootMoveRecord &record, int multi_pv) {
    ThinkingLine line = {record.depth, w.seldepth, multi_pv, record.score, record.bound,
                         w.clock_now - w.clock_start, search_nodes_now(w), tt_hashfull(*w.table), record.pv,
                         w.limits.show_wdl};
    print_thinking_uci(line);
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

// The score as UCI shows it: centipawns, or the moves to a mate, negative
// when the engine is mated. A mate at search ply p scores SCORE_MATE - p.
static int format_uci_score(char *out, int size, int score) {
    if (score > SCORE_MATE_BOUND || score < -SCORE_MATE_BOUND) {
        int plies = SCORE_MATE - (score < 0 ? -score : score);
        if (plies < 0) plies = 0;
        return snprintf(out, size_t(size), "mate %d", score > 0 ? (plies + 1) / 2 : -(plies / 2));
    }
    return snprintf(out, size_t(size), "cp %d", score / 10);
}

int format_thinking_uci(char *out, int size, const ThinkingLine &line) {
    char shown[64], rank[24] = "";
    int score_length = format_uci_score(shown, sizeof shown, line.score);
    if (line.wdl) {
        WinDrawLoss chances = wdl_from_score(line.score);
        snprintf(shown + score_length, sizeof shown - size_t(score_length), " wdl %d %d %d", chances.win,
                 chances.draw, chances.loss);
    }
    if (line.multi_pv > 0) snprintf(rank, sizeof rank, " multipv %d", line.multi_pv);
    const char *bound = line.bound == TT_BOUND_LOWER ? " lowerbound" : line.bound == TT_BOUND_UPPER ? " upperbound" : "";
    long long ms = (long long)line.elapsed * 10;
    unsigned long long nps = ms > 0 ? (unsigned long long)(line.nodes * 1000 / uint64_t(ms)) : 0;
    int length = snprintf(out, size_t(size),
                          "info depth %d seldepth %d%s score %s%s nodes %llu nps %llu hashfull %d time %lld pv",
                          line.depth, line.seldepth, rank, shown, bound, (unsigned long long)line.nodes, nps,
                          line.hashfull, ms);
    if (length < 0 || length >= size) return length < 0 ? 0 : size - 1;
    for (int i = 0; i < MAX_PLY && line.pv[i] != 0; i++) {
        char text[8];
        int added = snprintf(out + length, size_t(size - length), " %s", move_text(line.pv[i], text));
        if (added < 0 || added >= size - length) return length;
        length += added;
    }
    return length;
}

void print_thinking_uci(const ThinkingLine &line) {
    char text[UCI_THINKING_SIZE];
    format_thinking_uci(text, sizeof text, line);
    printf("%s\n", text);
}

void print_progress_uci(const Worker &w) {
    long long ms = (long long)(w.clock_now - w.clock_start) * 10;
    uint64_t nodes = search_nodes_now(w);   // with the helpers' as they last published them
    unsigned long long nps = ms > 0 ? (unsigned long long)(nodes * 1000 / uint64_t(ms)) : 0;
    printf("info nodes %llu nps %llu hashfull %d time %lld\n", (unsigned long long)nodes, nps, tt_hashfull(*w.table), ms);
}

void print_current_move_uci(const Worker &w, Move m, int number) {
    char text[8];
    printf("info depth %d currmove %s currmovenumber %d\n", w.iteration_depth, move_text(m, text), number);
}

// Learning: the learned scores that the searches take and each root search
// stores; and the game learning: once the learned scores along the game line
// show a steady rise for one side, the weights of the engine's positions in
// that game are moved by one, up when its own scores rose, down when the
// opponent's did.
#include <cstdint>
#include <cstring>

#include "book/book.h"

// The record of pos. The FEN text is written only once a record's key and
// side have matched, so a miss costs key comparisons only.
static PositionRecord *learning_find_current(const Position &pos) {
    char fen[FEN_BUFFER_SIZE];
    bool fen_ready = false;
    for (PositionRecord *record = *position_table_bucket(pos.hash); record; record = record->next) {
        if (record->key != pos.hash || record->side != pos.side) continue;
        if (!fen_ready) {
            write_fen(pos, fen);
            fen_ready = true;
        }
        if (strcmp(record_fen(record), fen) == 0) return record;
    }
    return nullptr;
}

// The learned records are of standard chess: a Chess960 position neither
// reads nor writes them, whatever its caller asked.
bool learning_probe(const Position &pos, int depth, int alpha, int beta, int *result) {
    if (pos.chess960) return false;
    PositionRecord *record = learning_find_current(pos);
    if (!record) return false;
    if (depth <= record->depth) {
        *result = record->score;
        return true;
    }
    if (!record->book) return false;
    // A book position searched too shallowly or never counts as worth -15 .. +15.
    if (alpha >= 16) {
        *result = alpha;
        return true;
    }
    if (beta <= -16) {
        *result = beta;
        return true;
    }
    return false;
}

void learning_store(const Position &pos, int score, int depth) {
    if (pos.chess960) return;
    char fen[FEN_BUFFER_SIZE];
    write_fen(pos, fen);
    PositionRecord *record = position_table_find(pos.hash, pos.side, fen);
    if (record) {
        record->depth = depth;
        record->score = score;
        position_table_dirty = 1;
        return;
    }
    record = position_record_create(pos, fen);
    if (!record) return;
    record->score = score;
    record->weight = 0;
    record->depth = depth;
    record->book = 0;
    position_table_link(record);
}

// learning_records[p]: the record of game position p (after p moves), by key and side only.
static PositionRecord *learning_records[LINE_SIZE];

// The last six own positions of side v each show a learned score above the
// one three own moves earlier, and no step from one own position to the next
// fell by 24 or more.
static bool scores_rising(const Position &pos, int v) {
    int first = v == pos.side ? pos.game_ply : pos.game_ply - 1;
    for (int i = 0; i < 6; i++) {
        int p = first - 2 * i;
        if (p < 1) return false;
        const PositionRecord *r = learning_records[p];
        if (!r || r->side != v || r->depth <= 2) return false;
        if (p < 7) return false;
        const PositionRecord *q = learning_records[p - 6];
        if (!q || q->depth < 2) return false;
        if (r->score <= q->score) return false;
        // Scores come from the learn file, so the sum is formed in 64 bits.
        if (i > 0 && int64_t(r->score) >= int64_t(learning_records[p + 2]->score) + 24) return false;
    }
    return true;
}

// Adds change to the weight of every position of the side to move along the
// game line, or to none unless all of them have a record of that side.
static void adjust_weights(const Position &pos, int change) {
    for (int p = pos.game_ply; p >= 1; p -= 2)
        if (!learning_records[p] || learning_records[p]->side != pos.side) return;
    for (int p = pos.game_ply; p >= 1; p -= 2) {
        int32_t &weight = learning_records[p]->weight;
        // A weight read from the learn file may sit at the end of its range.
        if ((change > 0 && weight == INT32_MAX) || (change < 0 && weight == INT32_MIN)) continue;
        weight += change;
        position_table_dirty = 1;
    }
}

void learn_from_game(Position &pos) {
    if (pos.learning_done || pos.chess960) return;
    int side = pos.side;
    for (int p = pos.game_ply; p >= 1; p--) {
        learning_records[p] = position_table_find_key(pos.line_hash[p], side);
        side ^= 1;
    }
    if (scores_rising(pos, pos.side)) {
        adjust_weights(pos, +1);
        pos.learning_done = 1;
        return;
    }
    if (scores_rising(pos, pos.opponent)) {
        adjust_weights(pos, -1);
        pos.learning_done = 1;
    }
}

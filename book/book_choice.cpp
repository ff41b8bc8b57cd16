// The book move choice: the root moves that lead to book positions, drawn at
// random with chances that grow with their positions' weights.
#include <cstring>

#include "book/book.h"
#include "movegen/movegen.h"
#include "platform/platform.h"

bool book_collect_candidates(Position &pos, const MoveStack &move_stack, int first, int last,
                             PositionRecord **records, Move *moves, int *count) {
    *count = 0;
    // The book is of standard chess.
    if (last < first || pos.chess960) return false;
    for (int i = first; i <= last; i++) {
        Move move = move_stack.moves[i];
        make_move(pos, move);
        char fen[FEN_BUFFER_SIZE];
        bool fen_ready = false;
        for (PositionRecord *record = *position_table_bucket(pos.hash); record;
             record = record->next) {
            if (record->key != pos.hash || record->side != pos.side) continue;
            if (!fen_ready) {
                write_fen(pos, fen);
                fen_ready = true;
            }
            // A learn file may repeat a position many times; the list keeps its size.
            if (strcmp(record_fen(record), fen) != 0 || *count == MAX_BOOK_CANDIDATES) continue;
            records[*count] = record;
            moves[*count] = move;
            ++*count;
        }
        unmake_move(pos, move);
    }
    return *count > 0;
}

Move book_choose_move(Position &pos, const MoveStack &move_stack, int first, int last, uint32_t &random_state) {
    PositionRecord *records[MAX_BOOK_CANDIDATES];
    Move moves[MAX_BOOK_CANDIDATES];
    int count;
    if (!book_collect_candidates(pos, move_stack, first, last, records, moves, &count)) return 0;
    int64_t lowest_weight = 0;
    bool any_book = false;
    for (int i = 0; i < count; i++) {
        if (!records[i]->book) continue;
        if (!any_book || records[i]->weight < lowest_weight) lowest_weight = records[i]->weight;
        any_book = true;
    }
    // Each book move draws below 16 plus its weight's excess over the lowest;
    // the highest draw wins, the earlier move on equal draws. Weights come from
    // the learn file, so the divisor is formed in 64 bits.
    int32_t best = -1;
    Move chosen = 0;
    for (int i = 0; i < count; i++) {
        if (!records[i]->book) continue;
        uint64_t range = uint64_t(16 - lowest_weight + records[i]->weight);
        int32_t draw = int32_t(uint32_t(random_next64(random_state) % range));
        if (draw > best) {
            best = draw;
            chosen = moves[i];
        }
    }
    return chosen;
}

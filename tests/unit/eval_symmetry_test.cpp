// Colour symmetry: a position and its colour-flipped mirror (ranks reversed,
// colours, castling rights and side to move swapped) score the same for the
// side to move. Positions come from random legal walks from fixed starts.
#include <cstdio>
#include <string>

#include "engine/engine.h"
#include "search/search.h"
#include "eval/eval.h"
#include "movegen/movegen.h"
#include "support/engine_fixture.h"

namespace {

constexpr int FULL = 1000000;

// Starts beyond the test positions: castling rights, rook endings and pawn races.
const char *const extra_starts[] = {
    "r3k2r/pppq1ppp/2n1bn2/3pp3/3PP3/2N1BN2/PPPQ1PPP/R3K2R w KQkq - 0 1",
    "6k1/5ppp/8/8/8/8/r4PPP/3R2K1 w - - 0 1",
    "8/5k2/8/2P5/8/8/1p3K2/8 w - - 0 1",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R1BQKB1R w KQ - 0 1",
};

uint32_t test_random_state = 12345;
int test_random(int n) {
    test_random_state = test_random_state * 1103515245u + 12345u;
    return int((test_random_state >> 16) % uint32_t(n));
}

constexpr int mirrored_rights(int c) {
    return (c & 1) << 2 | (c & 2) << 2 | (c & 4) >> 2 | (c & 8) >> 2;
}

// The mirror of pos with every piece kept in its slot (white slot t becomes
// black slot t + 16 and back), so that both colours walk their pieces in the
// same order as the original.
void mirror_keeping_slots(const Position &from, Position *to) {
    *to = from;
    for (int q = 0; q < 64; q++) {
        int m = q ^ 56;
        to->piece[m] = from.piece[q];
        to->colour[m] = from.colour[q] == NO_COLOUR ? NO_COLOUR : from.colour[q] ^ 1;
        to->slot_of[m] = from.slot_of[q] < 0 ? -1 : from.slot_of[q] ^ 16;
    }
    for (int t = 0; t < 32; t++) to->square_of[t ^ 16] = from.square_of[t] < 0 ? -1 : from.square_of[t] ^ 56;
    to->last_slot[WHITE] = from.last_slot[BLACK] - 16;
    to->last_slot[BLACK] = from.last_slot[WHITE] + 16;
    for (int c = WHITE; c <= BLACK; c++) {
        for (int i = 0; i < 8; i++) {
            to->piece_count[c][i] = from.piece_count[c ^ 1][i];
            to->pawns_on_file[c][i] = from.pawns_on_file[c ^ 1][i];
        }
        to->material[c] = from.material[c ^ 1];
        to->castlings_made[c] = from.castlings_made[c ^ 1];
        to->king_square[c] = from.king_square[c ^ 1] ^ 56;
        // Square s ^ 56 is bit s of the bit set with its bytes (rows) reversed.
        for (int type = 0; type < 8; type++) to->piece_bits[c][type] = __builtin_bswap64(from.piece_bits[c ^ 1][type]);
    }
    to->occupied_bits = __builtin_bswap64(from.occupied_bits);
    to->castling = mirrored_rights(from.castling);
    to->side = from.side ^ 1;
    to->opponent = from.opponent ^ 1;
    to->eval_key = eval_key_of_pieces(*to);
}

// The FEN text of the mirror of game.
std::string mirror_fen() {
    static const char letters[2][8] = {{0, 'P', 'N', 'B', 'R', 'Q', 'K', 0}, {0, 'p', 'n', 'b', 'r', 'q', 'k', 0}};
    std::string fen;
    for (int row = 0; row < 8; row++) {
        int empty = 0;
        for (int file = 0; file < 8; file++) {
            int q = (row * 8 + file) ^ 56;
            if (game.piece[q] == NO_PIECE) {
                empty++;
                continue;
            }
            if (empty) fen += char('0' + empty);
            empty = 0;
            fen += letters[game.colour[q] ^ 1][game.piece[q]];
        }
        if (empty) fen += char('0' + empty);
        if (row < 7) fen += '/';
    }
    fen += game.side == WHITE ? " b " : " w ";
    int rights = mirrored_rights(game.castling);
    const char *names = "QKqk";
    std::string r;
    for (int i = 0; i < 4; i++)
        if (rights & (1 << i)) r += names[i];
    // FEN lists the rights as K, Q, k, q.
    std::string ordered;
    for (char c : std::string("KQkq"))
        if (r.find(c) != std::string::npos) ordered += c;
    fen += ordered.empty() ? "-" : ordered;
    fen += " - 0 1";
    return fen;
}

int full_score() {
    prepare_evaluation(game, eval_tables);
    return evaluate(game, eval_tables, -FULL, FULL);
}

using EvalSymmetryTest = EngineTest;

TEST_F(EvalSymmetryTest, MirroredPositionsScoreAlike) {
    static Position original, mirrored;
    std::vector<const char *> starts(deb_positions, deb_positions + 10);
    for (const char *fen : extra_starts) starts.push_back(fen);

    int positions = 0, order_differences = 0;
    for (const char *start : starts) {
        for (int walk = 0; walk < 8; walk++) {
            set_position(start);
            int length = test_random(40);
            for (int step = 0; step <= length; step++) {
                original = game;
                const int score = full_score();
                positions++;

                // Same walk order for both colours: every term and truncation agrees.
                mirror_keeping_slots(original, &mirrored);
                game = mirrored;
                EXPECT_EQ(full_score(), score) << start << " walk " << walk << " step " << step;

                // Slots in FEN order: only the rook's truncation of the running sum
                // (and through it the per-colour finish) may depend on the order.
                game = original;
                std::string fen = mirror_fen();
                ASSERT_TRUE(read_fen(game, fen.c_str())) << fen;
                // FEN has no record of castlings made along the line.
                game.castlings_made[WHITE] = original.castlings_made[BLACK];
                game.castlings_made[BLACK] = original.castlings_made[WHITE];
                const int mirror_score = full_score();
                const int rooks = game.piece_count[WHITE][ROOK] + game.piece_count[BLACK][ROOK];
                if (mirror_score != score) {
                    order_differences++;
                    EXPECT_GT(rooks, 0) << fen;
                    EXPECT_LE(std::abs(mirror_score - score), 2 * rooks + 4) << fen;
                }
                game = original;

                if (!generate_moves(game, game_lists) || game_lists.list_start[game.ply + 1] == game_lists.list_start[game.ply]) break;
                int n = game_lists.list_start[game.ply + 1] - game_lists.list_start[game.ply];
                make_move(game, game_lists.moves[game_lists.list_start[game.ply] + test_random(n)]);
            }
        }
    }
    EXPECT_GT(positions, 500);
    std::printf("%d positions, %d differ by the order of the rook truncation\n", positions, order_differences);
}

}  // namespace

// The attack map: counts and piece bits of both colours on every square,
// with one x-ray segment behind an own slider moving along the same line.
#include <string>
#include <vector>

#include "engine/engine.h"
#include "eval/eval.h"
#include "movegen/movegen.h"
#include "search/search.h"
#include "support/engine_fixture.h"

namespace {

constexpr uint32_t K = ATTACK_KING, Q = ATTACK_QUEEN, R = ATTACK_ROOK, B = ATTACK_BISHOP, N = ATTACK_KNIGHT,
                   P = ATTACK_PAWN;

int sq(const char *name) { return square_from_text(name); }

using AttackMapTest = EngineTest;

TEST_F(AttackMapTest, WordsOfTheInitialPosition) {
    build_attack_map(game, eval_tables);
    struct Case {
        int colour;
        const char *square;
        uint32_t word;
    };
    const Case cases[] = {
        {WHITE, "e3", 2 | P},           {WHITE, "f3", 3 | P | N},
        {WHITE, "e2", 4 | N | B | Q | K}, {WHITE, "d4", 0},
        {WHITE, "a1", 0},               {WHITE, "b1", 1 | R},
        {BLACK, "e6", 2 | P},           {BLACK, "f6", 3 | P | N},
        {BLACK, "e7", 4 | N | B | Q | K}, {BLACK, "e3", 0},
    };
    for (const Case &c : cases) EXPECT_EQ(attack_word(eval_tables, c.colour, sq(c.square)), c.word) << c.square;
}

// Each case lists the white words of some squares of a position.
TEST_F(AttackMapTest, SliderLinesAndXrays) {
    struct Word {
        const char *square;
        uint32_t word;
    };
    struct Case {
        const char *fen;
        Word words[6];
    };
    const Case cases[] = {
        // Rook behind its own queen: direct rook attack on a2, an x-ray count beyond.
        {"4k3/8/8/8/8/8/Q7/R3K3 w - - 0 1",
         {{"a2", 1 | R}, {"a3", 2 | Q}, {"a8", 2 | Q}, {"a1", 1 | Q}, {"d1", 2 | R | K}}},
        // Three rooks in a row: each x-ray ends at the next piece, never a second one.
        {"4k3/8/8/8/8/R7/R7/R3K3 w - - 0 1",
         {{"a1", 2 | R}, {"a2", 2 | R}, {"a3", 2 | R}, {"a4", 2 | R}, {"a8", 2 | R}}},
        // A rook does not move diagonally: no x-ray for the bishop behind it.
        {"4k3/8/8/8/8/8/1R6/B3K3 w - - 0 1", {{"b2", 1 | B}, {"c3", 0}, {"b1", 1 | R}}},
        // An enemy blocker stops the line.
        {"4k3/8/8/8/8/8/r7/R3K3 w - - 0 1", {{"a2", 1 | R}, {"a3", 0}}},
        // A pawn blocker stops the line; the square beyond gets the pawn only.
        {"4k3/8/8/8/8/2P5/1B6/4K3 w - - 0 1", {{"c3", 1 | B}, {"d4", 1 | P}, {"e5", 0}}},
        // A king blocker stops the line too.
        {"7k/8/8/8/8/8/8/R3K3 w - - 0 1", {{"e1", 1 | R}, {"f1", 1 | K}, {"g1", 0}}},
        // Pawns on the edge files attack one square only.
        {"4k3/8/8/8/8/8/P6P/4K3 w - - 0 1", {{"b3", 1 | P}, {"g3", 1 | P}, {"a3", 0}, {"h3", 0}}},
        // Sixteen attacks on e4 (eight knights, seven queens and the king): the
        // count wraps to 0, the type bits stay. e6: two knights, three queens
        // and the x-ray of e3 through e5.
        {"7k/8/3N1N2/2NQQQN1/3Q1Q2/2NKQQN1/3N1N2/8 w - - 0 1", {{"e4", 0 | Q | N | K}, {"e6", 6 | N | Q}}},
        // A queen behind a bishop on a diagonal x-rays through it.
        {"4k3/8/8/8/8/2B5/1Q6/4K3 w - - 0 1", {{"c3", 1 | Q}, {"d4", 2 | B}, {"h8", 2 | B}}},
    };
    for (const Case &c : cases) {
        set_position(c.fen);
        build_attack_map(game, eval_tables);
        for (const Word &w : c.words) {
            if (!w.square) break;
            EXPECT_EQ(attack_word(eval_tables, WHITE, sq(w.square)), w.word) << c.fen << " " << w.square;
        }
    }
}

// Black pawns attack toward rank 1, and the rebuilt map forgets the last position.
TEST_F(AttackMapTest, BlackPawnsAndRebuild) {
    build_attack_map(game, eval_tables);
    set_position("4k3/8/8/4p3/8/8/8/4K3 b - - 0 1");
    build_attack_map(game, eval_tables);
    int pawn_squares = 0;
    for (int q = 0; q < 64; q++) {
        EXPECT_EQ(attack_word(eval_tables, WHITE, q) & P, 0u);
        if (attack_word(eval_tables, BLACK, q) & P) pawn_squares++;
    }
    EXPECT_EQ(pawn_squares, 2);
    EXPECT_EQ(attack_word(eval_tables, BLACK, sq("d4")), 1 | P);
    EXPECT_EQ(attack_word(eval_tables, BLACK, sq("f4")), 1 | P);
    EXPECT_EQ(attack_word(eval_tables, BLACK, sq("d6")), 0u);
}

// The attack words of a position worked out square by square: every piece
// adds one attack and its type's bit on each square it attacks, and a
// slider's ray that meets an own slider moving along the same line goes on
// for the count only, up to and including the next piece.
struct ReferenceMap {
    uint32_t word[2][64];
};

ReferenceMap reference_map(const Position &pos) {
    ReferenceMap map{};
    for (int square = 0; square < 64; square++) {
        const int type = pos.piece[square], colour = pos.colour[square];
        if (type == NO_PIECE) continue;
        uint32_t *word = map.word[colour];
        if (type == PAWN) {
            const int ahead = square_row(square) + (colour == WHITE ? -1 : 1), file = square_file(square);
            for (int side = -1; side <= 1; side += 2)
                if (file + side >= 0 && file + side < 8 && ahead >= 0 && ahead < 8)
                    word[ahead * 8 + file + side] = (word[ahead * 8 + file + side] + 1) | P;
            continue;
        }
        for (int i = direction_first[type]; i <= direction_last[type]; i++) {
            const int8_t *ray = square_rays.square[square][i];
            for (int k = 0; k < 8 && ray[k] >= 0; k++) {
                word[ray[k]] = (word[ray[k]] + 1) | attack_bit[type];
                if (!piece_slides[type]) break;   // one step for the knight and the king
                const int blocker = ray[k], blocker_type = pos.piece[blocker];
                if (blocker_type == NO_PIECE) continue;
                const bool along = i < 4 ? blocker_type == ROOK || blocker_type == QUEEN
                                         : blocker_type == BISHOP || blocker_type == QUEEN;
                if (pos.colour[blocker] == colour && along)
                    for (k++; k < 8 && ray[k] >= 0; k++) {
                        word[ray[k]] += 1;
                        if (pos.piece[ray[k]] != NO_PIECE) break;
                    }
                break;
            }
        }
    }
    for (int colour = WHITE; colour <= BLACK; colour++)
        for (int square = 0; square < 64; square++)
            map.word[colour][square] &= ATTACK_COUNT_MASK | K | Q | R | B | N | P;
    return map;
}

// Compares the built map with the reference on every square, and the sliders'
// activity from the build with the fresh slider_activity.
void expect_map_of_game(const char *where) {
    build_attack_map(game, eval_tables);
    const ReferenceMap map = reference_map(game);
    for (int colour = WHITE; colour <= BLACK; colour++)
        for (int square = 0; square < 64; square++)
            ASSERT_EQ(attack_word(eval_tables, colour, square), map.word[colour][square])
                << where << " colour " << colour << " " << square_name[square];
    for (int square = 0; square < 64; square++) {
        const int type = game.piece[square];
        if (type == BISHOP || type == ROOK || type == QUEEN) {
            ASSERT_EQ(eval_tables.activity[square], slider_activity(game, eval_tables, square, type, game.colour[square]))
                << where << " slider on " << square_name[square];
        }
    }
}

// The positions of random games from the test positions, the perft starts and
// a few of many pieces, each compared with the reference after every move.
TEST_F(AttackMapTest, SetsAgreeWithSquareBySquareWordsOverRandomGames) {
    std::vector<std::string> starts(deb_positions, deb_positions + 10);
    starts.insert(starts.end(), {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        // Batteries on every line: queens behind rooks and bishops, rooks doubled.
        "1k1r1r2/2q1b3/3b4/8/8/3B4/2Q1B3/1K1R1R2 w - - 0 1",
        // Sixteen attacks on e4: the count wraps to 0 while the type bits stay.
        "7k/8/3N1N2/2NQQQN1/3Q1Q2/2NKQQN1/3N1N2/8 w - - 0 1",
        // Many queens: lines crossing everywhere.
        "q2k3q/8/1Q4Q1/8/3qq3/8/1Q4Q1/Q2K3Q w - - 0 1",
    });
    uint64_t seed = 0x2545F4914F6CDD1Dull;
    int positions = 0;
    for (const std::string &fen : starts) {
        for (int game_number = 0; game_number < 3; game_number++) {
            set_position(fen.c_str());
            for (int ply = 0; ply < 60; ply++) {
                const std::string where = fen + " ply " + std::to_string(ply);
                expect_map_of_game(where.c_str());
                if (HasFatalFailure()) return;
                positions++;
                if (!generate_moves(game, game_lists)) break;
                const int first = game_lists.list_start[game.ply], count = game_lists.list_start[game.ply + 1] - first;
                if (count == 0) break;
                seed = seed * 6364136223846793005ull + 1442695040888963407ull;
                make_move(game, game_lists.moves[first + int((seed >> 33) % uint64_t(count))]);
            }
        }
    }
    EXPECT_GT(positions, 1000);
}

}  // namespace

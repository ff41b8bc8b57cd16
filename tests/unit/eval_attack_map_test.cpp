// The attack map: counts and piece bits of both colours on every square,
// with one x-ray segment behind an own slider moving along the same line.
#include "eval/eval.h"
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

}  // namespace

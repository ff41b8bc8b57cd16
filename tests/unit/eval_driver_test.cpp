// The evaluation driver: the insufficient-material draw, the lazy cut-off,
// and whole positions scored by hand from the rules.
#include "engine/engine.h"
#include "eval/eval.h"
#include "support/engine_fixture.h"

namespace {

constexpr int FULL = 1000000;

int score_of(const char *fen) {
    set_position(fen);
    prepare_evaluation(game, eval_tables);
    return evaluate(game, eval_tables, -FULL, FULL);
}

using EvalDriverTest = EngineTest;

TEST_F(EvalDriverTest, InsufficientMaterial) {
    struct Case {
        const char *fen;
        bool draw;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", true},
        {"4k3/8/8/8/8/8/8/3NK3 w - - 0 1", true},          // lone knight
        {"4k3/8/8/8/8/8/8/2NNK3 w - - 0 1", true},         // two knights
        {"3bk3/8/8/8/8/8/8/3NK3 w - - 0 1", true},         // knight against bishop
        {"3bk3/8/8/8/8/8/8/3BK3 b - - 0 1", true},         // bishops on opposite colours
        {"2b1k3/8/8/8/8/8/8/3BK3 w - - 0 1", true},        // bishops on the same colour
        {"4k3/8/8/8/8/8/8/2BNK3 w - - 0 1", false},        // bishop and knight
        {"4k3/8/8/8/8/8/8/2BBK3 w - - 0 1", false},        // two bishops
        {"4k3/8/8/8/8/8/8/1NNNK3 w - - 0 1", false},       // three knights
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", false},
        {"4k3/p7/8/8/8/8/8/3NK3 w - - 0 1", false},        // any pawn, even the weaker side's
        {"4k3/8/8/8/8/8/8/3RK3 w - - 0 1", false},
        {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", false},
    };
    for (const Case &c : cases) {
        set_position(c.fen);
        prepare_evaluation(game, eval_tables);
        int d = game.material[game.side] - game.material[game.opponent];
        if (c.draw) {
            // The draw comes before the lazy cut-off.
            EXPECT_EQ(evaluate(game, eval_tables, -FULL, FULL), 0) << c.fen;
            EXPECT_EQ(evaluate(game, eval_tables, d + 500, d + 501), 0) << c.fen;
        } else {
            EXPECT_NE(evaluate(game, eval_tables, -FULL, FULL), 0) << c.fen;
            EXPECT_EQ(evaluate(game, eval_tables, d + 500, d + 501), d) << c.fen;
        }
    }
}

TEST_F(EvalDriverTest, LazyCutOffBoundaries) {
    // Black to move, material level; the full score differs from the balance.
    set_position("r4rk1/4Rp2/6p1/1p1p1bNp/p1qP3P/2P1Q3/P4PP1/4R1K1 b - - 0 0");
    prepare_evaluation(game, eval_tables);
    const int d = game.material[game.side] - game.material[game.opponent];
    const int full = evaluate(game, eval_tables, -FULL, FULL);
    ASSERT_NE(full, d);
    struct Case {
        int alpha, beta;
        bool lazy;
    };
    const Case cases[] = {
        {d + 500, FULL, true},      {d + 499, FULL, false}, {-FULL, d - 500, true},
        {-FULL, d - 499, false},    {d + 499, d + 501, false}, {d - 2000, d + 2000, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(evaluate(game, eval_tables, c.alpha, c.beta), c.lazy ? d : full) << c.alpha << " " << c.beta;
}

// Whole positions, worked out term by term; the side to move only flips the sign.
TEST_F(EvalDriverTest, WholePositions) {
    struct Case {
        const char *white_to_move, *black_to_move;
        int expected;
    };
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
         "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1", 0},
        // Rook and king against king: white 5000 + 72, black -16.
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "4k3/8/8/8/8/8/8/R3K3 b - - 0 1", 5088},
        // Three undefended black knights attacked by one white knight: hanging
        // penalties 3, 3 + 10, 3 + 2; white's knight is defended by its pawn.
        {"7k/2n1n3/1n6/3N4/4P3/8/8/6K1 w - - 0 1", "7k/2n1n3/1n6/3N4/4P3/8/8/6K1 b - - 0 1", -5022},
        // A knight defended only by a rook (no bonus) against a hanging queen;
        // the white king pays for two open lines and its lost castling rights.
        {"6k1/8/8/1q6/3N4/8/8/3R2K1 w - - 0 1", "6k1/8/8/1q6/3N4/8/8/3R2K1 b - - 0 1", -1989},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(score_of(c.white_to_move), c.expected) << c.white_to_move;
        EXPECT_EQ(score_of(c.black_to_move), -c.expected) << c.black_to_move;
    }
}

}  // namespace

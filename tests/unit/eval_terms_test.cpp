// The per-piece terms: pawns, king safety, and the knight, bishop, rook and
// queen terms with slider activity. Each case is a small position whose
// value was worked out by hand from the rules.
#include <string>

#include "engine/engine.h"
#include "eval/eval.h"
#include "support/engine_fixture.h"

namespace {

int sq(const char *name) { return square_from_text(name); }

using EvalTermsTest = EngineTest;

// pawn_terms with a running sum of 0 for the pawn on the given square.
TEST_F(EvalTermsTest, PawnTerms) {
    struct Case {
        const char *fen, *square;
        int expected;
    };
    const Case cases[] = {
        // Doubled and isolated c-pawns: the rear one blocked by its twin, both passed.
        {"4k3/8/8/8/8/2P5/2P5/4K3 w - - 0 1", "c2", 9},
        {"4k3/8/8/8/8/2P5/2P5/4K3 w - - 0 1", "c3", 12},
        // e3 is backward on an open file (-4); d4, covered by e3, is passed and defended.
        {"4k3/8/8/8/3P4/4P3/8/4K3 w - - 0 1", "e3", 24},
        {"4k3/8/8/8/3P4/4P3/8/4K3 w - - 0 1", "d4", 38},
        // An enemy piece in front: the backward pawn pays 2 more, the isolated one
        // 14 instead of 12, a pawn that is neither pays nothing for it.
        {"4k3/8/8/8/3Pn3/4P3/8/4K3 w - - 0 1", "e3", 18},
        {"4k3/8/8/4n3/4P3/8/8/4K3 w - - 0 1", "e4", 14},
        {"4k3/8/8/3n4/3P4/4P3/8/4K3 w - - 0 1", "d4", 34},
        // Passed pawn on the seventh defended from d6: 64 + 26 + 34, the knight stops the race.
        {"7k/4P3/3P4/8/8/8/8/K6n w - - 0 1", "e7", 126},
        // The same with the black king in front: 64 - 1 + 24 + 34.
        {"4k3/4P3/3P4/8/8/8/8/K6n w - - 0 1", "e7", 122},
        // A black pawn guarding e5 stops the passed pawn; one beside it does not.
        {"4k3/8/3p4/8/4P3/8/8/4K3 w - - 0 1", "e4", -12},
        {"4k3/8/8/8/3pP3/8/8/4K3 w - - 0 1", "e4", 20},
        // Pressure: one knight attack costs 3.
        {"4k3/8/5n2/8/4P3/8/8/4K3 w - - 0 1", "e4", 16},
        // Pawn race: the king on a1 is out of the square (+8 x 16), on e7 it is not.
        {"8/8/8/4P3/8/8/8/k3K3 w - - 0 1", "e5", 160},
        {"8/4k3/8/4P3/8/8/8/4K3 w - - 0 1", "e5", 29},
        // Blocked by an own piece: -3 on d7, -1 on c7.
        {"4k3/3p4/3n4/8/8/8/8/4K3 b - - 0 1", "d7", 11},
        {"4k3/3p4/8/8/8/8/8/4K3 b - - 0 1", "d7", 14},
        {"4k3/2p5/2n5/8/8/8/8/4K3 b - - 0 1", "c7", 15},
        // An a-pawn with a b-pawn beside it is not isolated; the h-pawn is.
        {"4k3/8/8/8/8/8/PP5P/4K3 w - - 0 1", "a2", 32},
        {"4k3/8/8/8/8/8/PP5P/4K3 w - - 0 1", "h2", 16},
    };
    for (const Case &c : cases) {
        set_position(c.fen);
        build_attack_map(game, eval_tables);
        int q = sq(c.square), v = game.colour[q];
        int enemy_count = int(attack_word(eval_tables, v ^ 1, q) & ATTACK_COUNT_MASK);
        EXPECT_EQ(pawn_terms(game, eval_tables, v, q, 0, opponent_phase(game, v), enemy_count), c.expected) << c.fen << " " << c.square;
    }
}

TEST_F(EvalTermsTest, KingSafety) {
    struct Case {
        const char *fen;
        int colour, castled, expected;
    };
    const Case cases[] = {
        // Castled kingside behind f2, g2, h2: 12 for the shield, -2 for one flight square, +8.
        {"rnbqkbnr/pppppppp/8/8/8/8/5PPP/5RK1 w kq - 0 1", WHITE, 1, 18},
        // Never castled and unable to: -18 for the rights instead of +8.
        {"rnbqkbnr/pppppppp/8/8/8/8/5PPP/5RK1 w kq - 0 1", WHITE, 0, -8},
        // Without g2: shield 6, -4 for the king's file, two flight squares.
        {"rnbqkbnr/pppppppp/8/8/8/8/5P1P/5RK1 w kq - 0 1", WHITE, 1, 9},
        // Castled queenside: 6 instead of 8.
        {"rnbqkbnr/pppppppp/8/8/8/8/PPP5/2KR4 w kq - 0 1", WHITE, 1, 13},
        // Black king on g8: the pawns on f7, g7, h7 shield it.
        {"5rk1/5ppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQ - 0 1", BLACK, 1, 18},
        // The term is 0 against king and pawns, or king, pawns and one minor piece.
        {"4k3/pppppppp/8/8/8/8/5PPP/5RK1 w - - 0 1", WHITE, 1, 0},
        {"4kb2/pppppppp/8/8/8/8/5PPP/5RK1 w - - 0 1", WHITE, 1, 0},
    };
    for (const Case &c : cases) {
        set_position(c.fen);
        game.castlings_made[c.colour] = c.castled;
        build_attack_map(game, eval_tables);
        EXPECT_EQ(king_safety(game, eval_tables, c.colour, opponent_phase(game, c.colour)), c.expected) << c.fen;
    }
}

// Lost castling rights cost 2 (queenside), 4 (kingside) and 12 more for both,
// only while the enemy queen is on the board.
TEST_F(EvalTermsTest, CastlingRightsPenalties) {
    struct Case {
        const char *rights;
        int with_queen, without_queen;
    };
    const Case cases[] = {{"KQ", 0, 0}, {"K", -2, 0}, {"Q", -4, 0}, {"-", -18, 0}};
    int base[2] = {0, 0};
    const char *boards[2] = {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w ", "rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w "};
    for (const Case &c : cases) {
        for (int b = 0; b < 2; b++) {
            std::string fen = std::string(boards[b]) + c.rights + " - 0 1";
            set_position(fen.c_str());
            build_attack_map(game, eval_tables);
            int value = king_safety(game, eval_tables, WHITE, opponent_phase(game, WHITE));
            if (c.rights[0] == 'K' && c.rights[1] == 'Q') base[b] = value;
            EXPECT_EQ(value - base[b], b == 0 ? c.with_queen : c.without_queen) << fen;
        }
    }
    set_position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1");
    EXPECT_EQ(can_castle_kingside(game, WHITE), 1);
    EXPECT_EQ(can_castle_queenside(game, WHITE), 1);
    EXPECT_EQ(can_castle_kingside(game, BLACK), 1);
}

TEST_F(EvalTermsTest, SliderActivity) {
    struct Case {
        const char *fen, *square;
        int type, expected;
    };
    const Case cases[] = {
        // Knight in front of the queen on the rook's file: pin, 8 + 10 / 3.
        {"4q2k/8/8/4n3/8/K7/8/4R3 w - - 0 1", "e1", ROOK, 11},
        // An undefended rook behind the knight counts too, a defended one does not.
        {"4r2k/8/8/4n3/8/K7/8/4R3 w - - 0 1", "e1", ROOK, 11},
        {"4rk2/8/8/4n3/8/K7/8/4R3 w - - 0 1", "e1", ROOK, 3},
        // Knight pinned to the king: 12, or 16 when a pawn attacks it; 6 / 3 mobility.
        {"4k3/8/2n5/1B6/8/8/8/4K3 w - - 0 1", "b5", BISHOP, 14},
        {"4k3/8/2n5/1B1P4/8/8/8/4K3 w - - 0 1", "b5", BISHOP, 18},
        // Discovered attack by an own knight: 6 on the queen, 8 on the king.
        {"q3k3/8/8/8/N7/8/8/R6K w - - 0 1", "a1", ROOK, 8},
        {"k7/8/8/8/N7/8/8/R6K w - - 0 1", "a1", ROOK, 10},
        // No empty square on any line.
        {"4k3/8/8/8/8/8/1P6/B3K3 w - - 0 1", "a1", BISHOP, -3},
    };
    for (const Case &c : cases) {
        set_position(c.fen);
        build_attack_map(game, eval_tables);
        int q = sq(c.square);
        EXPECT_EQ(slider_activity(game, eval_tables, q, c.type, game.colour[q]), c.expected) << c.fen;
    }
}

// piece_terms with a running sum of 0.
TEST_F(EvalTermsTest, PieceTerms) {
    struct Case {
        const char *fen, *square;
        int expected;
    };
    const Case cases[] = {
        // Outpost on e5: +2 (no own e-pawn) +2 (no enemy pawn control ahead), 42, +4 near the king.
        {"4k3/8/8/4N3/3P4/8/8/4K3 w - - 0 1", "e5", 50},
        {"4k3/5p2/8/4N3/3P4/8/8/4K3 w - - 0 1", "e5", 49},
        {"4k3/8/8/4N3/3P4/8/4P3/4K3 w - - 0 1", "e5", 50},
        // Defended by another knight: +1.
        {"4k3/8/8/4N3/3P4/3N4/8/4K3 w - - 0 1", "e5", 51},
        // Rook on the seventh: +4, +2 half-open, +2 open, +10 against a bare king.
        {"4k3/R7/8/8/8/8/8/4K3 w - - 0 1", "a7", 62},
        {"4k3/R7/8/8/8/8/p7/4K3 w - - 0 1", "a7", 60},
        // An own pawn on the file: no open-file bonus at all, whatever black has there.
        {"4k3/R7/8/8/8/8/P7/4K3 w - - 0 1", "a7", 58},
        // Two rooks on d1 and f1: +2 each for the other's rook bit, +4 each for the pair.
        {"4k3/8/8/8/8/8/8/3R1R1K w - - 0 1", "d1", 64},
        {"4k3/8/8/8/8/8/8/3R1R1K w - - 0 1", "f1", 64},
        // Bishop pair (+8) on the long diagonal (+2), 60 + 9 / 3.
        {"4k3/8/8/8/8/8/1B6/1B2K3 w - - 0 1", "b2", 73},
        // Queen beside its king: 110 + 17 / 3.
        {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", "d1", 115},
        // Queen backed by rook and bishop (+1 +1), far from its king (-2), near the
        // enemy king (+5), two other pieces (+6): 110 + 20 / 3.
        {"4k3/8/4Q3/8/2B5/8/8/K3R3 w - - 0 1", "e6", 127},
    };
    for (const Case &c : cases) {
        set_position(c.fen);
        build_attack_map(game, eval_tables);
        int q = sq(c.square), v = game.colour[q];
        EXPECT_EQ(piece_terms(game, eval_tables, v, q, game.piece[q], 0, opponent_phase(game, v)), c.expected) << c.fen;
    }
}

// The rook's endgame bonus truncates the whole running sum toward zero.
TEST_F(EvalTermsTest, RookTruncatesTheRunningSum) {
    // Black has a queen and a rook against white: phase 0.5, bonus 5.0; a knight more: 0.575, 4.25.
    set_position("3qk2r/8/8/8/8/8/8/R3K3 w - - 0 1");
    build_attack_map(game, eval_tables);
    int a1 = sq("a1");
    int base = piece_terms(game, eval_tables, WHITE, a1, ROOK, 0, opponent_phase(game, WHITE));
    set_position("3qk1nr/8/8/8/8/8/8/R3K3 w - - 0 1");
    build_attack_map(game, eval_tables);
    double x = opponent_phase(game, WHITE);
    EXPECT_DOUBLE_EQ(x, 0.575);
    // Same lines for the rook; 4.25 is added and truncated from either side of zero.
    EXPECT_EQ(piece_terms(game, eval_tables, WHITE, a1, ROOK, 0, x), base - 5 + 4);
    EXPECT_EQ(piece_terms(game, eval_tables, WHITE, a1, ROOK, -200, x), -200 + base - 5 + 5);
}

}  // namespace

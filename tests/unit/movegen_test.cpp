// Generation order, en passant sources, castling legality, the king-capture
// signal and the attack tests.
#include <string>
#include <vector>

#include "engine/engine.h"
#include "movegen/movegen.h"
#include "support/engine_fixture.h"

namespace {

// The text holds the squares and a promotion letter but no capture, castling or en passant flag,
// so tests that care about flags compare Move words instead.
std::string text_of(Move m) {
    char out[6];
    return move_text(m, out);
}

// The list of a ply is the half-open range from list_start[ply] to list_start[ply + 1], so this is
// meaningful only after a generator has run at the current ply. The result is a copy and stays
// valid when a later call rewrites the shared lists.
std::vector<Move> current_list() {
    return std::vector<Move>(game_lists.moves + game_lists.list_start[game.ply],
                             game_lists.moves + game_lists.list_start[game.ply + 1]);
}

std::vector<std::string> texts(const std::vector<Move> &moves) {
    std::vector<std::string> out;
    for (Move m : moves) out.push_back(text_of(m));
    return out;
}

// Compares the whole word, so a move with the right squares but a missing or extra flag does not
// count as present.
bool contains(const std::vector<Move> &moves, Move m) {
    for (Move x : moves)
        if (x == m) return true;
    return false;
}

// A failed ASSERT returns from this helper only; the calling test is marked as failed but carries
// on with its next line.
void play(const char *text) {
    Move m = 0;
    ASSERT_TRUE(parse_move_text(game, game_lists, text, &m)) << text;
    ASSERT_TRUE(play_move(game, m)) << text;
}

using MovegenTest = EngineTest;

// No position is set here, so the test relies on the fixture supplying the initial one. Each pawn
// gives its single push before its double push, and the order of the knight's steps puts b1c3
// before b1a3 and g1h3 before g1f3.
TEST_F(MovegenTest, InitialPositionInSlotOrder) {
    ASSERT_EQ(generate_moves(game, game_lists), 1);
    const std::vector<std::string> expected = {
        "a2a3", "a2a4", "b2b3", "b2b4", "c2c3", "c2c4", "d2d3", "d2d4", "e2e3", "e2e4",
        "f2f3", "f2f4", "g2g3", "g2g4", "h2h3", "h2h4", "b1c3", "b1a3", "g1h3", "g1f3",
    };
    EXPECT_EQ(texts(current_list()), expected);
    EXPECT_EQ(current_list()[1], move_make(48, 32, PAWN));   // a double push is a plain pawn move
}

// The pawn on c7 (10) has three ways to promote: the push to c8 (2), then the captures on b8 (1)
// and d8 (3). Each gives a queen move followed by a knight move, which makes six entries ahead of
// the king's.
TEST_F(MovegenTest, PromotionsToQueenAndKnightOnly) {
    set_position("1r1r3k/2P5/8/8/8/8/8/7K w - -");
    ASSERT_EQ(generate_moves(game, game_lists), 1);
    std::vector<Move> list = current_list();
    // Stops the test before the loop below can index past the end of a list that came out too
    // short.
    ASSERT_GE(list.size(), 6u);
    const Move expected[6] = {
        move_make(10, 2, QUEEN) | MOVE_PROMOTION,
        move_make(10, 2, KNIGHT) | MOVE_PROMOTION,
        move_make(10, 1, QUEEN) | MOVE_PROMOTION | MOVE_CAPTURE,
        move_make(10, 1, KNIGHT) | MOVE_PROMOTION | MOVE_CAPTURE,
        move_make(10, 3, QUEEN) | MOVE_PROMOTION | MOVE_CAPTURE,
        move_make(10, 3, KNIGHT) | MOVE_PROMOTION | MOVE_CAPTURE,
    };
    for (int i = 0; i < 6; i++) EXPECT_EQ(list[i], expected[i]) << i;
    EXPECT_EQ(list.size(), 6u + 3u);   // and the king's three steps
}

TEST_F(MovegenTest, EnPassantFromTheLastMoveComesFirst) {
    // Both capturers, the one on the higher file first.
    set_position("4k3/3p4/8/2P1P3/8/8/8/4K3 b - -");
    // The push goes from 11 to 27, a difference of 16, so the square passed over is (11 + 27) / 2
    // = 19, d6. White's pawns on e5 (28) and c5 (26) can both capture there.
    play("d7d5");
    ASSERT_EQ(generate_moves(game, game_lists), 1);
    std::vector<Move> list = current_list();
    ASSERT_GE(list.size(), 2u);
    EXPECT_EQ(list[0], move_make(28, 19, PAWN) | MOVE_CAPTURE | MOVE_EN_PASSANT);
    EXPECT_EQ(list[1], move_make(26, 19, PAWN) | MOVE_CAPTURE | MOVE_EN_PASSANT);
}

TEST_F(MovegenTest, EnPassantFromTheFenSquareOnlyBeforeAnyMove) {
    const Move ep = move_make(28, 19, PAWN) | MOVE_CAPTURE | MOVE_EN_PASSANT;
    set_position("4k3/8/8/3pP3/8/8/8/4K3 w - d6");
    ASSERT_EQ(generate_moves(game, game_lists), 1);
    EXPECT_EQ(current_list()[0], ep);

    // Two passes bring white back to move, but the last move is no double push.
    make_move(game, 0);
    // Move 0 is the pass. With two of them made, the placement and side to move are as the FEN
    // gave them, so only the move history can explain a missing en passant capture.
    make_move(game, 0);
    ASSERT_EQ(generate_moves(game, game_lists), 1);
    EXPECT_FALSE(contains(current_list(), ep));
    // Passes are undone like other moves, one unmake for each make, so the game is back at its
    // root before the next position is set.
    unmake_move(game, 0);
    unmake_move(game, 0);

    // Without the FEN square the same placement offers none.
    set_position("4k3/8/8/3pP3/8/8/8/4K3 w - -");
    ASSERT_EQ(generate_moves(game, game_lists), 1);
    EXPECT_FALSE(contains(current_list(), ep));

    // A single step beside the pawn is no double push either.
    set_position("4k3/8/3p4/4P3/8/8/8/4K3 b - -");
    // From 19 to 27 is a difference of 8, not 16. The pawns end up placed just as in the first
    // position, yet no capture may be offered.
    play("d6d5");
    ASSERT_EQ(generate_moves(game, game_lists), 1);
    EXPECT_FALSE(contains(current_list(), ep));
}

// The knight on e2 shields its king from the rook on e8. The pseudo-legal list keeps its move to
// f4 (37), while the legal list drops every knight move and leaves the king's four steps, straight
// ones before diagonal ones.
TEST_F(MovegenTest, PinnedPieceIsOnlyPseudoLegal) {
    set_position("4r1k1/8/8/8/8/8/4N3/4K3 w - -");
    const Move knight_move = move_make(52, 37, KNIGHT);
    ASSERT_EQ(generate_pseudo_moves(game, game_lists), 1);
    EXPECT_TRUE(contains(current_list(), knight_move));
    ASSERT_EQ(generate_moves(game, game_lists), 1);
    EXPECT_FALSE(contains(current_list(), knight_move));
    EXPECT_EQ(texts(current_list()), (std::vector<std::string>{"e1f1", "e1d1", "e1f2", "e1d2"}));
}

// Pseudo-legal castling needs the right, empty squares between king and rook, and an own rook in
// the corner. Legal castling also needs the squares the king starts from, crosses and lands on to
// be free of attack. That is why an attack on b1, which only the rook crosses, does not forbid
// queenside.
TEST_F(MovegenTest, CastlingLegality) {
    const Move kingside = move_make(60, 62, KING) | MOVE_KINGSIDE;
    const Move queenside = move_make(60, 58, KING) | MOVE_QUEENSIDE;
    struct Case {
        const char *fen;
        bool pseudo_k, legal_k, pseudo_q, legal_q;
    };
    constexpr Case cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", true, true, true, true},
        {"4k3/4r3/8/8/8/8/8/R3K2R w KQ -", true, false, true, false},     // in check
        {"4kr2/8/8/8/8/8/8/R3K2R w KQ -", true, false, true, true},       // f1 attacked
        {"4k1r1/8/8/8/8/8/8/R3K2R w KQ -", true, false, true, true},      // g1 attacked
        {"1r2k3/8/8/8/8/8/8/R3K2R w KQ -", true, true, true, true},       // b1 attacked, allowed
        {"2r1k3/8/8/8/8/8/8/R3K2R w KQ -", true, true, true, false},      // c1 attacked
        {"3rk3/8/8/8/8/8/8/R3K2R w KQ -", true, true, true, false},       // d1 attacked
        {"4k3/8/8/8/8/8/8/R3KB1R w KQ -", false, false, true, true},      // f1 occupied
        {"4k3/8/8/8/8/8/8/RN2K1NR w KQ -", false, false, false, false},   // g1 and b1 occupied
        {"4k3/8/8/8/8/8/8/4K3 w KQ -", false, false, false, false},       // rooks missing
        {"4k3/8/8/8/8/8/8/R3K2R w - -", false, false, false, false},      // no rights
        {"4k3/8/8/8/8/8/8/R3K2n w KQ -", false, false, true, true},       // no rook on h1
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fen);
        set_position(c.fen);
        ASSERT_EQ(generate_pseudo_moves(game, game_lists), 1);
        // Copied before generate_moves runs, since that call writes its own list for the same ply.
        std::vector<Move> pseudo = current_list();
        EXPECT_EQ(contains(pseudo, kingside), c.pseudo_k);
        EXPECT_EQ(contains(pseudo, queenside), c.pseudo_q);
        // castling_is_legal is also asked about castlings that are not even pseudo-legal, such as
        // one with a missing rook, and must answer 0 for them without help from the generator.
        EXPECT_EQ(castling_is_legal(game, kingside), c.legal_k ? 1 : 0);
        EXPECT_EQ(castling_is_legal(game, queenside), c.legal_q ? 1 : 0);
        ASSERT_EQ(generate_moves(game, game_lists), 1);
        std::vector<Move> legal = current_list();
        EXPECT_EQ(contains(legal, kingside), c.legal_k);
        EXPECT_EQ(contains(legal, queenside), c.legal_q);
        if (c.legal_k && c.legal_q) {
            // Castling moves close the list, kingside first, so with both legal the kingside move
            // is second from the end.
            EXPECT_EQ(legal[legal.size() - 2], kingside);
        }
    }
    // Both castlings are legal in this position, so the refusals come from the move words: a king
    // move from e1 to g1 without the castling flag, and the zero move.
    set_position(cases[0].fen);
    EXPECT_EQ(castling_is_legal(game, move_make(60, 62, KING)), 0);
    EXPECT_EQ(castling_is_legal(game, 0), 0);
}

// With the same placement, white's KQ rights must not let black castle, while kq puts both black
// castlings at the end of the list.
TEST_F(MovegenTest, BlackCastlingUsesItsOwnRights) {
    set_position("r3k2r/8/8/8/8/8/8/R3K2R b KQ -");
    EXPECT_EQ(castling_is_legal(game, move_make(4, 6, KING) | MOVE_KINGSIDE), 0);
    set_position("r3k2r/8/8/8/8/8/8/R3K2R b kq -");
    ASSERT_EQ(generate_moves(game, game_lists), 1);
    std::vector<Move> legal = current_list();
    ASSERT_GE(legal.size(), 2u);
    EXPECT_EQ(legal[legal.size() - 2], move_make(4, 6, KING) | MOVE_KINGSIDE);
    EXPECT_EQ(legal[legal.size() - 1], move_make(4, 2, KING) | MOVE_QUEENSIDE);
}

// A return of 0 means the side to move could take the enemy king, so the position before it was
// illegal. The list must then be empty, with equal start and end, and not hold the moves found up
// to that point.
TEST_F(MovegenTest, CapturableKingEmptiesTheList) {
    const char *fens[] = {
        "4k3/3P4/8/8/8/8/8/4K3 w - -",   // pawn
        "4k3/8/3N4/8/8/8/8/4K3 w - -",   // knight
        "4k3/8/8/8/Q7/8/8/4K3 w - -",    // queen along a diagonal
        "4k3/8/8/8/8/8/8/4RK2 w - -",    // rook along a file
        "8/8/8/3kK3/8/8/8/8 w - -",      // king
        "4k3/8/8/8/8/8/5p2/4K3 b - -",   // black pawn
    };
    for (const char *fen : fens) {
        SCOPED_TRACE(fen);
        set_position(fen);
        EXPECT_EQ(generate_pseudo_moves(game, game_lists), 0);
        EXPECT_EQ(game_lists.list_start[1], game_lists.list_start[0]);
        EXPECT_EQ(generate_moves(game, game_lists), 0);
        EXPECT_EQ(game_lists.list_start[1], game_lists.list_start[0]);
    }
}

// Having no legal move still returns 1, unlike the king-capture signal, although the list is empty
// in both cases. Callers need in_check to tell mate from stalemate.
TEST_F(MovegenTest, MateAndStalemateGiveAnEmptyLegalList) {
    struct Case {
        const char *fen;
        int check;
    };
    constexpr Case cases[] = {
        {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq -", 1},
        {"7k/5Q2/6K1/8/8/8/8/8 b - -", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fen);
        set_position(c.fen);
        EXPECT_EQ(generate_moves(game, game_lists), 1);
        EXPECT_TRUE(current_list().empty());
        EXPECT_EQ(in_check(game), c.check);
    }
}

// A child's list begins where its parent's ends, so the parent's must be generated first and stays
// intact below it. White's 20 moves fill entries 0 to 19, and black's 20 replies to a2a3 fill 20
// to 39.
TEST_F(MovegenTest, ListsOfDeeperPliesFollowTheirParent) {
    ASSERT_EQ(generate_moves(game, game_lists), 1);
    Move m = current_list()[0];
    make_move(game, m);
    ASSERT_EQ(generate_moves(game, game_lists), 1);
    EXPECT_EQ(game_lists.list_start[1], 20);
    EXPECT_EQ(game_lists.list_start[2], 40);
    unmake_move(game, m);
}

// The tables are indexed by the difference between two squares numbered 16 to a row, plus 119.
// Differences run from -119 to 119, hence 239 entries.
TEST(AttackTables, Contents) {
    engine_init_once();
    int non_zero = 0;
    for (int i = 0; i < 239; i++) non_zero += attack_mask[i] != 0;
    // Eight directions of up to seven squares give 56 differences, and the knight's eight jumps
    // bring the total to 64.
    EXPECT_EQ(non_zero, 64);
    struct Case {
        int difference;
        int mask;
        int step;
    };
    // The step is the single move that repeats to cover the difference: 34 is two steps of 17, and
    // -105 is seven of -15. Knight jumps such as 14 have a mask but step 0, as there is nothing to
    // walk between. A difference of 8 is longer than a row and fits no line, so both entries are
    // 0.
    constexpr Case cases[] = {
        {1, 0x70, 1},    {-16, 0x70, -16}, {7, 0x30, 1},    {-112, 0x30, -16}, {15, 0x6A, 15},
        {-17, 0x6A, -17}, {34, 0x28, 17},  {-105, 0x28, -15}, {14, 0x04, 0},   {-33, 0x04, 0},
        {2 * 14, 0, 0},  {0, 0, 0},        {8, 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(attack_mask[c.difference + 119], c.mask) << c.difference;
        EXPECT_EQ(attack_step[c.difference + 119], c.step) << c.difference;
    }
}

// The colour is that of the attacker and is independent of the side to move: white is to move in
// every case, including those that ask about black's attacks. The target square may be empty or
// occupied, and a blocker is itself attacked, as the pawn on a5 shows.
TEST_F(MovegenTest, SquareAttacked) {
    struct Case {
        const char *fen;
        const char *square;
        int colour;
        int attacked;
    };
    constexpr Case cases[] = {
        // Pawns attack forward only, each colour its own way.
        {"4k3/8/8/8/4P3/8/8/4K3 w - -", "d5", WHITE, 1},
        {"4k3/8/8/8/4P3/8/8/4K3 w - -", "f5", WHITE, 1},
        {"4k3/8/8/8/4P3/8/8/4K3 w - -", "d3", WHITE, 0},
        {"4k3/8/8/8/4P3/8/8/4K3 w - -", "f3", WHITE, 0},
        {"4k3/8/8/8/4P3/8/8/4K3 w - -", "e5", WHITE, 0},
        {"4k3/8/8/4p3/8/8/8/4K3 w - -", "d4", BLACK, 1},
        {"4k3/8/8/4p3/8/8/8/4K3 w - -", "f4", BLACK, 1},
        {"4k3/8/8/4p3/8/8/8/4K3 w - -", "d6", BLACK, 0},
        // Sliders stop at the first piece of either colour.
        {"1k6/8/8/8/8/8/8/R3K3 w - -", "a8", WHITE, 1},
        {"1k6/8/8/P7/8/8/8/R3K3 w - -", "a8", WHITE, 0},
        {"1k6/8/8/p7/8/8/8/R3K3 w - -", "a8", WHITE, 0},
        {"1k6/8/8/p7/8/8/8/R3K3 w - -", "a5", WHITE, 1},
        {"1k6/8/8/8/8/8/8/R3K3 w - -", "b2", WHITE, 0},
        {"4k3/8/8/8/8/8/6b1/4K3 w - -", "a8", BLACK, 1},
        {"4k3/8/8/8/8/8/8/3QK3 w - -", "h5", WHITE, 1},
        {"4k3/8/8/8/8/8/8/3QK3 w - -", "h6", WHITE, 0},
        // Knights and kings ignore what stands between.
        {"4k3/8/8/8/PPP5/PNP5/PPP5/7K w - -", "a1", WHITE, 1},
        {"4k3/8/8/8/PPP5/PNP5/PPP5/7K w - -", "b1", WHITE, 0},
        {"4k3/8/8/8/8/8/8/4K3 w - -", "f2", WHITE, 1},
        {"4k3/8/8/8/8/8/8/4K3 w - -", "e3", WHITE, 0},
        {"4k3/8/8/8/8/8/8/4K3 w - -", "d7", BLACK, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.square);
        set_position(c.fen);
        EXPECT_EQ(square_attacked(game, square_from_text(c.square), c.colour), c.attacked);
    }
}

}  // namespace

// Reading coordinate move text into the legal move it names, and back.
#include <string>

#include "engine/engine.h"
#include "movegen/movegen.h"
#include "support/engine_fixture.h"

namespace {

// Six characters hold the longest text, such as e7e8q: two squares, a promotion letter and the
// terminator. The returned string is built before the local buffer goes away.
std::string text_of(Move m) {
    char out[6];
    return move_text(m, out);
}

using MoveParseTest = EngineTest;

constexpr const char *castling_fen = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -";

TEST_F(MoveParseTest, ParsesTextsIntoLegalMoves) {
    struct Case {
        const char *fen;
        const char *text;
        Move move;   // 0: refused
    };
    // Squares count from a8 as 0, eight to a row, so e2 is row 6, file 4, or 6 * 8 + 4 = 52, and
    // e4 is 36. The text e1g1 is refused from the start position, where f1 and g1 are occupied,
    // and accepted once the path is clear. The o-o forms take the king's squares from the side to
    // move: 60 to 62 for white, 4 to 6 for black.
    const Case cases[] = {
        {start_fen, "e2e4", move_make(52, 36, PAWN)},
        {start_fen, "e2e4+", move_make(52, 36, PAWN)},
        {start_fen, "g1f3", move_make(62, 45, KNIGHT)},
        {start_fen, "e2e5", 0},
        {start_fen, "e1g1", 0},
        {start_fen, "o-o", 0},
        {start_fen, "E2E4", 0},
        {start_fen, "e2", 0},
        {start_fen, "", 0},
        {castling_fen, "e1g1", move_make(60, 62, KING) | MOVE_KINGSIDE},
        {castling_fen, "o-o", move_make(60, 62, KING) | MOVE_KINGSIDE},
        {castling_fen, "o-o-o", move_make(60, 58, KING) | MOVE_QUEENSIDE},
        {castling_fen, "O-O", 0},
        {castling_fen, "O-O-O", 0},
        {castling_fen, "o-o ", 0},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "o-o-o", move_make(4, 2, KING) | MOVE_QUEENSIDE},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "o-o", move_make(4, 6, KING) | MOVE_KINGSIDE},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "e5d6", move_make(28, 19, PAWN) | MOVE_CAPTURE | MOVE_EN_PASSANT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " '" + c.text + "'");
        set_position(c.fen);
        // The marker value shows that a refused text leaves the output move untouched, which
        // starting from 0 could not tell apart from a parser that clears it.
        Move m = 0xdeadu;
        EXPECT_EQ(parse_move_text(game, game_lists, c.text, &m), c.move != 0);
        EXPECT_EQ(m, c.move != 0 ? c.move : 0xdeadu);
    }
}

TEST_F(MoveParseTest, PromotionLetterChoosesThePiece) {
    struct Case {
        const char *text;
        int piece;
        const char *written;
    };
    // Only the fifth character chooses the piece: either case works, an absent or unknown letter
    // means a queen, and the trailing q of e7e8nq has no effect. Rook and bishop parse here even
    // though the generator lists promotions to queen and knight only.
    constexpr Case cases[] = {
        {"e7e8", QUEEN, "e7e8q"},  {"e7e8q", QUEEN, "e7e8q"}, {"e7e8N", KNIGHT, "e7e8n"},
        {"e7e8n", KNIGHT, "e7e8n"}, {"e7e8r", ROOK, "e7e8r"},  {"e7e8B", BISHOP, "e7e8b"},
        {"e7e8x", QUEEN, "e7e8q"}, {"e7e8nq", KNIGHT, "e7e8n"},
    };
    set_position("1k6/4P3/8/8/8/8/8/4K3 w - -");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Move m = 0;
        ASSERT_TRUE(parse_move_text(game, game_lists, c.text, &m));
        EXPECT_EQ(m, move_make(12, 4, c.piece) | MOVE_PROMOTION);
        EXPECT_EQ(text_of(m), c.written);
    }
}

// Every generated move reads back from its own text as the same word.
TEST_F(MoveParseTest, EveryGeneratedMoveRoundTrips) {
    const char *fens[] = {
        start_fen,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -",
        "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - -",
        "rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6",
    };
    for (const char *fen : fens) {
        SCOPED_TRACE(fen);
        set_position(fen);
        ASSERT_EQ(generate_moves(game, game_lists), 1);
        int count = game_lists.list_start[1];
        Move moves[MAX_PLY_MOVES];
        // parse_move_text is handed the same game_lists, so the moves are copied out first and the
        // loop below does not depend on what those calls leave there.
        for (int i = 0; i < count; i++) moves[i] = game_lists.moves[i];
        for (int i = 0; i < count; i++) {
            Move m = 0;
            ASSERT_TRUE(parse_move_text(game, game_lists, text_of(moves[i]).c_str(), &m)) << text_of(moves[i]);
            EXPECT_EQ(m, moves[i]) << text_of(moves[i]);
        }
    }
}

}  // namespace

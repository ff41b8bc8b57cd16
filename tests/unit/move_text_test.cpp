// Writing the coordinate text of a move.
#include <string>

#include "support/engine_fixture.h"

namespace {

std::string text_of(Move m) {
    // Five characters at most, as in g7h8n, and the ending zero.
    char out[6];
    return move_text(m, out);
}

TEST(MoveText, WritesCastlingEnPassantAndCaptures) {
    EXPECT_EQ(text_of(move_make(4, 2, KING) | MOVE_QUEENSIDE), "e8c8");
    // Squares count row by row from a8 = 0, so 28 = 3 * 8 + 4 is e5.
    EXPECT_EQ(text_of(move_make(28, 19, PAWN) | MOVE_CAPTURE | MOVE_EN_PASSANT), "e5d6");
    EXPECT_EQ(text_of(move_make(14, 7, KNIGHT) | MOVE_CAPTURE | MOVE_PROMOTION), "g7h8n");
    EXPECT_EQ(text_of(move_make(63, 7, ROOK) | MOVE_CAPTURE), "h1h8");
}

}  // namespace

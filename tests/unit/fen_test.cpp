// Reading FEN text into the Position and writing the key text back.
#include <cstring>
#include <memory>
#include <string>

#include "engine/engine.h"
#include "movegen/movegen.h"
#include "support/engine_fixture.h"

namespace {

void play(const char *text) {
    Move m = 0;
    ASSERT_TRUE(parse_move_text(game, game_lists, text, &m)) << text;
    ASSERT_TRUE(play_move(game, m)) << text;
}

std::string fen_text() {
    char out[256];
    write_fen(game, out);
    return out;
}

using FenTest = EngineTest;

TEST_F(FenTest, WritesTheKeyText) {
    struct Case {
        const char *fen;
        const char *moves[3];
        const char *written;
    };
    const Case cases[] = {
        // Rights in the order Q, K, q, k and nothing after them.
        {start_fen, {}, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w QKqk"},
        // The en-passant field names the square behind the pawn's origin.
        {start_fen, {"e2e4"}, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b QKqk e1"},
        {start_fen, {"e2e4", "e7e5"}, "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w QKqk e8"},
        // Any pawn move fills it, a single step too; "-" for the rights stays.
        {"4k3/8/8/8/8/8/4P3/4K3 w - -", {"e2e3"}, "4k3/8/8/8/8/4P3/8/4K3 b - e1"},
        // A piece move leaves no field; trailing "-" and blanks go.
        {"4k3/8/8/8/8/8/4P3/4K3 w - -", {"e1d1"}, "4k3/8/8/8/8/8/4P3/3K4 b"},
        {"4b3/2R3B1/5P2/pk5p/2p2r1P/P1K5/1P6/8 w - - 0 63", {}, "4b3/2R3B1/5P2/pk5p/2p2r1P/P1K5/1P6/8 w"},
        {"K6k", {}, "K6k/8/8/8/8/8/8/8 w"},
        // Rights of a king or rook away from home are kept but not written.
        {"r3k2r/8/8/8/8/8/8/R4K1R w KQkq -", {}, "r3k2r/8/8/8/8/8/8/R4K1R w qk"},
        {"1r2k2r/8/8/8/8/8/8/R3K3 w KQkq -", {}, "1r2k2r/8/8/8/8/8/8/R3K3 w Qk"},
        // A promotion is no pawn move.
        {"4k3/1P6/8/8/8/8/8/4K3 w - -", {"b7b8q"}, "1Q2k3/8/8/8/8/8/8/4K3 b"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fen);
        set_position(c.fen);
        for (const char *m : c.moves)
            if (m) play(m);
        EXPECT_EQ(fen_text(), c.written);
    }
}

TEST_F(FenTest, AcceptedTexts) {
    struct Case {
        const char *fen;
        int side;
        int castling;
        int ep_square;
    };
    const Case cases[] = {
        {"K6k", WHITE, 0, 0},
        {"K6k -", WHITE, 0, 0},
        {"K6k b", BLACK, 0, 0},
        {"\n  K6k   b\n\nKQ  - 0 1 more words", BLACK, 3, 0},
        {"K6k w KK", WHITE, 2, 0},
        {"K6k w kqQK", WHITE, 15, 0},
        {"rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6", WHITE, 15, 19},
        // Only the first two characters of the en-passant token count.
        {"rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w - d6junk", WHITE, 0, 19},
        {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3", BLACK, 0, 43},
        // Digits may run past the last square when no piece stands there.
        {"k7/8/8/8/8/8/8/7K8888", WHITE, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fen);
        ASSERT_TRUE(read_fen(game, c.fen));
        EXPECT_EQ(game.side, c.side);
        EXPECT_EQ(game.opponent, c.side ^ 1);
        EXPECT_EQ(game.castling, c.castling);
        EXPECT_EQ(game.fen_ep_square, c.ep_square);
        EXPECT_TRUE(board_is_consistent(game));
    }
    ASSERT_TRUE(read_fen(game, "K6k"));
    EXPECT_EQ(game.king_square[WHITE], 0);
    EXPECT_EQ(game.king_square[BLACK], 7);
}

TEST_F(FenTest, AcceptedTextStartsANewGameLine) {
    play("e2e4");
    play("e7e5");
    game.learning_done = 1;
    ASSERT_TRUE(read_fen(game, "K6k w - -"));
    EXPECT_EQ(game.game_ply, 0);
    EXPECT_EQ(game.line_length, 0);
    EXPECT_EQ(game.learning_done, 0);
    EXPECT_EQ(game.line[1], 0u);
    EXPECT_EQ(game.undo[1].castling_before, 0);
    EXPECT_EQ(last_move(game), 0u);
}

// The longest text that fits the buffer with its terminator.
TEST_F(FenTest, TextOfBufferSizeMinusOneIsAccepted) {
    std::string text = "K6k w";
    text.resize(FEN_BUFFER_SIZE - 1, ' ');
    EXPECT_TRUE(read_fen(game, text.c_str()));
}

TEST_F(FenTest, RefusedTextsLeaveEverythingAsItWas) {
    const std::string too_long = std::string(start_fen) + std::string(FEN_BUFFER_SIZE, ' ');
    const std::string too_long_pieces = std::string(FEN_BUFFER_SIZE, '/') + "K6k";
    const char *cases[] = {
        "",
        "   \n ",
        "KK6k",                          // two white kings
        "K7",                            // no black king
        "K6k/PPPPPPPP/PPPPPPPP/N",       // 17 white pieces
        "K6k/8/8/8/8/8/8/8/n",           // a piece beyond h1
        "K6kx",                          // unknown character
        "K6k\tw",                        // a tab is no separator
        "K6k white",
        "K6k W",
        "K6k ww",
        "K6k w KQx",
        "K6k w -Q",                      // "-" means none only on its own
        "K6k w --",
        "P6k/8/8/8/8/8/8/K7",            // pawns on the first or last rank
        "K6k/8/8/8/8/8/8/p7",
        "rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR b KQkq d6",   // not rank 3
        "rnbqkbnr/pppppppp/8/4P3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6",    // no pawn behind
        "rnbqkbnr/pppp1ppp/8/2p1P3/8/8/PPPP1PPP/RNBQKBNR w KQkq c6",  // c7 not empty
        "rnbqkbnr/pp1p1ppp/2n5/2p1P3/8/8/PPPP1PPP/RNBQKBNR w KQkq c6", // c6 not empty
        "rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq e",
        "rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq i6",
        too_long.c_str(),
        too_long_pieces.c_str(),
    };
    set_position("r3k2r/pp3ppp/8/3pP3/8/8/PP3PPP/R3K2R w KQkq d6");
    play("e1g1");
    auto before = std::unique_ptr<Position>(new Position(game));
    for (const char *text : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(read_fen(game, text));
        EXPECT_EQ(memcmp(before.get(), &game, sizeof game), 0);
    }
    EXPECT_FALSE(read_fen(game, nullptr));
    EXPECT_EQ(memcmp(before.get(), &game, sizeof game), 0);
}

}  // namespace

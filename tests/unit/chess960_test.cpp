// Chess960: perft against the peer engine's table, castling moves and their
// text, the FEN forms read and written back, the rights' rooks and keys.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "eval/eval.h"
#include "movegen/movegen.h"
#include "support/engine_fixture.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr uint64_t RESTORE_NODE_CAP = 3000;
#else
constexpr uint64_t RESTORE_NODE_CAP = 30000;
#endif


void set_chess960(const char *fen) {
    game.ply = 0;
    ASSERT_TRUE(read_fen(game, fen, true)) << fen;
}

// The rook and bishop promotions beside each queen promotion of the list:
// the table counts all four pieces, the generator offers the queen and the
// knight only.
std::vector<Move> with_every_promotion(int begin, int end) {
    std::vector<Move> moves;
    for (int i = begin; i < end; i++) {
        Move m = game_lists.moves[i];
        moves.push_back(m);
        if (move_is_promotion(m) && move_placed(m) == QUEEN) {
            moves.push_back((m & ~Move(7 << 12)) | Move(ROOK) << 12);
            moves.push_back((m & ~Move(7 << 12)) | Move(BISHOP) << 12);
        }
    }
    return moves;
}

// Legal-move perft; with restore set, every make is also recounted and every
// unmake must give back the whole Position.
Position saved_positions[8];
uint64_t perft(int depth, bool restore, bool *ok) {
    if (!generate_moves(game, game_lists)) return 0;
    std::vector<Move> moves =
        with_every_promotion(game_lists.list_start[game.ply], game_lists.list_start[game.ply + 1]);
    if (depth == 1 && !restore) return moves.size();
    uint64_t nodes = 0;
    for (Move m : moves) {
        Position &saved = saved_positions[game.ply];
        if (restore) saved = game;
        make_move(game, m);
        if (restore && !board_is_consistent(game)) *ok = false;
        nodes += depth == 1 ? 1 : perft(depth - 1, restore, ok);
        unmake_move(game, m);
        if (restore && memcmp(&saved, &game, sizeof game) != 0) *ok = false;
        if (!*ok) return nodes;
    }
    return nodes;
}

class Chess960Test : public EngineTest {};

TEST_F(Chess960Test, PerftMatchesThePeerEnginesTable) {
    std::vector<PerftRecord> records = read_perft_table(PELGRIN_TEST_DATA "/perft960.txt");
    ASSERT_GE(records.size(), 10u) << "no Chess960 perft data";
    for (const PerftRecord &r : records) {
        SCOPED_TRACE(r.fen);
        set_chess960(r.fen.c_str());
        for (size_t d = 1; d <= r.counts.size() && r.counts[d - 1] <= PERFT_TABLE_NODE_CAP; d++) {
            bool ok = true;
            bool restore = r.counts[d - 1] <= RESTORE_NODE_CAP;
            ASSERT_EQ(perft(int(d), restore, &ok), r.counts[d - 1]) << "depth " << d;
            ASSERT_TRUE(ok) << "depth " << d << ": make and unmake disagree with the recount";
        }
    }
}

// Each castling as king-takes-rook text: where king and rook end up, and the
// castling word "o-o" or "o-o-o" naming the same move.
TEST_F(Chess960Test, CastlingMovesKingAndRookToTheirTargets) {
    struct Case {
        const char *fen;
        const char *text;
        const char *word;
        const char *king_to;
        const char *rook_to;
    } cases[] = {
        // King and rook swap squares
        {"nrbbqkrn/pppppppp/8/8/8/8/PPPPPPPP/NRBBQKRN w GBgb - 0 1", "f1g1", "o-o", "g1", "f1"},
        // King b1, kingside rook next to it
        {"rkr4q/ppppp1pp/8/5p2/5P2/8/PPPPP1PP/RKR4Q w CAca - 0 1", "b1c1", "o-o", "g1", "f1"},
        // The king stays on g1; from g1 to c1 the other way
        {"r5kr/pp1ppppp/8/2p5/8/8/PPPPPP1P/R5KR w HAha - 0 1", "g1h1", "o-o", "g1", "f1"},
        {"r5kr/pp1ppppp/8/2p5/8/8/PPPPPP1P/R5KR w HAha - 0 1", "g1a1", "o-o-o", "c1", "d1"},
        // King b8 steps toward the h-file for the queenside
        {"rk5r/1ppppppp/8/p7/P7/8/1PPPPPPP/RK5R b HAha - 0 1", "b8a8", "o-o-o", "c8", "d8"},
        // Rooks already on their targets
        {"3rk2r/1pp2ppp/8/8/3pP3/8/1PP2PPP/R3KR2 b FAhd - 0 1", "e8d8", "o-o-o", "c8", "d8"},
        {"3rk2r/1pp2ppp/8/8/8/8/1PP2PPP/R3KR2 w FAhd - 0 1", "e1f1", "o-o", "g1", "f1"},
        // Kings landing where their rooks stood
        {"2r1k2r/8/8/8/8/8/8/R2K2R1 w GAhc - 0 1", "d1g1", "o-o", "g1", "f1"},
        {"2r1k2r/8/8/8/8/8/8/R2K2R1 b GAhc - 0 1", "e8c8", "o-o-o", "c8", "d8"},
        // Standard placement in Chess960: the king takes its rook
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1h1", "o-o", "g1", "f1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8a8", "o-o-o", "c8", "d8"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.text);
        set_chess960(c.fen);
        Position start = game;
        Move m = 0, named = 0;
        ASSERT_TRUE(parse_move_text(game, game_lists, c.text, &m));
        ASSERT_TRUE(move_is_castling(m));
        ASSERT_TRUE(parse_move_text(game, game_lists, c.word, &named));
        EXPECT_EQ(named, m);
        char text[8];
        EXPECT_STREQ(move_text(m, text), c.text);
        int king_to = square_from_text(c.king_to), rook_to = square_from_text(c.rook_to);
        make_move(game, m);
        EXPECT_TRUE(board_is_consistent(game));
        EXPECT_EQ(game.piece[king_to], KING);
        EXPECT_EQ(game.colour[king_to], game.opponent);
        EXPECT_EQ(game.piece[rook_to], ROOK);
        EXPECT_EQ(game.colour[rook_to], game.opponent);
        EXPECT_EQ(game.castling & castling_rights_of(game.opponent), 0);
        EXPECT_EQ(game.castlings_made[game.opponent], 1);
        unmake_move(game, m);
        EXPECT_EQ(memcmp(&start, &game, sizeof game), 0);
    }
}

// What stands in the way: a square attacked on the king's path, check, a
// piece on the path, the king landing attacked once its rook has gone. The
// rook may cross an attacked square. The king's plain step to its target is
// not a castling text in Chess960.
TEST_F(Chess960Test, CastlingRefusedWhereTheRulesForbidIt) {
    struct Case {
        const char *fen;
        const char *text;
        bool legal;
    } cases[] = {
        {"4k3/8/8/8/1b6/8/8/RK5R w HA - 0 1", "b1h1", false},      // e1 attacked on the way to g1
        {"4k3/8/8/8/1b6/8/8/RK5R w HA - 0 1", "b1a1", true},
        {"4k3/8/8/8/8/8/1r6/R2K4 w A - 0 1", "d1a1", true},        // only the rook crosses b1
        {"4k3/8/8/8/8/8/8/qR3K2 w B - 0 1", "f1b1", false},        // c1 attacked once b1 is empty
        {"1r4k1/8/8/8/8/8/8/RK5R w HA - 0 1", "b1h1", false},      // out of check
        {"1r4k1/8/8/8/8/8/8/RK5R w HA - 0 1", "b1a1", false},
        {"rkr4q/ppppp1pp/8/5p2/5P2/8/PPPPP1PP/RKR4Q w CAca - 0 1", "b1a1", false},   // c1 holds the other rook
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", false},   // the standard text
        {"r3k2r/8/8/8/8/8/8/R3K2R w Qkq - 0 1", "e1h1", false},    // no right
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.text);
        set_chess960(c.fen);
        Move m;
        EXPECT_EQ(parse_move_text(game, game_lists, c.text, &m), c.legal);
    }
    // A king step onto the square next to it is a king step, not castling.
    set_chess960("4k3/8/8/8/8/8/8/R4K2 w A - 0 1");
    Move m;
    ASSERT_TRUE(parse_move_text(game, game_lists, "f1e1", &m));
    EXPECT_FALSE(move_is_castling(m));
}

TEST_F(Chess960Test, FenRightsReadAndWrittenBackInTheirForm) {
    const char *round_trips[] = {
        "nrbbqkrn/pppppppp/8/8/8/8/PPPPPPPP/NRBBQKRN w GBgb",     // Shredder-FEN
        "qbbnrkrn/pppppppp/8/8/8/8/PPPPPPPP/QBBNRKRN w KQkq",     // X-FEN
        "rr2k1r1/8/8/8/8/8/8/RR2K1R1 w KBkb",                     // X-FEN, an inner rook by its file
        "rr2k1r1/8/8/8/8/8/8/RR2K1R1 w GBgb",                     // the same rights in Shredder-FEN
        "3rk2r/1pp2ppp/8/8/8/8/1PP2PPP/R3KR2 b Fhd",
        "rk5r/1ppppppp/8/p7/P7/8/1PPPPPPP/RK5R b -",
    };
    for (const char *fen : round_trips) {
        SCOPED_TRACE(fen);
        set_chess960(fen);
        char out[FEN_BUFFER_SIZE];
        write_fen(game, out);
        // The writer leaves off a trailing "-".
        std::string expected(fen);
        if (expected.size() > 2 && expected.compare(expected.size() - 2, 2, " -") == 0) expected.resize(expected.size() - 2);
        EXPECT_EQ(std::string(out), expected);
    }
    // The same position in either form has the same rights and keys.
    set_chess960("rr2k1r1/8/8/8/8/8/8/RR2K1R1 w KBkb");
    Position x_fen = game;
    set_chess960("rr2k1r1/8/8/8/8/8/8/RR2K1R1 w GBgb");
    EXPECT_EQ(game.castling, x_fen.castling);
    EXPECT_EQ(game.hash, x_fen.hash);
    EXPECT_EQ(game.castling_rule[castling_rule_index(WHITE, false)].rook, square_from_text("b1"));
    EXPECT_EQ(game.castling_rule[castling_rule_index(BLACK, false)].rook, square_from_text("b8"));
}

TEST_F(Chess960Test, FenRightsThatNameNoRookAreRefused) {
    const char *refused[] = {
        "4k3/8/8/8/8/8/8/R3K3 w K",        // no rook toward the h-file
        "4k3/8/8/8/8/8/8/R3K3 w B",        // no rook on the b-file
        "4k3/8/8/8/8/8/8/R3K2R w E",       // the king's own file
        "4k3/8/8/8/8/8/4K3/R6R w HA",      // the king off its back rank
        "4k3/8/8/8/8/8/8/R3K1RR w HG",     // two rights toward the h-file
        "4k3/8/8/8/8/8/8/R3K2R w HX",
        "4k3/8/8/8/8/8/8/R3K2r w H",       // a black rook for a white right
    };
    for (const char *fen : refused) EXPECT_FALSE(read_fen(game, fen, true)) << fen;
    // Standard chess reads only K, Q, k, q.
    EXPECT_FALSE(read_fen(game, "4k3/8/8/8/8/8/8/R3K2R w HA"));
}

// A right names its rook: its state and keys tell the b1 rook from the a1
// one, and only that rook's moving or capture gives the right up.
TEST_F(Chess960Test, RightsFollowTheirOwnRook) {
    const char *on_a = "1r1k4/8/8/8/8/8/8/RRK5 w A - 0 1";
    const char *on_b = "1r1k4/8/8/8/8/8/8/RRK5 w B - 0 1";
    set_chess960(on_a);
    Position a = game;
    set_chess960(on_b);
    EXPECT_EQ(a.castling, game.castling);
    EXPECT_NE(a.hash, game.hash);
    EXPECT_NE(eval_cache_key(a), eval_cache_key(game));
    // Standard chess keeps its keys: none of the Chess960 key in them.
    read_fen(game, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq");
    uint64_t standard = game.hash;
    set_chess960("r3k2r/8/8/8/8/8/8/R3K2R w KQkq");
    EXPECT_EQ(game.hash ^ game.castling_key, standard);
    EXPECT_NE(game.hash, standard);

    struct Case {
        const char *fen;
        const char *text;
        int rights_after;
    } cases[] = {
        {on_b, "a1a7", CASTLE_WHITE_QUEENSIDE},   // the other rook moves
        {on_b, "b1b7", 0},
        {on_b, "c1c2", 0},
        {"1r6/8/8/8/8/8/k7/1RK5 b B - 0 1", "b8b1", 0},   // taken
        {"7k/8/8/8/8/8/2n5/RRK5 b B - 0 1", "c2a1", CASTLE_WHITE_QUEENSIDE},   // the other one taken
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.text);
        set_chess960(c.fen);
        Move m;
        ASSERT_TRUE(parse_move_text(game, game_lists, c.text, &m));
        make_move(game, m);
        EXPECT_EQ(game.castling, c.rights_after);
        unmake_move(game, m);
    }
}

}  // namespace

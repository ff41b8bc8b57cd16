// The move picker's stages and the quiescence search's capture order.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/engine.h"
#include "support/engine_fixture.h"
#include "movegen/movegen.h"
#include "search/search_internal.h"

namespace {

Move mv(int from, int to, int placed, Move flags = 0) { return move_make(from, to, placed) | flags; }
constexpr Move CAPTURE = MOVE_CAPTURE, PROMOTION = MOVE_PROMOTION, EN_PASSANT = MOVE_EN_PASSANT | MOVE_CAPTURE;

// Squares of the ordering position below.
enum { B8 = 1, C8 = 2, B7 = 9, D6 = 19, H6 = 23, D5 = 27, E5 = 28, G5 = 30, D4 = 35, C3 = 42, D3 = 43,
       C2 = 50, D2 = 51, E2 = 52, F2 = 53, D1 = 59, E1 = 60, F1 = 61 };

// Ordering value of a capture right after a position set-up: there is no last
// move, and its destination counts as a8, so captures there carry the
// recapture bonus.
int capture_value(Move m) {
    if (!(m & MOVE_CAPTURE)) return 0;
    return piece_value[game.piece[move_to(m)]] - move_placed(m) + (move_to(m) == 0 ? 5000 : 0);
}

// White: king e1, queen d2, pawns e5 and b7. Black: king h8, rook c8, pawn d5, knight c3.
const char *const ORDERING_FEN = "2r4k/1P6/8/3pP3/8/2n5/3Q4/4K3 w - - 0 1";

class MovePickerTest : public EngineTest {
protected:
    Worker &w = engine_worker();
    void SetUp() override {
        EngineTest::SetUp();
        set_position(ORDERING_FEN);
        load_game();
    }
    // The worker at the game position, its ordering tables empty.
    void load_game() { worker_start(w, game, SearchLimits{}); }
    // Puts list as the move list of ply 0.
    void set_list(const std::vector<Move> &list) {
        w.move_stack.list_start[0] = 0;
        w.move_stack.list_start[1] = int(list.size());
        for (size_t i = 0; i < list.size(); i++) w.move_stack.moves[i] = list[i];
    }
    struct Picked {
        std::vector<Move> moves;
        std::vector<int> from_tree;
    };
    Picked pick_all(Move hash_move, bool on_tree = false) {
        MovePicker picker = {};
        picker.hash_move = hash_move;
        picker.on_tree = on_tree;
        Picked out;
        Move m;
        while (pick_next_move(w, &picker, &m)) {
            out.moves.push_back(m);
            out.from_tree.push_back(picker.from_tree);
        }
        EXPECT_FALSE(pick_next_move(w, &picker, &m));   // stays exhausted
        return out;
    }
};

const Move KING_F1 = mv(E1, F1, KING), QUEEN_H6 = mv(D2, H6, QUEEN), QUEEN_G5 = mv(D2, G5, QUEEN);
const Move TAKE_ROOK_QUEEN = mv(B7, C8, QUEEN, CAPTURE | PROMOTION);
const Move TAKE_ROOK_KNIGHT = mv(B7, C8, KNIGHT, CAPTURE | PROMOTION);
const Move PUSH_QUEEN = mv(B7, B8, QUEEN, PROMOTION), PUSH_KNIGHT = mv(B7, B8, KNIGHT, PROMOTION);
const Move QUEEN_TAKES_KNIGHT = mv(D2, C3, QUEEN, CAPTURE), QUEEN_TAKES_PAWN = mv(D2, D5, QUEEN, CAPTURE);
const Move PASSANT = mv(E5, D6, PAWN, EN_PASSANT);
const Move QUEEN_D3 = mv(D2, D3, QUEEN), QUEEN_D4 = mv(D2, D4, QUEEN), KING_E2 = mv(E1, E2, KING);
const Move KING_D1 = mv(E1, D1, KING), QUEEN_C2 = mv(D2, C2, QUEEN), KING_F2 = mv(E1, F2, KING);

TEST_F(MovePickerTest, StagesHandOutGoodMovesThenHistoryThenTheRest) {
    set_list({QUEEN_G5, QUEEN_TAKES_PAWN, PASSANT, QUEEN_H6, QUEEN_TAKES_KNIGHT, PUSH_KNIGHT, TAKE_ROOK_KNIGHT,
              PUSH_QUEEN, TAKE_ROOK_QUEEN, KING_F1, QUEEN_D3, QUEEN_D4, KING_E2, KING_D1, QUEEN_C2, KING_F2});
    w.killer[0] = QUEEN_H6;
    w.principal_move[0] = QUEEN_G5;
    w.history[WHITE][QUEEN][D3] = 5;
    w.history[WHITE][QUEEN][D4] = 7;
    w.history[WHITE][KING][E2] = 5;
    Picked p = pick_all(KING_F1);
    const std::vector<Move> expected = {
        KING_F1,             // table move 20000
        TAKE_ROOK_QUEEN,     // rook 5000 - 5 + queen 10000
        PUSH_QUEEN,          // 10000
        TAKE_ROOK_KNIGHT,    // 5000 - 2 + 3000
        PUSH_KNIGHT,         // 3000
        QUEEN_TAKES_KNIGHT,  // 3000 - 5
        PASSANT,             // 2000
        QUEEN_H6,            // killer 1990
        QUEEN_TAKES_PAWN,    // 1000 - 5
        QUEEN_G5,            // principal move 990
        QUEEN_D4, QUEEN_D3, KING_E2,   // history 7, then the earlier of the two 5s
        KING_D1, QUEEN_C2, KING_F2,    // the rest in list order
    };
    EXPECT_EQ(p.moves, expected);
    EXPECT_EQ(std::count(p.from_tree.begin(), p.from_tree.end(), 1), 0);
}

// A table move is a hint only: one that is not in the node's list (another
// position's, a torn entry's, garbage) is never handed out, and the list
// comes out exactly as without a table move.
TEST_F(MovePickerTest, ATableMoveOutsideTheListIsNeverHandedOut) {
    const std::vector<Move> list = {QUEEN_G5, QUEEN_TAKES_PAWN, PASSANT, KING_F1, QUEEN_D3, KING_E2};
    const Move outside[] = {
        0xffffffffu,                     // every bit set
        mv(D4, D5, PAWN),                // from an empty square
        mv(C3, E2, KNIGHT, CAPTURE),     // the opponent's piece
        mv(D2, D1, QUEEN),               // pseudo-legal here, but not in this list
        QUEEN_G5 | MOVE_PROMOTION,       // a move of the list with a flag changed
    };
    set_list(list);
    const std::vector<Move> without = pick_all(0).moves;
    ASSERT_EQ(without.size(), list.size());
    for (Move hash_move : outside) {
        set_list(list);
        Picked p = pick_all(hash_move);
        EXPECT_EQ(p.moves, without) << std::hex << hash_move;
        EXPECT_EQ(std::count(p.moves.begin(), p.moves.end(), hash_move), 0) << std::hex << hash_move;
    }
}

TEST_F(MovePickerTest, RecaptureBonusAndCoincidingBonusesAddUp) {
    set_position("2r4k/1P6/8/3pP3/8/2n5/3Q4/4K3 b - - 0 1");
    ASSERT_TRUE(play_move(game, mv(C3, E2, KNIGHT)));   // the knight lands next to both white pieces
    load_game();
    const Move QUEEN_TAKES_E2 = mv(D2, E2, QUEEN, CAPTURE), KING_TAKES_E2 = mv(E1, E2, KING, CAPTURE);
    set_list({QUEEN_H6, KING_TAKES_E2, TAKE_ROOK_KNIGHT, QUEEN_TAKES_E2});
    w.killer[0] = QUEEN_TAKES_E2;
    Picked p = pick_all(0);
    // Retaking on e2: 3000 - type + 5000, the queen (type 5) ahead of the king;
    // the killer bonus adds to the queen's capture.
    EXPECT_EQ(p.moves, (std::vector<Move>{QUEEN_TAKES_E2, TAKE_ROOK_KNIGHT, KING_TAKES_E2, QUEEN_H6}));
    EXPECT_EQ(w.move_stack.scores[0], 3000 - 5 + 5000 + 1990);
    EXPECT_EQ(w.move_stack.scores[2], 3000 - 6 + 5000);
}

TEST_F(MovePickerTest, GatheringExchangesMovesSoTheRestIsReordered) {
    // The good-move run is gathered by exchange: the quiet move it displaces
    // goes where the capture was.
    set_list({KING_D1, QUEEN_TAKES_PAWN, QUEEN_C2, QUEEN_TAKES_KNIGHT});
    Picked p = pick_all(0);
    EXPECT_EQ(p.moves, (std::vector<Move>{QUEEN_TAKES_KNIGHT, QUEEN_TAKES_PAWN, QUEEN_C2, KING_D1}));
}

TEST_F(MovePickerTest, RootTreeMovesComeFirstUntilOneIsMissing) {
    root_tree_clear(w.root_tree);
    // Root list: g5, d1, b8=N (not in the list), c2.
    for (Move m : {QUEEN_C2, PUSH_KNIGHT, KING_D1, QUEEN_G5}) root_tree_insert_front(&w.root_tree.root_list, root_tree_new_node(w.root_tree, m));
    set_list({QUEEN_C2, KING_D1, QUEEN_TAKES_PAWN, KING_F1, QUEEN_G5});

    Picked p = pick_all(KING_F1, true);
    ASSERT_EQ(p.moves.size(), 5u);
    EXPECT_EQ(std::vector<Move>(p.moves.begin(), p.moves.begin() + 3), (std::vector<Move>{QUEEN_G5, KING_D1, KING_F1}));
    EXPECT_EQ(p.from_tree, (std::vector<int>{1, 1, 0, 0, 0}));

    // Without the flag, or below a null move or a reduced search, the tree is not followed.
    for (int which = 0; which < 3; which++) {
        set_list({QUEEN_C2, KING_D1, QUEEN_TAKES_PAWN, KING_F1, QUEEN_G5});
        w.in_null_move = which == 1;
        w.in_reduced_search = which == 2;
        Picked q = pick_all(KING_F1, which != 0);
        EXPECT_EQ(q.moves.front(), KING_F1) << which;
        EXPECT_EQ(std::count(q.from_tree.begin(), q.from_tree.end(), 1), 0) << which;
    }
}

// Long runs are sorted whole; the order must still be best first.
TEST_F(MovePickerTest, LongRunsComeOutBestFirst) {
    set_position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    load_game();
    std::vector<Move> captures;
    for (int to = 0; to < 16; to++)
        for (int placed : {1, 4}) captures.push_back(mv(40 + (to % 8), to, placed, CAPTURE));
    captures.push_back(mv(48, 40, PAWN));   // a quiet move among them
    ASSERT_GT(captures.size(), 31u);
    set_list(captures);
    Picked p = pick_all(0);
    ASSERT_EQ(p.moves.size(), captures.size());
    for (size_t i = 1; i < p.moves.size(); i++) EXPECT_GE(capture_value(p.moves[i - 1]), capture_value(p.moves[i])) << i;

    // Sixty quiet moves with distinct history credit: sorted at the midpoint.
    std::vector<Move> quiet;
    for (int to = 0; to < 60; to++) {
        quiet.push_back(mv(63, to, KNIGHT));
        w.history[WHITE][KNIGHT][to] = 1 + (to * 37) % 61;
    }
    set_list(quiet);
    p = pick_all(0);
    std::vector<Move> expected = quiet;
    std::stable_sort(expected.begin(), expected.end(), [this](Move a, Move b) {
        return w.history[WHITE][KNIGHT][move_to(a)] > w.history[WHITE][KNIGHT][move_to(b)];
    });
    EXPECT_EQ(p.moves, expected);
}

// Quiescence: the order in which quiesce searched its captures is left in the list.
class QuiescenceOrderTest : public EngineTest {
protected:
    Worker &w = engine_worker();
    // The worker at the game position, with no time limit.
    void unlimited_clock() {
        worker_start(w, game, SearchLimits{});
        w.search_budget = UNLIMITED_TIME;
        w.time_hard_limit = -1;
        start_clock(w);
    }
    std::vector<Move> searched_order() {
        std::vector<Move> out;
        for (int i = w.move_stack.list_start[0]; i < w.move_stack.list_start[1]; i++) out.push_back(w.move_stack.moves[i]);
        return out;
    }
};

TEST_F(QuiescenceOrderTest, PromotionRecaptureVictimThenCheaperAttacker) {
    // White: king e1, knight c3, rook g4, pawn e4. Black: king e8, pawns e6,
    // d5, h5, b4, b2 and a knight on a4. White takes on d5; black answers.
    set_position("4k3/8/4p3/3p3p/np2P1R1/2N5/1p6/4K3 w - - 0 1");
    ASSERT_TRUE(play_move(game, mv(36, 27, PAWN, CAPTURE)));   // e4xd5
    unlimited_clock();
    quiesce(w, -SCORE_INFINITE, SCORE_INFINITE);
    const std::vector<Move> expected = {
        mv(49, 57, QUEEN, PROMOTION),     // b2-b1=Q 10000
        mv(20, 27, PAWN, CAPTURE),        // e6xd5, retaking on the last destination 5999
        mv(31, 38, PAWN, CAPTURE),        // h5xg4 4999
        mv(49, 57, KNIGHT, PROMOTION),    // b2-b1=N 3000
        mv(33, 42, PAWN, CAPTURE),        // b4xc3 2999
        mv(32, 42, KNIGHT, CAPTURE),      // a4xc3 2998: the same victim, the dearer attacker later
    };
    EXPECT_EQ(searched_order(), expected);
}

TEST_F(QuiescenceOrderTest, LongHopelessListIsSortedOnce) {
    // Rows of queens: far more than 20 captures, none of which can lift the
    // balance to an alpha of 50 pawns.
    set_position("qqqqkqqq/qqqqqqqq/QQQQQQQQ/8/8/8/8/QQQQKQQQ w - - 0 1");
    unlimited_clock();
    EXPECT_EQ(quiesce(w, 50000, SCORE_INFINITE), 50000);
    std::vector<Move> order = searched_order();
    ASSERT_GT(order.size(), 20u);
    for (size_t i = 1; i < order.size(); i++) EXPECT_GE(capture_value(order[i - 1]), capture_value(order[i])) << i;
    for (Move m : order) EXPECT_TRUE(m & MOVE_CAPTURE);
}

}  // namespace

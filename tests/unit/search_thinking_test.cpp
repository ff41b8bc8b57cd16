// The thinking line and the root move records it is made from.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "support/engine_fixture.h"
#include "movegen/movegen.h"
#include "search/search_internal.h"

namespace {

// Squares count from a8 = 0 along each rank down to h1 = 63, so 52 is row 6, column 4: e2. The
// flags are ORed onto the packed move.
Move mv(int from, int to, int placed, Move flags = 0) { return move_make(from, to, placed) | flags; }
const Move E2E4 = mv(52, 36, PAWN), E7E5 = mv(12, 28, PAWN), G1F3 = mv(62, 45, KNIGHT), B8C6 = mv(1, 18, KNIGHT);
// The placed piece of a promotion is the queen that lands on e8, not the pawn that left e7.
const Move E7E8Q = mv(12, 4, QUEEN, MOVE_PROMOTION);

// Appends the 0 that ends a pv, so callers list just the moves, and checks on each call that the
// returned length matches the text written.
std::string format(int depth, int score, int64_t elapsed, uint64_t node_count, const std::vector<Move> &moves) {
    std::vector<Move> pv = moves;
    pv.push_back(0);
    char text[256];
    int length = format_thinking(text, sizeof text, depth, score, elapsed, node_count, pv.data());
    EXPECT_EQ(length, int(std::string(text).size()));
    return text;
}

class ThinkingTest : public EngineTest {};

TEST_F(ThinkingTest, LineOfDepthScoreTimeNodesAndMoves) {
    // The score is in tenths of a centipawn, so 123 shows as 12. The time, 57 hundredths of a
    // second, is printed as it stands.
    EXPECT_EQ(format(5, 123, 57, 900, {E2E4, E7E5}), " 5   12   57        900 e2e4 e7e5 ");
    testing::internal::CaptureStdout();
    const Move pv[3] = {E2E4, E7E5, 0};
    print_thinking(5, 123, 57, 900, pv);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " 5   12   57        900 e2e4 e7e5 \n");
}

TEST_F(ThinkingTest, ScoreIsShownInCentipawnsTruncatedTowardZero) {
    struct Case {
        // Division by ten drops the remainder on both sides of zero: -1234 gives -123, where
        // rounding down would give -124, and -5 gives 0.
        int score, shown;
    } cases[] = {{-5, 0}, {5, 0}, {10, 1}, {-1234, -123}, {999998, 99999}, {-999997, -99999}};
    for (const auto &c : cases) {
        // The shown score is parsed back out of the line, so this test does not depend on column
        // widths.
        std::string line = format(12, c.score, 3, 1, {G1F3});
        int depth = 0, shown = 12345;
        ASSERT_EQ(sscanf(line.c_str(), "%d %d", &depth, &shown), 2) << line;
        EXPECT_EQ(shown, c.shown) << c.score << ": " << line;
    }
}

TEST_F(ThinkingTest, LongLinesPromotionsAndBigNodeCounts) {
    // Twenty moves go in and 14 come out: the promotion and 13 more. The time and node count are
    // wider than their padded columns and push the line to the right instead of being cut.
    std::vector<Move> long_pv = {E7E8Q};
    for (int i = 0; i < 19; i++) long_pv.push_back(i % 2 ? B8C6 : G1F3);
    std::string line = format(30, 0, 12345, 12345678901ull, long_pv);
    std::string expected = "30    0 12345 12345678901 e7e8q";
    for (int i = 0; i < 13; i++) expected += i % 2 ? " b8c6" : " g1f3";
    EXPECT_EQ(line, expected + " ");
}

class RootReportTest : public EngineTest {
protected:
    Worker &w = engine_worker();
    void SetUp() override {
        EngineTest::SetUp();
        // The worker is started first, because the lines below then replace its root list with two
        // known moves. The list for ply 0 runs from list_start[0] up to, but not including,
        // list_start[1]. Zeroed records let the tests tell copied pv entries from unwritten ones.
        worker_start(w, game, SearchLimits{});
        memset(w.root_moves, 0, sizeof w.root_moves);
        w.move_stack.list_start[0] = 0;
        w.move_stack.list_start[1] = 2;
        w.move_stack.moves[0] = w.root_moves[0].move = E2E4;
        w.move_stack.moves[1] = w.root_moves[1].move = G1F3;
        // Marker values in the record that the first test does not report, to show that reporting
        // G1F3 leaves it alone.
        w.root_moves[0].score = 77;
        w.root_moves[0].bound = 3;
    }
};

TEST_F(RootReportTest, RecordTakesScoreBoundDepthAndUpTo96Moves) {
    Move line[MAX_PLY];
    line[0] = 0xDEAD;   // entry 0 of the line is not used
    for (int i = 1; i < MAX_PLY; i++) line[i] = i % 2 ? E7E5 : G1F3;
    struct Case {
        // A score below beta is exact (3); one that reaches beta, even equal to it, is only a
        // lower bound (2).
        int score, beta, bound;
    } cases[] = {{40, 50, 3}, {50, 50, 2}, {60, 50, 2}};
    for (const auto &c : cases) {
        testing::internal::CaptureStdout();
        report_root_move(w, c.score, c.beta, G1F3, 7, line);
        std::string out = testing::internal::GetCapturedStdout();
        const RootMoveRecord &r = w.root_moves[1];
        EXPECT_EQ(r.score, c.score);
        EXPECT_EQ(r.bound, c.bound) << c.score << " against " << c.beta;
        EXPECT_EQ(r.depth, 7);
        EXPECT_EQ(r.pv[0], G1F3);
        // The reported move fills pv[0] and line entries 1 to 95 follow, which makes 96 moves.
        for (int i = 1; i <= 95; i++) EXPECT_EQ(r.pv[i], line[i]) << i;
        for (int i = 96; i < MAX_PLY; i++) EXPECT_EQ(r.pv[i], 0u) << i;
        // One thinking line made from the record and the search clock.
        char expected[256];
        format_thinking(expected, sizeof expected, 7, c.score, w.clock_now - w.clock_start, w.nodes, r.pv);
        EXPECT_EQ(out, std::string(expected) + "\n");
    }
    // The other record is untouched.
    EXPECT_EQ(w.root_moves[0].score, 77);
    EXPECT_EQ(w.root_moves[0].pv[0], 0u);

    // A line ended early is copied up to its end.
    line[3] = 0;
    w.limits.output = THINKING_OFF;
    report_root_move(w, 10, 50, E2E4, 8, line);
    EXPECT_EQ(w.root_moves[0].pv[2], line[2]);
    EXPECT_EQ(w.root_moves[0].pv[3], 0u);
    // line[4] still holds a move, so a 0 here shows that copying stopped at the end of the line
    // instead of skipping over it.
    EXPECT_EQ(w.root_moves[0].pv[4], 0u);
}

// The UCI form: milliseconds, centipawns or moves to a mate, the bound, the
// rank of a line when there are several, the whole pv.
TEST_F(ThinkingTest, UciLineShowsMatesInMovesAndTheWholeLine) {
    struct Case {
        // Mate distances turn from plies into moves: 5 plies to giving mate are (5 + 1) / 2 = 3
        // moves, and 6 plies to being mated are 6 / 2 = 3. A multi_pv of 0 leaves the rank out.
        int score, bound, multi_pv;
        const char *shown;
    } cases[] = {
        {123, 3, 0, "score cp 12"},
        {-1234, 3, 0, "score cp -123"},
        {-5, 3, 0, "score cp 0"},
        {SCORE_MATE - 1, 3, 0, "score mate 1"},        // mates with its first move
        {SCORE_MATE - 5, 3, 0, "score mate 3"},
        {2 - SCORE_MATE, 3, 0, "score mate -1"},       // mated after one own move
        {6 - SCORE_MATE, 3, 0, "score mate -3"},
        {450, 2, 0, "score cp 45 lowerbound"},
        {450, 1, 0, "score cp 45 upperbound"},
        {-70, 3, 2, "multipv 2 score cp -7"},
    };
    const Move pv[3] = {E2E4, E7E5, 0};
    for (const auto &c : cases) {
        char text[1024];
        // An elapsed time of 57 is 570 ms, and 900 nodes * 100 / 57 gives 1578 nodes per second,
        // rounded down.
        ThinkingLine line = {9, 14, c.multi_pv, c.score, c.bound, 57, 900, 31, pv, false};
        int length = format_thinking_uci(text, sizeof text, line);
        EXPECT_EQ(std::string(text, size_t(length)), std::string("info depth 9 seldepth 14 ") + c.shown +
                                                         " nodes 900 nps 1578 hashfull 31 time 570 pv e2e4 e7e5")
            << c.score;
    }
    std::vector<Move> long_pv;
    for (int i = 0; i < 96; i++) long_pv.push_back(i % 2 ? B8C6 : G1F3);
    long_pv.push_back(0);
    testing::internal::CaptureStdout();
    // An elapsed time of 0 must give nps 0 rather than divide by it. All 96 moves are printed,
    // unlike the 14 of the other form.
    print_thinking_uci(ThinkingLine{30, 99, 0, 0, 3, 0, 12345678901ull, 1000, long_pv.data(), false});
    std::string expected = "info depth 30 seldepth 99 score cp 0 nodes 12345678901 nps 0 hashfull 1000 time 0 pv";
    for (int i = 0; i < 96; i++) expected += i % 2 ? " b8c6" : " g1f3";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected + "\n");
}

TEST_F(RootReportTest, MoveOutsideTheRootListAborts) {
    const Move line[2] = {0, 0};
    // B8C6 is in neither of the two root records set up by the fixture. The death test makes the
    // call in a child process, so the abort does not end the test run.
    EXPECT_DEATH(report_root_move(w, 0, 1, B8C6, 3, line), "");
}

}  // namespace

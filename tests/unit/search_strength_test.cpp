// Strength levels: every Elo of the range is a level, weaker below than
// above in every respect, and the level's choice among the lines keeps to
// its loss cap, plays a mate, and repeats itself for the same position.
#include <gtest/gtest.h>

#include <cmath>

#include "search/search_internal.h"

namespace {

// Walking up the range, no level searches less, shallower or with more
// lines or noise than the one below it; the ends are the table's ends, the
// top full strength.
TEST(StrengthLevel, EveryLevelIsAtLeastAsStrongAsTheOneBelow) {
    StrengthLevel below = strength_level(STRENGTH_ELO_MIN);
    EXPECT_EQ(below.elo, STRENGTH_ELO_MIN);
    for (int elo = STRENGTH_ELO_MIN + 1; elo <= STRENGTH_ELO_MAX; elo++) {
        StrengthLevel level = strength_level(elo);
        SCOPED_TRACE(elo);
        EXPECT_GE(level.nodes, below.nodes);
        EXPECT_GE(level.depth, below.depth);
        EXPECT_LE(level.width, below.width);
        EXPECT_LE(level.noise, below.noise);
        EXPECT_LE(level.max_loss, below.max_loss);
        EXPECT_GE(level.width, 1);
        EXPECT_GE(level.depth, 2);
        below = level;
    }
    StrengthLevel top = strength_level(STRENGTH_ELO_MAX);
    EXPECT_EQ(top.nodes, NODE_LIMIT_NONE);
    EXPECT_EQ(top.depth, MAX_ITERATION_DEPTH);
    EXPECT_EQ(top.width, 1);
    EXPECT_EQ(top.noise, 0);
    // Out of the range: the nearest end.
    EXPECT_EQ(strength_level(STRENGTH_ELO_MIN - 100).nodes, strength_level(STRENGTH_ELO_MIN).nodes);
    EXPECT_EQ(strength_level(STRENGTH_ELO_MAX + 100).nodes, NODE_LIMIT_NONE);
}

// Midway between two steps: the nodes at their geometric mean, the rest at
// the mean rounded to the nearest, whichever way the step goes.
TEST(StrengthLevel, BetweenStepsTheLevelIsInterpolated) {
    StrengthLevel lo = strength_level(1000), mid = strength_level(1100), hi = strength_level(1200);
    ASSERT_LT(lo.nodes, hi.nodes);
    double mean = std::sqrt(double(lo.nodes) * double(hi.nodes));
    EXPECT_NEAR(double(mid.nodes), mean, 1.0);
    auto midway = [](int a, int b) { return (a + b) % 2 == 0 ? (a + b) / 2 : (b > a ? (a + b + 1) / 2 : (a + b - 1) / 2); };
    EXPECT_EQ(mid.depth, midway(lo.depth, hi.depth));
    EXPECT_EQ(mid.width, midway(lo.width, hi.width));
    EXPECT_EQ(mid.noise, midway(lo.noise, hi.noise));
    EXPECT_EQ(mid.max_loss, midway(lo.max_loss, hi.max_loss));
    EXPECT_EQ(mid.elo, 1100);
}

TEST(StrengthLevel, LimitsTakeTheSmallerBoundsTheLevelsLinesAndNoLearning) {
    StrengthLevel level = strength_level(1200);
    SearchLimits asked;
    asked.depth = 3;
    asked.multi_pv = 10;
    SearchLimits limited = strength_limits(asked, level);
    EXPECT_EQ(limited.depth, 3);
    EXPECT_EQ(limited.nodes, level.nodes);
    EXPECT_EQ(limited.multi_pv, level.width);
    EXPECT_FALSE(limited.learning);
    EXPECT_TRUE(limited.book);
    asked = SearchLimits{};
    asked.nodes = 100;
    limited = strength_limits(asked, level);
    EXPECT_EQ(limited.nodes, uint64_t(100));
    EXPECT_EQ(limited.depth, level.depth);
}

RootMoveRecord line_of(int score) {
    RootMoveRecord record = {};
    record.score = score;
    record.bound = TT_BOUND_EXACT;
    return record;
}

// Over many positions (seeds) the choice spreads over the lines within the
// loss cap, never beyond it, and the same seed gives the same line.
TEST(StrengthChoose, KeepsToTheLossCapAndRepeatsForTheSamePosition) {
    const StrengthLevel level = {STRENGTH_ELO_MIN, 4096, 2, 4, 1000, 500};
    RootMoveRecord lines[4] = {line_of(500), line_of(400), line_of(500 - level.max_loss),
                               line_of(499 - level.max_loss)};
    int chosen[4] = {0, 0, 0, 0};
    for (uint64_t seed = 1; seed <= 400; seed++) {
        int k = strength_choose(lines, 4, level, seed * 0x9E3779B97F4A7C15ull);
        ASSERT_GE(k, 0);
        ASSERT_LT(k, 4);
        chosen[k]++;
        EXPECT_EQ(strength_choose(lines, 4, level, seed * 0x9E3779B97F4A7C15ull), k);
    }
    EXPECT_GT(chosen[0], 0);
    EXPECT_GT(chosen[1], 0);
    EXPECT_GT(chosen[2], 0);
    EXPECT_EQ(chosen[3], 0) << "a line beyond the loss cap was chosen";
}

TEST(StrengthChoose, MateFullStrengthAndASingleLineTakeTheBest) {
    StrengthLevel weakest = strength_level(STRENGTH_ELO_MIN);
    RootMoveRecord mate[3] = {line_of(SCORE_MATE - 1), line_of(SCORE_MATE - 3), line_of(SCORE_MATE - 5)};
    RootMoveRecord close[2] = {line_of(10), line_of(9)};
    StrengthLevel full = strength_level(STRENGTH_ELO_MAX);
    for (uint64_t seed = 1; seed <= 100; seed++) {
        EXPECT_EQ(strength_choose(mate, 3, weakest, seed), 0);
        EXPECT_EQ(strength_choose(close, 2, full, seed), 0);
        EXPECT_EQ(strength_choose(close, 1, weakest, seed), 0);
    }
}

}  // namespace

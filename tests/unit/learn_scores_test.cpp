// Learned scores: what the searches take from the table, what a finished
// root search stores, and the once-per-game weight change.
#include <cstring>
#include <vector>

#include "engine/engine.h"
#include "book/book.h"
#include "support/engine_fixture.h"

namespace {

class LearnScoresTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        position_table_clear();
    }
    void TearDown() override { position_table_clear(); }

    static void play(const std::vector<const char *> &moves) {
        for (const char *text : moves) {
            Move move;
            ASSERT_TRUE(parse_move_text(game, game_lists, text, &move)) << text;
            ASSERT_TRUE(play_move(game, move)) << text;
        }
    }

    static PositionRecord *record_here() {
        char fen[FEN_BUFFER_SIZE];
        write_fen(game, fen);
        return position_table_find(game.hash, game.side, fen);
    }

    static int count_records() {
        int count = 0;
        for (int bucket = 0; bucket < POSITION_TABLE_BUCKETS; bucket++)
            for (const PositionRecord *r = position_table[bucket]; r; r = r->next) count++;
        return count;
    }
};

TEST_F(LearnScoresTest, StoreCreatesALearnedRecordOrUpdatesTheExistingOne) {
    play({"e2e4", "c7c5"});
    position_table_dirty = 0;
    learning_store(game, -120, 9);
    PositionRecord *learned = record_here();
    ASSERT_NE(learned, nullptr);
    EXPECT_EQ(learned->score, -120);
    EXPECT_EQ(learned->depth, 9);
    EXPECT_EQ(learned->weight, 0);
    EXPECT_EQ(learned->book, 0);
    EXPECT_EQ(learned->side, WHITE);
    EXPECT_EQ(learned->key, game.hash);
    EXPECT_EQ(learned->length, int(strlen(record_fen(learned))) + 48);
    EXPECT_EQ(position_table_dirty, 1);

    // A book position keeps its book flag and weight; only the result changes.
    play({"g1f3"});
    char fen[FEN_BUFFER_SIZE];
    write_fen(game, fen);
    PositionRecord *book = position_record_create(game, fen);
    book->weight = 19;
    position_table_link(book);
    position_table_dirty = 0;
    learning_store(game, 35, 7);
    EXPECT_EQ(record_here(), book);
    EXPECT_EQ(book->book, 1);
    EXPECT_EQ(book->weight, 19);
    EXPECT_EQ(book->score, 35);
    EXPECT_EQ(book->depth, 7);
    EXPECT_EQ(position_table_dirty, 1);
    EXPECT_EQ(count_records(), 2);
}

TEST_F(LearnScoresTest, ProbeTakesDeepEnoughScoresAndBoundsUnsearchedBookPositions) {
    int result = 0;
    EXPECT_EQ(learning_probe(game, 1, -1000000, 1000000, &result), 0);   // no record

    play({"d2d4"});
    learning_store(game, 77, 5);
    struct Case {
        int depth, alpha, beta, found, result;
    } learned_cases[] = {
        {5, -1000000, 1000000, 1, 77},   // as deep as stored
        {3, 500, 501, 1, 77},            // shallower, whatever the window
        {6, 500, 501, 0, 0},             // deeper: a learned record is no help
    };
    for (const Case &c : learned_cases) {
        SCOPED_TRACE(c.depth);
        result = 0;
        EXPECT_EQ(learning_probe(game, c.depth, c.alpha, c.beta, &result), c.found);
        EXPECT_EQ(result, c.result);
    }

    // A book position never searched counts as worth -15 .. +15.
    play({"d7d5"});
    char fen[FEN_BUFFER_SIZE];
    write_fen(game, fen);
    position_table_link(position_record_create(game, fen));
    Case book_cases[] = {
        {0, -20, 20, 1, 0},   // depth 0 is as deep as stored
        {3, 16, 40, 1, 16},
        {3, 16, -16, 1, 16},
        {3, -40, -16, 1, -16},
        {3, -15, 15, 0, 0},
        {3, 15, -15, 0, 0},
    };
    for (const Case &c : book_cases) {
        SCOPED_TRACE(testing::Message() << c.depth << " (" << c.alpha << ", " << c.beta << ")");
        result = 0;
        EXPECT_EQ(learning_probe(game, c.depth, c.alpha, c.beta, &result), c.found);
        EXPECT_EQ(result, c.result);
    }
}

TEST_F(LearnScoresTest, RecordsWithTheSameKeyAndSideAreToldApartByTheirFen) {
    play({"c2c4"});
    learning_store(game, 40, 6);
    // Another position under the same key and side, at the head of the chain.
    PositionRecord *other = position_record_create(game, "8/8/8/8/8/8/8/K6k b");
    other->book = 0;
    other->score = -999;
    other->depth = 60;
    position_table_link(other);
    ASSERT_EQ(position_table_find_key(game.hash, game.side), other);
    int result = 0;
    EXPECT_EQ(learning_probe(game, 6, -1000000, 1000000, &result), 1);
    EXPECT_EQ(result, 40);
    learning_store(game, 41, 7);
    EXPECT_EQ(other->score, -999);
    EXPECT_EQ(count_records(), 2);
}

// A game of 20 plies with white, the engine's side, to move; each of its
// positions gets a record unless the case leaves it out.
const std::vector<const char *> GAME = {"e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "a7a6", "b5a4",
                                        "g8f6", "e1g1", "f8e7", "f1e1", "b7b5", "a4b3", "d7d6",
                                        "c2c3", "e8g8", "h2h3", "c6a5", "b3c2", "c7c5"};

TEST_F(LearnScoresTest, GameLearningMovesTheEngineWeightsOnASteadyRise) {
    enum { RISE, FALL, FLAT };
    struct Case {
        const char *name;
        int own, other;         // trend of the learned scores of each side
        int missing;            // position left without a record, 0 none
        int shallow;            // position searched to depth 2 only, 0 none
        int late_score;         // score of position 18 in place of the trend, 0 none
        int change, done;       // the change of every own weight, and learning_done
    } cases[] = {
        {"own scores rise", RISE, FLAT, 0, 0, 0, +1, 1},
        {"opponent scores rise", FALL, RISE, 0, 0, 0, -1, 1},
        {"both rise: own first", RISE, RISE, 0, 0, 0, +1, 1},
        {"no trend", FLAT, FLAT, 0, 0, 0, 0, 0},
        // Position 16 scores 160: a later 136 is a fall of 24, a later 137 is not.
        {"a fall of 24 breaks the rise", RISE, FLAT, 0, 0, 136, 0, 0},
        {"a fall of 23 does not", RISE, FLAT, 0, 0, 137, +1, 1},
        {"a shallow own record breaks the rise", RISE, FLAT, 0, 20, 0, 0, 0},
        {"an early own position without record", RISE, FLAT, 2, 0, 0, 0, 1},
        {"a missing opponent record is not needed", RISE, FLAT, 19, 0, 0, +1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        position_table_clear();
        new_game(game);
        play(GAME);
        ASSERT_EQ(game.game_ply, 20);
        ASSERT_EQ(game.side, WHITE);
        std::vector<PositionRecord *> records(21, nullptr);
        for (int p = 1; p <= 20; p++) {
            if (p == c.missing) continue;
            PositionRecord *r = position_record_create(game, "x");
            r->key = game.line_hash[p];
            r->side = p % 2;
            r->book = 1;
            r->weight = 16;
            r->depth = p == c.shallow ? 2 : 5;
            int trend = p % 2 == 0 ? c.own : c.other;
            r->score = trend == RISE ? 10 * p : trend == FALL ? -10 * p : 0;
            if (p == 18 && c.late_score) r->score = c.late_score;
            position_table_link(r);
            records[p] = r;
        }
        position_table_dirty = 0;
        learn_from_game(game);
        EXPECT_EQ(game.learning_done, c.done);
        for (int p = 1; p <= 20; p++) {
            if (!records[p]) continue;
            EXPECT_EQ(records[p]->weight, p % 2 == 0 ? 16 + c.change : 16) << "position " << p;
        }
        EXPECT_EQ(position_table_dirty, c.change != 0 ? 1 : 0);
        // Once done, the game's weights are not moved again.
        learn_from_game(game);
        EXPECT_EQ(records[20]->weight, 16 + c.change);
    }
}

}  // namespace

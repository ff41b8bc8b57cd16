// The book move choice: which root moves are candidates and how often each
// is drawn.
#include <cstring>

#include "engine/engine.h"
#include "book/book.h"
#include "movegen/movegen.h"
#include "platform/platform.h"
#include "support/engine_fixture.h"

namespace {

class BookChoiceTest : public EngineTest {
protected:
    int first = 0, last = -1;
    uint32_t random_state = 1;   // the draws of the choice, a search's own in the engine

    void SetUp() override {
        EngineTest::SetUp();
        position_table_clear();
    }
    void TearDown() override { position_table_clear(); }

    // The root list of the current position, as the root search has it.
    void generate_root() {
        game.ply = 0;
        ASSERT_TRUE(generate_moves(game, game_lists));
        first = game_lists.list_start[0];
        last = game_lists.list_start[1] - 1;
    }

    static Move parse(const char *text) {
        Move move = 0;
        EXPECT_TRUE(parse_move_text(game, game_lists, text, &move)) << text;
        return move;
    }

    // A record for the position after move from the current position.
    static PositionRecord *add_position_after(const char *text, int weight, int book) {
        Move move = parse(text);
        make_move(game, move);
        char fen[FEN_BUFFER_SIZE];
        write_fen(game, fen);
        PositionRecord *record = position_record_create(game, fen);
        record->weight = weight;
        record->book = book;
        position_table_link(record);
        unmake_move(game, move);
        return record;
    }

    // Share of draws won by the first candidate in root-move order.
    double first_share(Move first_move, int draws) {
        random_state = 20240611;
        int wins = 0;
        for (int i = 0; i < draws; i++) wins += book_choose_move(game, game_lists, first, last, random_state) == first_move;
        return double(wins) / draws;
    }
};

TEST_F(BookChoiceTest, NoBookPositionGivesNoMove) {
    add_position_after("e2e4", 16, 1);
    ASSERT_TRUE(play_move(game, parse("d2d4")));
    generate_root();
    EXPECT_EQ(book_choose_move(game, game_lists, first, last, random_state), 0u);
    EXPECT_EQ(book_choose_move(game, game_lists, 0, -1, random_state), 0u);   // an empty root list
}

TEST_F(BookChoiceTest, SingleCandidateIsAlwaysChosenAndNothingChanges) {
    add_position_after("g1f3", 16, 1);
    generate_root();
    Position before;
    memcpy(&before, &game, sizeof game);
    random_state = 7;
    for (int i = 0; i < 200; i++) ASSERT_EQ(book_choose_move(game, game_lists, first, last, random_state), parse("g1f3"));
    EXPECT_EQ(memcmp(&before, &game, sizeof game), 0);
    EXPECT_EQ(game.ply, 0);
}

TEST_F(BookChoiceTest, DrawsFavourHigherWeightsAndTheEarlierMoveOnTies) {
    // Candidate draws lie in 0 .. 15 + (weight - lowest weight); the higher
    // draw wins and the earlier candidate keeps equal draws.
    struct Case {
        int weight_first, weight_second;
        double share;
    } cases[] = {
        {16, 16, 17.0 / 32},
        {5, 5, 17.0 / 32},     // only the difference of the weights counts
        {16, 20, 136.0 / 320},
        {20, 16, 200.0 / 320},
    };
    generate_root();
    // Which of e2e4 and d2d4 comes first among the root moves.
    PositionRecord *records[MAX_BOOK_CANDIDATES];
    Move moves[MAX_BOOK_CANDIDATES];
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.weight_first << " against " << c.weight_second);
        position_table_clear();
        PositionRecord *e4 = add_position_after("e2e4", 0, 1);
        PositionRecord *d4 = add_position_after("d2d4", 0, 1);
        int count = 0;
        ASSERT_EQ(book_collect_candidates(game, game_lists, first, last, records, moves, &count), 1);
        ASSERT_EQ(count, 2);
        records[0]->weight = c.weight_first;
        records[1]->weight = c.weight_second;
        EXPECT_TRUE((records[0] == e4 && records[1] == d4) || (records[0] == d4 && records[1] == e4));
        EXPECT_NEAR(first_share(moves[0], 32000), c.share, 0.015);
    }
}

TEST_F(BookChoiceTest, LearnedPositionsAreNeverChosen) {
    add_position_after("e2e4", 16, 1);
    PositionRecord *learned = add_position_after("d2d4", 1000, 0);
    generate_root();
    random_state = 99;
    for (int i = 0; i < 300; i++) ASSERT_EQ(book_choose_move(game, game_lists, first, last, random_state), parse("e2e4"));
    // A learned position is still a candidate, but without a book candidate
    // there is no book move.
    position_table_clear();
    position_table_link(learned);
    PositionRecord *records[MAX_BOOK_CANDIDATES];
    Move moves[MAX_BOOK_CANDIDATES];
    int count = 0;
    EXPECT_EQ(book_collect_candidates(game, game_lists, first, last, records, moves, &count), 1);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(book_choose_move(game, game_lists, first, last, random_state), 0u);
}

TEST_F(BookChoiceTest, ManyCopiesOfAPositionFillTheCandidateListWithoutOverflow) {
    // A learn file may hold the same position any number of times.
    for (int i = 0; i < MAX_BOOK_CANDIDATES + 40; i++) add_position_after("e2e4", 16, 1);
    add_position_after("d2d4", 16, 1);
    generate_root();
    static PositionRecord *records[MAX_BOOK_CANDIDATES];
    static Move moves[MAX_BOOK_CANDIDATES];
    int count = 0;
    EXPECT_EQ(book_collect_candidates(game, game_lists, first, last, records, moves, &count), 1);
    EXPECT_EQ(count, MAX_BOOK_CANDIDATES);
    Move chosen = book_choose_move(game, game_lists, first, last, random_state);
    EXPECT_TRUE(chosen == parse("e2e4") || chosen == parse("d2d4"));
}

TEST_F(BookChoiceTest, ExtremeWeightsFromALearnFileStillDrawInRange) {
    add_position_after("e2e4", INT32_MIN, 1);
    add_position_after("d2d4", INT32_MAX, 1);
    generate_root();
    random_state = 3;
    for (int i = 0; i < 50; i++) {
        Move chosen = book_choose_move(game, game_lists, first, last, random_state);
        EXPECT_TRUE(chosen == parse("e2e4") || chosen == parse("d2d4"));
    }
}

}  // namespace

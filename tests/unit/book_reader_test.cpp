// The book text reader: tokens and delimiters, content lines, the records a
// book adds, its error lines, and the default book shipped with the engine.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "book/book.h"
#include "movegen/movegen.h"
#include "support/engine_fixture.h"
#include "support/engine_process.h"

namespace {

std::vector<std::string> lexer_tokens(char *buffer) {
    BookLexer lexer;
    book_lexer_init(&lexer, buffer, " !?#,;\n");
    std::vector<std::string> tokens;
    while (char *token = book_lexer_next(&lexer)) tokens.push_back(token);
    EXPECT_EQ(book_lexer_next(&lexer), nullptr) << "a used-up line stays used up";
    return tokens;
}

TEST(BookLexerTest, SplitsAtTheBookDelimitersOnly) {
    struct Case {
        const char *line;
        std::vector<std::string> tokens;
    } cases[] = {
        {"e2e4 e7e5 g1f3\n", {"e2e4", "e7e5", "g1f3"}},
        {"e2e4! e7e5?\n", {"e2e4", "e7e5"}},
        {"e2e4,e7e5;g1f3\n", {"e2e4", "e7e5", "g1f3"}},
        {"  ##e2e4#!?e7e5 ;\n", {"e2e4", "e7e5"}},
        {"1. e2e4\n", {"1.", "e2e4"}},            // the full stop is part of a token
        {"e2e4\te7e5 x\r\n", {"e2e4\te7e5", "x\r"}},   // so are tab and a carriage return
        {" \n", {}},
        {"", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<char> buffer(c.line, c.line + strlen(c.line) + 1);
        EXPECT_EQ(lexer_tokens(buffer.data()), c.tokens);
    }
}

TEST(BookLexerTest, LastTokenOfALineWithoutLineFeedEndsTheLine) {
    // Bytes after the terminating zero must never be read as tokens.
    char buffer[] = "e2e4 e7e5\0g1f3 b1c3";
    EXPECT_EQ(lexer_tokens(buffer), (std::vector<std::string>{"e2e4", "e7e5"}));
}

class BookReaderTest : public EngineTest {
protected:
    std::string directory;
    std::string book_path;

    void SetUp() override {
        EngineTest::SetUp();
        position_table_clear();
        char pattern[] = "/tmp/pelgrin-book-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
        book_path = directory + "/Velkor.bk";
    }
    void TearDown() override {
        position_table_clear();
        remove_directory(directory);
    }

    void write_book(const char *text) {
        FILE *file = fopen(book_path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        fputs(text, file);
        fclose(file);
    }

    // Reads the book and returns what it printed on standard output.
    std::string read_book(const std::string &path) {
        testing::internal::CaptureStdout();
        book_read(path.c_str());
        fflush(stdout);
        return testing::internal::GetCapturedStdout();
    }

    static int record_count() {
        int count = 0;
        for (int bucket = 0; bucket < POSITION_TABLE_BUCKETS; bucket++)
            for (const PositionRecord *r = position_table[bucket]; r; r = r->next) count++;
        return count;
    }

    // The book record of the position after moves (from the initial position).
    static const PositionRecord *book_record_after(const std::vector<const char *> &moves) {
        new_game(game);
        for (const char *text : moves) {
            Move move;
            EXPECT_TRUE(parse_move_text(game, game_lists, text, &move)) << text;
            EXPECT_TRUE(play_move(game, move));
        }
        char fen[FEN_BUFFER_SIZE];
        write_fen(game, fen);
        const PositionRecord *record = position_table_find(game.hash, game.side, fen);
        new_game(game);
        return record;
    }
};

TEST_F(BookReaderTest, ContentLinesSkipBlankAndCommentLines) {
    write_book("# comment\n\n    \n   # indented comment\n  e2e4 # note\r\nd2d4");
    FILE *file = fopen(book_path.c_str(), "r");
    ASSERT_NE(file, nullptr);
    char buffer[64];
    ASSERT_EQ(book_read_content_line(buffer, sizeof buffer, file), 1);
    EXPECT_STREQ(buffer, "  e2e4 # note\n");   // the carriage return belongs to the line end
    ASSERT_EQ(book_read_content_line(buffer, sizeof buffer, file), 1);
    EXPECT_STREQ(buffer, "d2d4");
    EXPECT_EQ(book_read_content_line(buffer, sizeof buffer, file), 0);
    fclose(file);
}

TEST_F(BookReaderTest, EveryPositionAlongALineIsAddedOnce) {
    write_book("e2e4 e7e5 g1f3\n"
               "e2e4! e7e5? b1c3\n"
               "e2e4,e7e5;g1f3\n");
    EXPECT_EQ(read_book(book_path), "");
    // After 1.e4, after 1...e5, after 2.Nf3 and after 2.Nc3; not the initial position.
    EXPECT_EQ(record_count(), 4);
    EXPECT_EQ(book_record_after({}), nullptr);
    const std::vector<std::vector<const char *>> lines = {
        {"e2e4"}, {"e2e4", "e7e5"}, {"e2e4", "e7e5", "g1f3"}, {"e2e4", "e7e5", "b1c3"}};
    for (const auto &line : lines) {
        const PositionRecord *record = book_record_after(line);
        ASSERT_NE(record, nullptr) << line.size() << " moves";
        EXPECT_EQ(record->book, 1);
        EXPECT_EQ(record->weight, 16);
        EXPECT_EQ(record->score, 0);
        EXPECT_EQ(record->depth, 0);
        EXPECT_EQ(record->side, int(line.size() % 2));
        EXPECT_EQ(record->length, int(strlen(record_fen(record))) + 48);
    }
}

TEST_F(BookReaderTest, BadTokensAreReportedWithTheirContentLineNumber) {
    write_book("# openings\n"
               "e2e4 # note\n"
               "\n"
               "1. e2e4\n"
               "   # a comment between lines\n"
               "d2d4 d7d5 e2e5 g1f3\n"
               "c2c4\n");
    EXPECT_EQ(read_book(book_path),
              "#error: line 1, lexem note\n"
              "#error: line 2, lexem 1.\n"
              "#error: line 3, lexem e2e5\n");
    // The moves before an error stay, the rest of its line is dropped.
    EXPECT_EQ(record_count(), 4);
    EXPECT_NE(book_record_after({"e2e4"}), nullptr);
    EXPECT_NE(book_record_after({"d2d4", "d7d5"}), nullptr);
    EXPECT_NE(book_record_after({"c2c4"}), nullptr);
}

TEST_F(BookReaderTest, ReadingLeavesThePositionAndGameLineAsTheyWere) {
    set_position("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    for (const char *text : {"f1b5", "a7a6", "b5a4"}) {
        Move move;
        ASSERT_TRUE(parse_move_text(game, game_lists, text, &move));
        ASSERT_TRUE(play_move(game, move));
    }
    Position before;
    memcpy(&before, &game, sizeof game);
    write_book("e2e4 e7e5 g1f3 b8c6\nd2d4 x\n");
    EXPECT_EQ(read_book(book_path), "#error: line 2, lexem x\n");
    EXPECT_EQ(record_count(), 5);
    EXPECT_EQ(memcmp(&before, &game, sizeof game), 0);
    EXPECT_EQ(game.ply, 0);

    // A missing book changes nothing and prints nothing.
    position_table_clear();
    EXPECT_EQ(read_book(directory + "/missing.bk"), "");
    EXPECT_EQ(record_count(), 0);
    EXPECT_EQ(memcmp(&before, &game, sizeof game), 0);
}

TEST_F(BookReaderTest, OnlyTheFirstRecordOfAKeyAndSideIsCompared) {
    // Two records of the key and side after 1.e4 already in the table, one
    // with its FEN and one with another text; the one at the head decides.
    for (bool matching_first : {false, true}) {
        SCOPED_TRACE(matching_first);
        position_table_clear();
        new_game(game);
        Move move;
        ASSERT_TRUE(parse_move_text(game, game_lists, "e2e4", &move));
        ASSERT_TRUE(play_move(game, move));
        char fen[FEN_BUFFER_SIZE];
        write_fen(game, fen);
        PositionRecord *matching = position_record_create(game, fen);
        PositionRecord *other = position_record_create(game, "8/8/8/8/8/8/8/K6k w");
        position_table_link(matching_first ? other : matching);
        position_table_link(matching_first ? matching : other);
        new_game(game);
        write_book("e2e4\n");
        EXPECT_EQ(read_book(book_path), "");
        EXPECT_EQ(record_count(), matching_first ? 2 : 3);
    }
}

// The records a read of text adds by the rule itself: one unless the last
// one added for the key and side (the head of their chain) holds the same
// FEN text. heads carries the table's state from one read to the next.
int records_by_rule(const std::string &text, std::map<std::pair<uint64_t, int>, std::string> *heads) {
    int added = 0;
    std::istringstream lines(text);
    std::string moves;
    while (std::getline(lines, moves)) {
        new_game(game);
        std::istringstream tokens(moves);
        std::string token;
        while (tokens >> token) {
            Move move;
            EXPECT_TRUE(parse_move_text(game, game_lists, token.c_str(), &move) && play_move(game, move)) << token;
            char fen[FEN_BUFFER_SIZE];
            write_fen(game, fen);
            std::string &head = (*heads)[{game.hash, game.side}];
            if (head != fen) added++;
            head = fen;
        }
    }
    new_game(game);
    return added;
}

TEST_F(BookReaderTest, ALargeBookAddsWhatTheFirstRecordRuleAdds) {
    // Some thousands of positions along deterministic legal lines, more than
    // the reader's first index holds.
    std::string text;
    for (int line = 0; line < 400; line++) {
        new_game(game);
        for (int i = 0; i < 16; i++) {
            generate_moves(game, game_lists);
            int first = game_lists.list_start[game.ply], count = game_lists.list_start[game.ply + 1] - first;
            if (count == 0) break;
            Move move = game_lists.moves[first + (line * 7919 + i * 104729 + line * i) % count];
            char move_chars[8];
            text += std::string(i ? " " : "") + move_text(move, move_chars);
            ASSERT_TRUE(play_move(game, move));
        }
        text += "\n";
    }
    new_game(game);
    std::map<std::pair<uint64_t, int>, std::string> heads;
    int added = records_by_rule(text, &heads);
    ASSERT_GT(added, 4096);
    write_book(text.c_str());
    EXPECT_EQ(read_book(book_path), "");
    EXPECT_EQ(record_count(), added);
    // A second read adds only where positions of one key and side alternate.
    int added_again = records_by_rule(text, &heads);
    EXPECT_EQ(read_book(book_path), "");
    EXPECT_EQ(record_count(), added + added_again);
}

TEST_F(BookReaderTest, DefaultBookReadsWithoutErrors) {
    EXPECT_EQ(read_book(PELGRIN_BOOK), "");
    FILE *file = fopen(PELGRIN_BOOK, "r");
    ASSERT_NE(file, nullptr);
    static char line[BOOK_LINE_SIZE];
    int lines = 0;
    while (book_read_content_line(line, BOOK_LINE_SIZE, file)) lines++;
    fclose(file);
    EXPECT_GE(lines, 150);
    // Lines of 8 to 16 plies from a few first moves share many positions.
    EXPECT_GT(record_count(), 8 * lines);
    EXPECT_LT(record_count(), 16 * lines);
    for (const char *first : {"e2e4", "d2d4", "c2c4", "g1f3"}) EXPECT_NE(book_record_after({first}), nullptr) << first;
}

}  // namespace

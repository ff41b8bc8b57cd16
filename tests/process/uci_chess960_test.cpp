// Chess960 through the UCI engine: its positions and castling text with
// UCI_Chess960 on, standard chess again with it off, and games that leave
// the book and the learn file alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/engine_process.h"
#include "support/uci_driver.h"

namespace {

constexpr int REPLY_MS = 20000;

const std::string START_960 = "fen nrbbqkrn/pppppppp/8/8/8/8/PPPPPPPP/NRBBQKRN w GBgb - 0 1";
const std::string OPEN_CORNERS = "fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";

struct Exchange {
    std::string send;
    std::string reply;   // the line that must come back (the first that starts like it); empty for none
};

// The castling move is the king taking its own rook, in the moves given and
// in the best move and lines given back; the standard text is refused.
TEST(UciChess960, CastlingIsTheKingTakingItsRook) {
    std::string directory = make_engine_directory(true, uci_engine_path());
    EngineProcess engine;
    ASSERT_TRUE(uci_driver_start(&engine, directory, directory + "/pelgrin-uci"));
    const std::string swap = START_960 + " moves f1g1 e7e5";
    const Exchange exchanges[] = {
        {"setoption name UCI_Chess960 value true", ""},
        {"ucinewgame", "info string Chess960 game: no book moves, no learning"},
        {"position " + swap, ""},
        {"go depth 3 searchmoves d2d4", "bestmove d2d4"},
        {"position " "fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves e1g1",
         "info string position refused, no position until one is taken: move 1, e1g1, is not a legal move"},
        {"position " "fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves e1h1 e8a8", ""},
        {"go depth 3", "bestmove "},
        {"position " "fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", ""},
        {"go depth 3 searchmoves e1a1", "bestmove e1a1"},
        // Off again: standard chess and its text
        {"setoption name UCI_Chess960 value false", ""},
        {"position " "fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", ""},
        {"go depth 3 searchmoves e1c1", "bestmove e1c1"},
        {"position " "fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves e1h1",
         "info string position refused, no position until one is taken: move 1, e1h1, is not a legal move"},
        {"position " + START_960,
         "info string position refused, no position until one is taken: FEN not readable: "
         "nrbbqkrn/pppppppp/8/8/8/8/PPPPPPPP/NRBBQKRN w GBgb - 0 1"},
    };
    for (const Exchange &e : exchanges) {
        SCOPED_TRACE(e.send);
        engine_send(&engine, e.send);
        if (e.reply.empty()) continue;
        ASSERT_TRUE(engine_wait_for(&engine, e.reply, REPLY_MS));
    }
    // A search from the swapped start: every line and the best move legal
    // by the rules of Chess960, castling text included.
    engine_send(&engine, "setoption name UCI_Chess960 value true");
    const std::string adjacent = "fen rkr4q/ppppp1pp/8/5p2/5P2/8/PPPPP1PP/RKR4Q w CAca - 0 1";
    UciSearch search = uci_driver_search(&engine, adjacent, "depth 4 searchmoves b1c1", REPLY_MS);
    ASSERT_TRUE(search.answered);
    EXPECT_EQ(search.best_move, "b1c1");
    ASSERT_TRUE(uci_driver_set_board("chess960 " + adjacent));
    EXPECT_TRUE(uci_driver_move_is_legal(search.best_move));
    search = uci_driver_search(&engine, swap, "depth 5", REPLY_MS);
    ASSERT_TRUE(search.answered);
    ASSERT_TRUE(uci_driver_set_board("chess960 " + swap));
    EXPECT_TRUE(uci_driver_move_is_legal(search.best_move)) << search.best_move;
    for (const std::string &line : search.info) {
        UciInfo info;
        if (uci_driver_parse_info(line, &info) && !info.pv.empty()) {
            EXPECT_TRUE(uci_driver_move_is_legal(info.pv[0])) << line;
        }
    }
    EXPECT_TRUE(engine_drain_errors(&engine, 10).empty());
    engine_send(&engine, "quit");
    EXPECT_EQ(engine_wait_exit(&engine, REPLY_MS), 0);
    remove_directory(directory);
}

// The learn file as a session leaves it beside the book.
std::string learn_file_after(const std::string &script) {
    std::string directory = make_engine_directory(true, uci_engine_path());
    EngineRun run = engine_run_script(script, directory + "/pelgrin-uci", directory, 120000);
    EXPECT_EQ(run.status, 0);
    std::string learned = read_file_text(directory + "/learnch12.dat");
    remove_directory(directory);
    return learned;
}

// Searches with book and learning on by default: in a Chess960 game the
// learn file comes out as a session without a search leaves it, where a
// standard game's searches add to it. The same start as standard chess in
// Chess960 plays no book move either (its search prints its depths).
TEST(UciChess960, GamesLeaveTheLearnFileAndTheBookAlone) {
    const std::string untouched = learn_file_after("uci\nquit\n");
    std::string chess960 = "uci\nsetoption name UCI_Chess960 value true\nucinewgame\n";
    std::string standard = "uci\nucinewgame\n";
    const char *moves_960[] = {"", " moves e2e4", " moves e2e4 e7e5", " moves e2e4 e7e5 d2d4"};
    const char *moves[] = {"", " moves e2e4", " moves e2e4 e8f7", " moves e2e4 e8f7 e1e2"};
    for (int i = 0; i < 4; i++) {
        chess960 += "position " + START_960 + moves_960[i] + "\ngo depth 6\n";
        standard += std::string("position fen 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1") + moves[i] + "\ngo depth 6\n";
    }
    chess960 += "position fen 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\ngo depth 6\nquit\n";
    standard += "quit\n";
    const std::string after_chess960 = learn_file_after(chess960), after_standard = learn_file_after(standard);
    EXPECT_TRUE(after_chess960 == untouched) << after_chess960.size() << " bytes, not " << untouched.size();
    EXPECT_FALSE(after_standard == untouched) << "the control game learned nothing";

    std::string directory = make_engine_directory(true, uci_engine_path());
    EngineRun run = engine_run_script("uci\nsetoption name UCI_Chess960 value true\nposition startpos\ngo depth 2\n"
                                      "quit\n",
                                      directory + "/pelgrin-uci", directory, REPLY_MS);
    remove_directory(directory);
    bool searched = false;
    for (const std::string &line : run.out) searched = searched || line.compare(0, 13, "info depth 2 ") == 0;
    EXPECT_TRUE(searched) << "a book move was played";
}

}  // namespace

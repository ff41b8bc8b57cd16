// The protocol as an interface sees it: the real executable over pipes.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "engine/engine.h"
#include "board/board.h"
#include "movegen/movegen.h"
#include "support/engine_fixture.h"
#include "support/engine_process.h"

namespace {

const char *const FEATURE_LINES[3] = {
    "feature setboard=1",
    "feature name=\"Pelgrin 3.24 QX by Tobrant Vesselkin\"",
    "feature done=1",
};

// The engine runs from a private directory without book, so that no learn
// file of the build tree is read or written.
struct Replies {
    std::vector<std::string> out;   // standard output after the feature lines
    std::vector<std::string> err;
    int status;
};

Replies run_engine(const std::string &input, int timeout_ms = 30000) {
    std::string directory = make_engine_directory(false);
    EngineRun run = engine_run_script(input, directory + "/pelgrin", directory, timeout_ms);
    remove_directory(directory);
    Replies replies;
    replies.status = run.status;
    replies.err = run.err;
    for (size_t i = 0; i < run.out.size(); i++) {
        if (i < 3) EXPECT_EQ(run.out[i], FEATURE_LINES[i]);
        else replies.out.push_back(run.out[i]);
    }
    EXPECT_GE(run.out.size(), size_t(3));
    return replies;
}

std::vector<std::string> lines_starting(const std::vector<std::string> &lines, const std::string &prefix) {
    std::vector<std::string> found;
    for (const std::string &line : lines)
        if (line.compare(0, prefix.size(), prefix) == 0) found.push_back(line);
    return found;
}

std::string moves_text(const char *const *moves, int count) {
    std::string text;
    for (int i = 0; i < count; i++) text += std::string(moves[i]) + "\n";
    return text;
}

typedef std::vector<std::string> Lines;

TEST(Protocol, FeatureLinesComeBeforeAnyInput) {
    std::string directory = make_engine_directory(false);
    EngineProcess engine;
    ASSERT_TRUE(engine_start(&engine, directory + "/pelgrin", directory));
    for (const char *expected : FEATURE_LINES) {
        std::string line;
        ASSERT_TRUE(engine_read_line(&engine, &line, 10000));
        EXPECT_EQ(line, expected);
    }
    EXPECT_TRUE(engine_drain(&engine, 200).empty());
    engine_send(&engine, "quit");
    EXPECT_EQ(engine_wait_exit(&engine, 10000), 0);
    remove_directory(directory);
}

TEST(Protocol, EndsWithStatusZeroOnQuitOrEndOfInput) {
    struct Case {
        const char *input;
        Lines out;
    } cases[] = {
        {"quit\n", {}},
        {"", {}},
        {"protover 2\n", {"feature done=1"}},
        {"protover 2", {"feature done=1"}},   // last line without its newline
        {"quit now\nprotover 2\n", {}},       // a quit line ends the loop whatever follows
        {"  quit\nprotover 2\n", {}},
        {"quitting\nprotover 2\nquit\n", {"feature done=1"}},
    };
    for (const Case &c : cases) {
        Replies r = run_engine(c.input);
        EXPECT_EQ(r.status, 0) << c.input;
        EXPECT_EQ(r.out, c.out) << c.input;
    }
}

TEST(Protocol, ProtoverAnswersOneLine) {
    Replies r = run_engine("protover 2\nprotover\nquit\n");
    EXPECT_EQ(r.out, Lines({"feature done=1", "feature done=1"}));
    EXPECT_TRUE(r.err.empty());
}

TEST(Protocol, UnknownCommandsAndRefusedMovesGiveOneErrorLine) {
    Replies r = run_engine("xboard\nlevel 40 5 0\npost\ne2e5\nE2E4\nO-O\nresult 1-0 {x}\nquit\n");
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(r.err, Lines({"#error: xboard", "#error: level", "#error: post", "#error: e2e5", "#error: E2E4",
                            "#error: O-O", "#error: result"}));
}

TEST(Protocol, BlankLinesAreSilent) {
    Replies r = run_engine("\n   \n \n\nquit\n");
    EXPECT_TRUE(r.out.empty());
    EXPECT_TRUE(r.err.empty());
    EXPECT_EQ(r.status, 0);
}

TEST(Protocol, LongLinesAreReadInPiecesOf1022Characters) {
    // The first piece ends inside "quit", so the loop goes on with the rest.
    std::string split_quit = std::string(1020, ' ') + "quit\nprotover 2\nquit\n";
    Replies r = run_engine(split_quit);
    EXPECT_EQ(r.err, Lines({"#error: qu", "#error: it"}));
    EXPECT_EQ(r.out, Lines({"feature done=1"}));

    // Each further piece is tokenised as a line of its own.
    std::string pieces = "protover" + std::string(1014, ' ') + "protover" + std::string(1014, ' ') + "protover 2\n";
    r = run_engine(pieces + "quit\n");
    EXPECT_EQ(r.out, Lines({"feature done=1", "feature done=1", "feature done=1"}));
    EXPECT_TRUE(r.err.empty());
}

TEST(Protocol, CarriageReturnBeforeNewlineIsIgnored) {
    Replies r = run_engine("protover 2\r\nforce\r\ne2e4\r\nsetboard 8/8/8/8/8/8/8/K6k b - -\r\nh1g1\r\nquit\r\nprotover 2\n");
    EXPECT_EQ(r.out, Lines({"feature done=1"}));
    EXPECT_TRUE(r.err.empty());
    EXPECT_EQ(r.status, 0);
}

TEST(Protocol, TimeErrorsAndStFallbacks) {
    Replies r = run_engine("time\ntime -5\ntime 0\ntime abc\ntime 30000\nst\nst -3\nst x\nst 0\nquit\n");
    EXPECT_EQ(r.err, Lines({"#error time value", "#error time value"}));
    EXPECT_TRUE(r.out.empty());
}

TEST(Protocol, DebSetsTestPositions) {
    std::string input = "force\n";
    for (int n = 1; n <= 10; n++) input += "deb " + std::to_string(n) + "\n";
    // Number 8 has white to move: a white move is played silently, a black one refused.
    input += "deb 8\nb5a4\nc7c5\n";
    // Refused numbers keep the position: c7c5 was played, so black is to move.
    input += "deb 0\ndeb 11\ndeb x\ndeb\ndeb -8\nb5a4\nquit\n";
    Replies r = run_engine(input);
    EXPECT_EQ(r.err, Lines({"#error: b5a4", "#error", "#error", "#error", "#error", "#error"}));
    EXPECT_TRUE(r.out.empty());
}

TEST(Protocol, SetboardAcceptsAFenOrKeepsThePosition) {
    Replies r = run_engine(
        "force\n"
        "setboard 4k3/8/8/8/8/8/8/4K2R w K - 0 1\n"
        "e1g1\n"                                   // castling was set up
        "setboard\n"
        "setboard not a position\n"
        "setboard 4k3/8/8/8/8/8/8/8 w - - 0 1\n"   // no white king
        "e8d8\n"                                   // still the castled position, black to move
        "quit\n");
    EXPECT_EQ(r.err, Lines({"#error: setboard", "#error: setboard", "#error: setboard"}));
    EXPECT_TRUE(r.out.empty());
}

TEST(Protocol, UndoAndRedoReturnToTheSamePosition) {
    // The refused e2e5 generates moves at the game position between undo and
    // redo; the redone e7e5 must come back all the same.
    Replies r = run_engine(
        "force\ne2e4\ne7e5\nscore\n"
        "undo\nundo\nundo\ne2e5\nredo\nredo\nredo\nscore\n"
        "g1f3\n"                // white to move again after both redos
        "undo\nd2d4\nredo\n"    // a new move discards the redo
        "e5d4\nquit\n");
    ASSERT_EQ(r.out.size(), size_t(2));
    EXPECT_EQ(r.out[0].compare(0, 2, "# "), 0);
    EXPECT_EQ(r.out[0], r.out[1]);
    EXPECT_EQ(r.err, Lines({"#error: e2e5"}));
}

TEST(Protocol, RemoveTakesBackTwoMovesSilently) {
    // After "remove" the moves it took back are legal again; a move too few
    // or too many taken back leaves the wrong side to move or a pawn missing.
    const char *const game[3] = {"e2e4", "e7e5", "g1f3"};
    struct Case {
        int played;
        const char *replayed;   // the moves that must be legal after remove
    } cases[] = {
        {0, "e2e4\n"},   // nothing to take back: still the start position
        {1, "e2e4\n"},   // the one move is taken back
        {2, "e2e4\ne7e5\n"},
        {3, "e7e5\ng1f3\n"},
    };
    for (const Case &c : cases) {
        Replies r = run_engine("force\n" + moves_text(game, c.played) + "remove\n" + c.replayed + "quit\n");
        EXPECT_TRUE(r.out.empty()) << c.played << " moves";
        EXPECT_TRUE(r.err.empty()) << c.played << " moves";
    }
}

TEST(Protocol, RedoAfterRemoveReplaysBothMoves) {
    // The scores of the same position agree; a third redo has nothing to
    // replay, and black is to move again.
    Replies r = run_engine("force\ne2e4\ne7e5\ng1f3\nscore\nremove\nredo\nredo\nredo\nscore\nb8c6\nquit\n");
    ASSERT_EQ(r.out.size(), size_t(2));
    EXPECT_EQ(r.out[0].compare(0, 2, "# "), 0);
    EXPECT_EQ(r.out[0], r.out[1]);
    EXPECT_TRUE(r.err.empty());
}

const char *const KNIGHT_SHUFFLE[4] = {"g1f3", "g8f6", "f3g1", "f6g8"};

TEST(Protocol, GameLineRefusesTheMoveBeyondItsCapacity) {
    std::string input = "force\n";
    for (int i = 0; i < MAX_GAME_MOVES / 4; i++) input += moves_text(KNIGHT_SHUFFLE, 4);
    input += "g1f3\nundo\nf6g8\nquit\n";
    Replies r = run_engine(input);
    EXPECT_EQ(r.err, Lines({"#error: g1f3"}));
    EXPECT_TRUE(r.out.empty());
}

// A long game: every one of 500 half-moves is taken, and the engine answers
// the last one.
TEST(Protocol, FiveHundredHalfMovesAreTakenAndAnswered) {
    std::string input = "force\n";
    for (int i = 0; i < 125; i++) input += moves_text(KNIGHT_SHUFFLE, 4);
    input += "st 1\ngo\nquit\n";
    Replies r = run_engine(input);
    EXPECT_TRUE(r.err.empty()) << r.err.front();
    Lines moves = lines_starting(r.out, "move ");
    ASSERT_EQ(moves.size(), size_t(1));
    // The shuffle ends in the start position.
    set_position(start_fen);
    Move m;
    EXPECT_TRUE(parse_move_text(game, game_lists, moves[0].c_str() + 5, &m)) << moves[0];
}

TEST(Protocol, ForceModeMovesAreSilentAndGoAnswers) {
    // After go the engine (black) has moved and force mode is off: a white
    // move that is legal after any black reply to e2e4 is answered.
    Replies r = run_engine("force\ne2e4\nst 1\ngo\ng1f3\nquit\n");
    EXPECT_EQ(lines_starting(r.out, "move ").size(), size_t(2));
    EXPECT_TRUE(r.err.empty());
    for (const std::string &line : r.out) {
        if (line.compare(0, 5, "move ") != 0) {
            EXPECT_EQ(line.back(), ' ') << "thinking line: " << line;
        }
    }
}

TEST(Protocol, NewLeavesForceMode) {
    Replies r = run_engine("force\ne2e4\nnew\nst 1\ne2e4\nquit\n");
    EXPECT_EQ(lines_starting(r.out, "move ").size(), size_t(1));
    EXPECT_TRUE(r.err.empty());
}

TEST(Protocol, NoMoveToPlayWritesNothingOrTheGoError) {
    // Back-rank mate by the user: the engine has no reply and stays silent.
    Replies r = run_engine("setboard 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1\na1a8\ngo\nquit\n");
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(r.err, Lines({"#error: go"}));

    // A refused go leaves force mode on: the next move is played silently.
    r = run_engine("force\nsetboard 7k/5Q2/6K1/8/8/8/8/8 b - -\ngo\nsetboard 8/8/8/8/8/8/8/K6k w - -\na1a2\nquit\n");
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(r.err, Lines({"#error: go"}));
}

TEST(Protocol, ScorePrintsTheEvaluation) {
    Replies r = run_engine("score\nsetboard 4k3/8/8/8/8/8/8/QQQQK3 w - -\nscore\nquit\n");
    ASSERT_EQ(r.out.size(), size_t(2));
    EXPECT_EQ(r.out[0].compare(0, 2, "# "), 0);
    EXPECT_GT(atoi(r.out[1].c_str() + 2), 30000);   // four queens up
}

TEST(Protocol, SigintIsIgnoredAndSigtermEndsTheEngine) {
    std::string directory = make_engine_directory(false);
    EngineProcess engine;
    ASSERT_TRUE(engine_start(&engine, directory + "/pelgrin", directory));
    ASSERT_TRUE(engine_wait_for(&engine, "feature done=1", 10000));
    engine_kill(&engine, SIGINT);
    usleep(100000);
    engine_send(&engine, "protover 2");
    EXPECT_TRUE(engine_wait_for(&engine, "feature done=1", 10000));
    engine_kill(&engine, SIGTERM);
    EXPECT_EQ(engine_wait_exit(&engine, 10000), 0);
    remove_directory(directory);
}

TEST(Protocol, SigtermDuringASearchTakesEffectAfterTheMove) {
    std::string directory = make_engine_directory(false);
    EngineProcess engine;
    ASSERT_TRUE(engine_start(&engine, directory + "/pelgrin", directory));
    ASSERT_TRUE(engine_wait_for(&engine, "feature done=1", 10000));
    engine_send(&engine, "st 1");
    engine_send(&engine, "go");
    usleep(200000);
    engine_kill(&engine, SIGTERM);
    EXPECT_TRUE(engine_wait_for(&engine, "move ", 20000));
    EXPECT_EQ(engine_wait_exit(&engine, 10000), 0);
    remove_directory(directory);
}

TEST(Protocol, ClosedInputLeavesTheSearchItsTime) {
    // The interface (this process) lives on; the engine's input ends right
    // after "go". With two seconds per move the search stops by its own rules
    // no sooner than after one second, then the move is printed and the
    // end of input ends the engine.
    auto start = std::chrono::steady_clock::now();
    Replies r = run_engine("st 2\ngo\n");
    auto ran = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_GE(ran.count(), 1000);
    EXPECT_EQ(lines_starting(r.out, "move ").size(), size_t(1));
    EXPECT_EQ(r.status, 0);
}

int count_files(const std::string &directory) {
    int count = 0;
    DIR *dir = opendir(directory.c_str());
    if (!dir) return 0;
    while (dirent *entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        std::string path = directory + "/" + name;
        struct stat info;
        if (lstat(path.c_str(), &info) != 0) continue;
        if (S_ISDIR(info.st_mode)) count += count_files(path);
        else count++;
    }
    closedir(dir);
    return count;
}

TEST(Protocol, LongProgramPathRunsWithoutFiles) {
    // Directories too long for the file names (over 255 characters) and for
    // the prefix itself (over 1023).
    for (int depth : {2, 6}) {
        std::string top = make_engine_directory(false);
        std::string directory = top;
        for (int i = 0; i < depth; i++) {
            directory += "/" + std::string(200, char('a' + i));
            ASSERT_EQ(mkdir(directory.c_str(), 0755), 0);
        }
        std::string program = directory + "/pelgrin";
        ASSERT_EQ(link((top + "/pelgrin").c_str(), program.c_str()), 0);
        EngineRun run = engine_run_script("protover 2\nforce\ne2e4\nnew\nquit\n", program, directory, 30000);
        EXPECT_EQ(run.status, 0) << "depth " << depth;
        ASSERT_EQ(run.out.size(), size_t(4));
        EXPECT_EQ(run.out[3], "feature done=1");
        EXPECT_TRUE(run.err.empty());
        // Only the executable's two names: no learn file under a cut-off name.
        EXPECT_EQ(count_files(top), 2) << "depth " << depth;
        remove_directory(top);
    }
}

}   // namespace

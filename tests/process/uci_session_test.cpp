// The UCI executable as an interface sees it: sessions over pipes, each a
// list of lines sent and replies expected; the search's node counts against
// the benchmark's; the timing of movetime, stop, isready and quit.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "search/search.h"
#include "support/engine_fixture.h"
#include "support/engine_process.h"
#include "support/learn_records.h"
#include "support/uci_driver.h"

// The address sanitizer's reservations do not fit under a limit on the address space.
#if defined(__SANITIZE_ADDRESS__)
#define ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ADDRESS_SANITIZER 1
#endif
#endif

namespace {

constexpr int REPLY_MS = 20000;   // a hang, not a slow search
constexpr int QUIET_MS = 300;

enum StepKind {
    SEND,        // the line is sent
    LINE,        // the next line is exactly this
    UNTIL,       // info lines, then one that starts with this
    BEST_LEGAL,  // info lines, then a bestmove that is legal after "position <text>"
    QUIET,       // nothing arrives for a while
    PAUSE,       // a while passes; what arrives meanwhile is read by the next steps
};

struct Step {
    StepKind kind;
    const char *text;
};

struct Session {
    const char *name;
    bool with_book;
    std::vector<Step> steps;
};

void PrintTo(const Session &session, std::ostream *out) { *out << session.name; }

// A game far longer than the xboard engine's game line, on a line far longer
// than any fixed buffer: 10,000 knight moves there and back, then e2e4.
std::string long_game_text() {
    std::string text = "position startpos moves";
    for (int i = 0; i < 2500; i++) text += " g1f3 g8f6 f3g1 f6g8";
    return text + " e2e4";
}
const std::string LONG_GAME_TEXT = long_game_text();

const Session sessions[] = {
    {"Handshake", false,
     {{SEND, "uci"},
      {LINE, "id name Pelgrin 3.24 QX"},
      {LINE, "id author Tobrant Vesselkin"},
      {LINE, "option name OwnBook type check default true"},
      {LINE, "option name Learning type check default true"},
      {UNTIL, "option name Hash type spin default 512 min 1 max "},
      {LINE, "option name Clear Hash type button"},
      {LINE, "option name Ponder type check default false"},
      {LINE, "option name MultiPV type spin default 1 min 1 max 32"},
      {LINE, "option name Move Overhead type spin default 10 min 0 max 10000"},
      {LINE, "option name Slow Mover type spin default 100 min 10 max 1000"},
      {LINE, "option name nodestime type spin default 0 min 0 max 10000"},
      {LINE, "option name UCI_AnalyseMode type check default false"},
      {LINE, "option name UCI_LimitStrength type check default false"},
      {LINE, "option name UCI_Elo type spin default 1950 min 800 max 1950"},
      {LINE, "option name Threads type spin default 1 min 1 max 256"},
      {LINE, "option name Skill Level type spin default 20 min 0 max 20"},
      {LINE, "option name UCI_ShowWDL type check default false"},
      {LINE, "option name UCI_Chess960 type check default false"},
      {LINE, "uciok"},
      {SEND, "isready"},
      {LINE, "readyok"}}},
    {"StartposWithMoves", false,
     {{SEND, "position startpos moves e2e4 e7e5 g1f3"}, {SEND, "go depth 3"},
      {BEST_LEGAL, "startpos moves e2e4 e7e5 g1f3"}}},
    {"FenWithMoves", false,
     {{SEND, "position fen 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1 moves e2e4 e8d7"}, {SEND, "go depth 5"},
      {BEST_LEGAL, "fen 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1 moves e2e4 e8d7"}}},
    {"FenWithoutCounters", false,
     {{SEND, "position fen r3k2r/8/8/8/8/8/8/R3K2R b KQkq -"}, {SEND, "go depth 3"},
      {BEST_LEGAL, "fen r3k2r/8/8/8/8/8/8/R3K2R b KQkq -"}}},
    {"LongGamesAreTakenWhole", false,
     {{SEND, LONG_GAME_TEXT.c_str()}, {SEND, "go depth 3"}, {BEST_LEGAL, LONG_GAME_TEXT.c_str() + 9}}},
    // A go during a search ends it, its best move first; the stop and the
    // isready after it are answered in their order.
    {"GoDuringAnInfiniteSearch", false,
     {{SEND, "position startpos"}, {SEND, "go infinite"}, {PAUSE, "searching"}, {SEND, "go depth 3"},
      {BEST_LEGAL, "startpos"}, {BEST_LEGAL, "startpos"}, {SEND, "stop"}, {SEND, "isready"}, {LINE, "readyok"},
      {QUIET, "nothing more"}}},
    {"GoDuringADeepSearch", false,
     {{SEND, "position startpos"}, {SEND, "go depth 40"}, {PAUSE, "searching"}, {SEND, "go depth 2"},
      {BEST_LEGAL, "startpos"}, {BEST_LEGAL, "startpos"}, {SEND, "isready"}, {LINE, "readyok"},
      {SEND, "stop"}, {QUIET, "nothing more"}}},
    {"GoRightBehindGo", false,
     {{SEND, "position startpos"}, {SEND, "go infinite"}, {SEND, "go infinite"}, {SEND, "stop"},
      {BEST_LEGAL, "startpos"}, {BEST_LEGAL, "startpos"}, {SEND, "isready"}, {LINE, "readyok"}}},
    // A search that waits for its stop is released by nothing else: not an
    // option, a position, an unknown word, register, debug, nor a ponderhit
    // when it is no ponder search.
    {"FinishedInfiniteSearchWaitsForStop", false,
     {{SEND, "position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"}, {SEND, "go infinite"},
      {LINE, "info depth 0 score cp 0"}, {SEND, "setoption name Hash value 16"}, {SEND, "register later"},
      {SEND, "debug on"}, {SEND, "ponderhit"}, {SEND, "position startpos"}, {SEND, "xyzzy"},
      {LINE, "info string unknown command: xyzzy"}, {SEND, "isready"}, {LINE, "readyok"}, {QUIET, "held"},
      {SEND, "stop"}, {LINE, "bestmove 0000"}, {SEND, "go depth 1"}, {BEST_LEGAL, "startpos"}}},
    {"FinishedPonderSearchWaitsForItsHit", false,
     {{SEND, "position fen 6k1/5ppp/8/8/8/8/1Q3PPP/6K1 w - - 0 1"}, {SEND, "go ponder movetime 200"},
      {UNTIL, "info nodes"}, {SEND, "position fen 6k1/5ppp/8/8/8/8/1Q3PPP/6K1 w - - 0 1"},
      {SEND, "setoption name MultiPV value 1"}, {QUIET, "held"}, {SEND, "ponderhit"}, {LINE, "bestmove b2b8"}}},
    {"UnknownCommand", false,
     {{SEND, "xyzzy now"}, {LINE, "info string unknown command: xyzzy"}, {SEND, "isready"}, {LINE, "readyok"}}},
    {"MateFoundAndNoLegalMove", false,
     {{SEND, "position fen 6k1/5ppp/8/8/8/8/1Q3PPP/6K1 w - - 0 1"},
      {SEND, "go depth 5"},
      {UNTIL, "info depth 2 seldepth 5 score mate 1 "},
      {UNTIL, "bestmove b2b8"},
      {SEND, "position fen 1Q4k1/5ppp/8/8/8/8/5PPP/6K1 b - - 1 1"},
      {SEND, "go depth 5"},
      {LINE, "info depth 0 score mate 0"},
      {LINE, "bestmove 0000"},
      {SEND, "position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"},
      {SEND, "go wtime 1000 btime 1000"},
      {LINE, "info depth 0 score cp 0"},
      {LINE, "bestmove 0000"},
      {SEND, "go infinite"},
      {LINE, "info depth 0 score cp 0"},
      {QUIET, ""},
      {SEND, "stop"},
      {LINE, "bestmove 0000"}}},
    {"InfiniteWaitsForStopAfterAMate", false,
     {{SEND, "position fen 6k1/5ppp/8/8/8/8/1Q3PPP/6K1 w - - 0 1"},
      {SEND, "go infinite"},
      {UNTIL, "info nodes "},
      {QUIET, ""},
      {SEND, "isready"},
      {LINE, "readyok"},
      {SEND, "stop"},
      {LINE, "bestmove b2b8"},
      {SEND, "stop"},
      {QUIET, ""}}},
    {"SearchOptions", false,
     {{SEND, "setoption name Hash value 1"},
      {SEND, "position startpos moves e2e4"},
      {SEND, "go depth 5"},
      {BEST_LEGAL, "startpos moves e2e4"},
      {SEND, "setoption name Clear Hash"},
      {SEND, "setoption name hash value 64"},
      {SEND, "go depth 5"},
      {BEST_LEGAL, "startpos moves e2e4"},
      {SEND, "setoption name Hash value 0"},
      {UNTIL, "info string option Hash takes a number from 1 to "},
      {SEND, "setoption name Hash value 131073"},
      {UNTIL, "info string option Hash: 131073 MB is more than this machine can hold (at most "},
      {SEND, "setoption name MultiPV value 33"},
      {LINE, "info string option MultiPV takes a number from 1 to 32, got: 33"},
      {SEND, "setoption name Move Overhead value soon"},
      {LINE, "info string option Move Overhead takes a number from 0 to 10000, got: soon"},
      {SEND, "setoption name Ponder value true"},
      {SEND, "setoption name Move Overhead value 300"},
      {SEND, "setoption name UCI_AnalyseMode value true"},
      {SEND, "setoption name MultiPV value 2"},
      {SEND, "go wtime 3000 btime 3000"},
      {BEST_LEGAL, "startpos moves e2e4"},
      {SEND, "go movetime 400"},
      {BEST_LEGAL, "startpos moves e2e4"},
      {SEND, "isready"},
      {LINE, "readyok"}}},
    {"UcinewgameStartsAgain", false,
     {{SEND, "position fen 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1"},
      {SEND, "ucinewgame"},
      {SEND, "isready"},
      {LINE, "readyok"},
      {SEND, "go depth 3"},
      {BEST_LEGAL, "startpos"}}},
    {"Options", true,
     {{SEND, "setoption name OwnBook value false"},
      {SEND, "setoption name learning value FALSE"},
      {SEND, "position startpos"},
      {SEND, "go depth 3"},
      {UNTIL, "info depth 3 "},
      {BEST_LEGAL, "startpos"},
      {SEND, "setoption name Own Book value true"},
      {LINE, "info string unknown option: Own Book"},
      {SEND, "setoption name OwnBook value maybe"},
      {LINE, "info string option OwnBook takes true or false, got: maybe"},
      {SEND, "setoption name OwnBook"},
      {LINE, "info string option OwnBook takes true or false, got: nothing"},
      {SEND, "setoption OwnBook value true"},
      {LINE, "info string setoption needs: name <option> value <true|false>"},
      {SEND, "setoption name UCI_Elo value 799"},
      {LINE, "info string option UCI_Elo takes a number from 800 to 1950, got: 799"},
      {SEND, "setoption name UCI_Elo value 1951"},
      {LINE, "info string option UCI_Elo takes a number from 800 to 1950, got: 1951"},
      {SEND, "setoption name uci_elo value 15OO"},
      {LINE, "info string option uci_elo takes a number from 800 to 1950, got: 15OO"},
      {SEND, "setoption name UCI_LimitStrength value yes"},
      {LINE, "info string option UCI_LimitStrength takes true or false, got: yes"},
      {SEND, "setoption name UCI_LimitStrength value true"},
      {SEND, "setoption name UCI_Elo value 800"},
      {SEND, "position startpos moves e2e4"},
      {SEND, "go wtime 1000 btime 1000"},
      {BEST_LEGAL, "startpos moves e2e4"},
      {SEND, "isready"},
      {LINE, "readyok"}}},
    {"ThreadsOption", false,
     {{SEND, "setoption name threads value 4"},
      {SEND, "position startpos moves e2e4"},
      {SEND, "go depth 6"},
      {BEST_LEGAL, "startpos moves e2e4"},
      {SEND, "setoption name Threads value 0"},
      {LINE, "info string option Threads takes a number from 1 to 256, got: 0"},
      {SEND, "setoption name Threads value 257"},
      {LINE, "info string option Threads takes a number from 1 to 256, got: 257"},
      {SEND, "setoption name Threads value 2x"},
      {LINE, "info string option Threads takes a number from 1 to 256, got: 2x"},
      {SEND, "setoption name Threads"},
      {LINE, "info string option Threads takes a number from 1 to 256, got: nothing"},
      {SEND, "setoption name Threads value 1"},
      {SEND, "go depth 4"},
      {BEST_LEGAL, "startpos moves e2e4"},
      {SEND, "setoption name Threads value 3"},
      {SEND, "go movetime 100"},
      {BEST_LEGAL, "startpos moves e2e4"}}},
};

class UciSession : public ::testing::TestWithParam<Session> {};

// An info line names a legal first move; the totals line has no pv.
void check_info_line(const std::string &line) {
    if (line.compare(0, 11, "info nodes ") == 0) return;
    size_t current = line.find(" currmove ");
    if (current != std::string::npos) {
        EXPECT_TRUE(uci_driver_move_is_legal(line.substr(current + 10, line.find(' ', current + 10) - current - 10)))
            << line;
        return;
    }
    UciInfo info;
    ASSERT_TRUE(uci_driver_parse_info(line, &info)) << "not an info line: " << line;
    EXPECT_GE(info.depth, 1) << line;
    EXPECT_TRUE(uci_driver_move_is_legal(info.pv[0])) << "info line names an illegal move: " << line;
}

TEST_P(UciSession, RepliesAsExpected) {
    const Session &session = GetParam();
    std::string directory = make_engine_directory(session.with_book, uci_engine_path());
    EngineProcess engine;
    ASSERT_TRUE(engine_start(&engine, directory + "/pelgrin-uci", directory));
    std::string line;
    for (const Step &step : session.steps) {
        SCOPED_TRACE(step.text);
        switch (step.kind) {
        case SEND:
            engine_send(&engine, step.text);
            break;
        case LINE:
            ASSERT_TRUE(engine_read_line(&engine, &line, REPLY_MS)) << "no reply";
            EXPECT_EQ(line, step.text);
            break;
        case UNTIL: {
            std::vector<std::string> lines;
            ASSERT_TRUE(engine_wait_for(&engine, step.text, REPLY_MS, &lines));
            for (size_t i = 0; i + 1 < lines.size(); i++) EXPECT_EQ(lines[i].compare(0, 5, "info "), 0) << lines[i];
            break;
        }
        case BEST_LEGAL: {
            UciSearch search = uci_driver_wait_best_move(&engine, uci_driver_now_ms(), REPLY_MS);
            ASSERT_TRUE(search.answered);
            ASSERT_TRUE(uci_driver_set_board(step.text));
            for (const std::string &info : search.info) check_info_line(info);
            EXPECT_TRUE(uci_driver_move_is_legal(search.best_move)) << search.best_move;
            break;
        }
        case QUIET:
            EXPECT_FALSE(engine_read_line(&engine, &line, QUIET_MS)) << "unexpected: " << line;
            break;
        case PAUSE:
            usleep(QUIET_MS * 1000);
            break;
        }
    }
    EXPECT_TRUE(engine_drain_errors(&engine, 10).empty());
    engine_send(&engine, "quit");
    EXPECT_EQ(engine_wait_exit(&engine, REPLY_MS), 0);
    remove_directory(directory);
}

INSTANTIATE_TEST_SUITE_P(Uci, UciSession, ::testing::ValuesIn(sessions),
                         [](const ::testing::TestParamInfo<Session> &info) { return std::string(info.param.name); });

}  // namespace

namespace {

constexpr int BENCH_DEPTH = 6;


// The totals line after the search: the last "info nodes" line (those
// before it are the once-a-second progress lines).
long long search_totals_nodes(const UciSearch &search) {
    long long nodes = -1;
    for (const std::string &line : search.info)
        if (line.compare(0, 11, "info nodes ") == 0) nodes = std::stoll(line.substr(11));
    return nodes;
}

// One search of a dialogue: the line sent before it ("" for none) and the
// test position searched, "go depth D" with book and learning off.
struct CountedSearch {
    const char *before;
    int position;
};

// The node counts of the searches, in one engine after the setup lines.
std::vector<long long> uci_depth_counts(const std::vector<CountedSearch> &searches,
                                        const std::vector<std::string> &setup) {
    std::string directory = make_engine_directory(true, uci_engine_path());
    EngineProcess engine;
    std::vector<long long> counts;
    if (!uci_driver_start(&engine, directory, directory + "/pelgrin-uci")) return counts;
    engine_send(&engine, "setoption name OwnBook value false");
    engine_send(&engine, "setoption name Learning value false");
    for (const std::string &line : setup) engine_send(&engine, line);
    for (const CountedSearch &c : searches) {
        if (c.before[0]) engine_send(&engine, c.before);
        UciSearch search = uci_driver_search(&engine, std::string("fen ") + deb_positions[c.position],
                                             "depth " + std::to_string(BENCH_DEPTH), REPLY_MS * 3);
        counts.push_back(search.answered ? search_totals_nodes(search) : -1);
    }
    engine_send(&engine, "quit");
    EXPECT_EQ(engine_wait_exit(&engine, REPLY_MS), 0);
    remove_directory(directory);
    return counts;
}

// The table is kept from search to search: "go depth D" repeated searches
// fewer nodes the second time, and "Clear Hash", "ucinewgame" and a Hash
// setting each bring back the count of the first search. A level chosen and
// turned off again leaves the search as it was.
TEST(UciSearch, RepeatedSearchBuildsOnTheTableUntilItIsCleared) {
    const std::vector<CountedSearch> dialogue = {
        {"", 0}, {"", 0}, {"setoption name Clear Hash", 0}, {"", 0}, {"ucinewgame", 0},
        {"", 0}, {"setoption name Hash value 64", 0}, {"", 0}, {"ucinewgame", 3},
    };
    const bool cleared[] = {true, false, true, false, true, false, true, false, true};
    std::vector<long long> counts = uci_depth_counts(dialogue, {});
    ASSERT_EQ(counts.size(), dialogue.size());
    ASSERT_GT(counts[0], 0);
    for (size_t k = 1; k < 8; k++) {
        if (cleared[k]) EXPECT_EQ(counts[k], counts[0]) << "after " << dialogue[k].before;
        else EXPECT_LT(counts[k], counts[0]) << "search " << k << " repeats the one before it";
    }
    // A level set and unset, and a search of another position before: the
    // same counts once the table is cleared.
    std::vector<long long> again = uci_depth_counts(
        {{"", 3}, {"setoption name Clear Hash", 0}},
        {"setoption name UCI_LimitStrength value true", "setoption name UCI_Elo value 800",
         "setoption name UCI_LimitStrength value false"});
    EXPECT_EQ(again, (std::vector<long long>{counts[8], counts[0]}));
}

const char KIWIPETE[] = "fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

// What a search shows and plays under its limits: a node limit kept within
// a few hundred nodes, a depth limit reached and not passed, the move played
// that of the last line shown (the deepest completed iteration, or a level's
// chosen line), one line only for the first iteration, no ranks of lines
// that MultiPV did not ask for, and the win/draw/loss chances when asked.
struct ShownCase {
    const char *name;
    std::vector<const char *> options;   // "setoption name ..." lines before the search
    const char *position;
    const char *go;
    long long node_limit;   // -1: none
    int depth;              // the deepest line shown, -1: not checked
    const char *best;       // the move played, null: not checked
};

TEST(UciSearch, LimitsAndTheLinesShown) {
    const ShownCase cases[] = {
        {"depth 1", {}, "startpos", "depth 1", -1, 1, nullptr},
        {"depth 1 in Kiwipete", {}, KIWIPETE, "depth 1", -1, 1, nullptr},
        {"depth 2", {}, "startpos", "depth 2", -1, 2, nullptr},
        {"depth 5", {}, "startpos moves e2e4 e7e5", "depth 5", -1, 5, nullptr},
        // Kiwipete's first iteration ends after some 26,000 nodes; before it
        // does, its completed part holds only poor moves (e1f1 scores -3).
        {"1,000 nodes, no iteration completed", {}, KIWIPETE, "nodes 1000", 1000, -1, "e2a6"},
        {"10,000 nodes, poor moves searched", {}, KIWIPETE, "nodes 10000", 10000, -1, "e2a6"},
        {"30,000 nodes, within the second iteration", {}, KIWIPETE, "nodes 30000", 30000, -1, nullptr},
        {"150,000 nodes", {}, KIWIPETE, "nodes 150000", 150000, -1, nullptr},
        {"a level's own lines", {"UCI_LimitStrength value true", "UCI_Elo value 800"}, "startpos", "depth 9", -1, 3,
         nullptr},
        {"a skill level", {"Skill Level value 0"}, "startpos moves e2e4 e7e5", "depth 9", -1, 3, nullptr},
        {"win, draw and loss", {"UCI_ShowWDL value true"}, "startpos moves e2e4", "depth 4", -1, 4, nullptr},
    };
    for (const ShownCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::string directory = make_engine_directory(false, uci_engine_path());
        EngineProcess engine;
        ASSERT_TRUE(uci_driver_start(&engine, directory, directory + "/pelgrin-uci"));
        engine_send(&engine, "setoption name OwnBook value false");
        for (const char *option : c.options) engine_send(&engine, std::string("setoption name ") + option);
        UciSearch search = uci_driver_search(&engine, c.position, c.go, REPLY_MS);
        ASSERT_TRUE(search.answered);
        ASSERT_TRUE(uci_driver_set_board(c.position));
        EXPECT_TRUE(uci_driver_move_is_legal(search.best_move)) << search.best_move;
        if (c.best) {
            EXPECT_EQ(search.best_move, c.best);
        }
        std::vector<UciInfo> lines;
        for (const std::string &text : search.info) {
            UciInfo info;
            if (!uci_driver_parse_info(text, &info)) continue;
            lines.push_back(info);
            EXPECT_EQ(text.find(" multipv "), std::string::npos) << text;
            bool wdl = c.name == std::string("win, draw and loss");
            EXPECT_EQ(info.wdl[0] >= 0, wdl) << text;
            if (wdl) {
                EXPECT_EQ(info.wdl[0] + info.wdl[1] + info.wdl[2], 1000) << text;
            }
        }
        if (c.node_limit >= 0) {
            EXPECT_LE(search_totals_nodes(search), c.node_limit + 300);
            EXPECT_GE(search_totals_nodes(search), c.node_limit);
        }
        if (c.depth >= 0) {
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.back().depth, c.depth);
            for (const UciInfo &info : lines) EXPECT_LE(info.depth, c.depth);
        }
        if (!lines.empty()) {
            EXPECT_EQ(lines.back().pv[0], search.best_move);
            int first = lines.front().depth;
            long shown = std::count_if(lines.begin(), lines.end(), [&](const UciInfo &i) { return i.depth == first; });
            EXPECT_EQ(shown, 1) << "lines of the first iteration";
        }
        engine_send(&engine, "quit");
        EXPECT_EQ(engine_wait_exit(&engine, REPLY_MS), 0);
        remove_directory(directory);
    }
}

// Timing bounds leave room for a loaded machine; the figures seen are printed.
constexpr int MOVE_TIME_MS = 500;
constexpr int MOVE_TIME_SLACK_MS = 300;
constexpr int PROMPT_MS = 1000;   // "at once" on a loaded machine (a search left running never answers)

struct TimedEngine {
    std::string directory;
    EngineProcess engine;
};

void start_timed_engine(TimedEngine *timed) {
    timed->directory = make_engine_directory(false, uci_engine_path());
    ASSERT_TRUE(uci_driver_start(&timed->engine, timed->directory, timed->directory + "/pelgrin-uci"));
}

TEST(UciTiming, MovetimeAnswersInTime) {
    TimedEngine timed;
    start_timed_engine(&timed);
    const char *positions[] = {"startpos", "fen r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4"};
    for (const char *position : positions) {
        UciSearch search = uci_driver_search(&timed.engine, position, "movetime " + std::to_string(MOVE_TIME_MS), REPLY_MS);
        ASSERT_TRUE(search.answered);
        printf("movetime %d answered after %lld ms\n", MOVE_TIME_MS, search.elapsed_ms);
        EXPECT_LE(search.elapsed_ms, MOVE_TIME_MS + MOVE_TIME_SLACK_MS);
        ASSERT_TRUE(uci_driver_set_board(position));
        EXPECT_TRUE(uci_driver_move_is_legal(search.best_move));
    }
    engine_send(&timed.engine, "quit");
    EXPECT_EQ(engine_wait_exit(&timed.engine, REPLY_MS), 0);
    remove_directory(timed.directory);
}

TEST(UciTiming, IsreadyAndStopDuringAnInfiniteSearch) {
    TimedEngine timed;
    start_timed_engine(&timed);
    engine_send(&timed.engine, "position startpos moves e2e4");
    engine_send(&timed.engine, "go infinite");
    engine_drain(&timed.engine, 300);   // thinking lines of the first iterations
    long long start = uci_driver_now_ms();
    engine_send(&timed.engine, "isready");
    std::vector<std::string> lines;
    ASSERT_TRUE(engine_wait_for(&timed.engine, "readyok", REPLY_MS, &lines));
    long long ready_ms = uci_driver_now_ms() - start;
    for (const std::string &line : lines) EXPECT_NE(line.compare(0, 9, "bestmove "), 0) << "the search ended by itself";
    start = uci_driver_now_ms();
    engine_send(&timed.engine, "stop");
    UciSearch search = uci_driver_wait_best_move(&timed.engine, start, REPLY_MS);
    ASSERT_TRUE(search.answered);
    printf("readyok after %lld ms, bestmove %lld ms after stop\n", ready_ms, search.elapsed_ms);
    EXPECT_LE(ready_ms, PROMPT_MS);
    EXPECT_LE(search.elapsed_ms, PROMPT_MS);
    ASSERT_TRUE(uci_driver_set_board("startpos moves e2e4"));
    EXPECT_TRUE(uci_driver_move_is_legal(search.best_move));
    EXPECT_TRUE(search.ponder.empty() || search.ponder.size() >= 4);
    engine_send(&timed.engine, "quit");
    EXPECT_EQ(engine_wait_exit(&timed.engine, REPLY_MS), 0);
    remove_directory(timed.directory);
}

// The end of input is a quit after the lines before it: a search with limits
// of its own runs to them, every one without any is stopped, each answered.
TEST(UciTiming, EndOfInputLeavesALimitedSearchItsDepth) {
    std::string directory = make_engine_directory(false, uci_engine_path());
    struct Case {
        const char *go;
        const char *expected;   // a line the output must hold
        int best_moves;
    } cases[] = {
        {"go depth 7", "info depth 7 ", 1},
        {"go infinite", "bestmove ", 1},
        {"go", "bestmove ", 1},
        {"go ponder", "bestmove ", 1},
        {"go mate 3", "bestmove ", 1},
        // Not only the last search queued: every one without a limit stops.
        {"go infinite\ngo depth 2", "info depth 2 ", 2},
        {"go depth 2\ngo infinite", "info depth 2 ", 2},
        {"go infinite\ngo infinite\ngo depth 1", "bestmove ", 3},
    };
    // The order of the end of input and the searches varies from run to run.
    constexpr int RUNS = 4;
    for (int i = 0; i < RUNS * int(sizeof cases / sizeof cases[0]); i++) {
        const Case &c = cases[size_t(i) % (sizeof cases / sizeof cases[0])];
        long long start = uci_driver_now_ms();
        EngineRun run = engine_run_script(std::string("position startpos moves e2e4\n") + c.go + "\n",
                                          directory + "/pelgrin-uci", directory, REPLY_MS);
        EXPECT_EQ(run.status, 0) << c.go;
        EXPECT_LE(uci_driver_now_ms() - start, REPLY_MS / 2) << c.go;
        bool found = false;
        for (const std::string &line : run.out) found = found || line.compare(0, strlen(c.expected), c.expected) == 0;
        EXPECT_TRUE(found) << c.go;
        ASSERT_FALSE(run.out.empty());
        EXPECT_EQ(run.out.back().compare(0, 9, "bestmove "), 0) << c.go;
        EXPECT_EQ(std::count_if(run.out.begin(), run.out.end(),
                                [](const std::string &line) { return line.compare(0, 9, "bestmove ") == 0; }),
                  c.best_moves)
            << c.go;
    }
    remove_directory(directory);
}

TEST(UciTiming, QuitDuringASearchEndsTheProgram) {
    TimedEngine timed;
    start_timed_engine(&timed);
    engine_send(&timed.engine, "position startpos");
    engine_send(&timed.engine, "go infinite");
    engine_drain(&timed.engine, 300);
    long long start = uci_driver_now_ms();
    engine_send(&timed.engine, "quit");
    EXPECT_EQ(engine_wait_exit(&timed.engine, REPLY_MS), 0);
    long long quit_ms = uci_driver_now_ms() - start;
    printf("exit %lld ms after quit\n", quit_ms);
    EXPECT_LE(quit_ms, 2000);   // the learn file's save included
    remove_directory(timed.directory);
}

}  // namespace

namespace {

// Every "go" is answered by exactly one legal bestmove, whatever its words:
// a word or value refused is named in an info string and left out; an
// infinite or ponder search waits for its "stop" (or "ponderhit").
struct GoCase {
    const char *go;
    const char *refusal;   // the info string naming what was left out, or null
    const char *end;       // the line that ends the search, or null when it ends by itself
    const char *best;      // the only move it may answer, or null
};

const GoCase go_cases[] = {
    {"depth 3", nullptr, nullptr, nullptr},
    {"depth 0", nullptr, nullptr, nullptr},
    {"nodes 1", nullptr, nullptr, nullptr},
    {"movetime 0", nullptr, nullptr, nullptr},
    {"movetime 50", nullptr, nullptr, nullptr},
    {"wtime -300 btime 100", nullptr, nullptr, nullptr},
    {"wtime 300 btime 300 winc 10 binc 10 movestogo 1", nullptr, nullptr, nullptr},
    {"searchmoves e2e4 d2d4 depth 3", nullptr, nullptr, nullptr},
    {"depth 3 searchmoves e2e4 e2e4", nullptr, nullptr, nullptr},
    {"mate 2", nullptr, "stop", nullptr},
    {"infinite", nullptr, "stop", nullptr},
    {"", nullptr, "stop", nullptr},
    {"searchmoves e2e4 infinite", nullptr, "stop", nullptr},
    {"searchmoves a2a3 depth 4", nullptr, nullptr, "a2a3"},
    {"searchmoves g1h3 infinite", nullptr, "stop", "g1h3"},
    {"ponder searchmoves b1a3", nullptr, "ponderhit", "b1a3"},
    {"ponder movetime 300", nullptr, "ponderhit", nullptr},
    {"mate 1 depth 3", nullptr, nullptr, nullptr},
    {"ponder", nullptr, "stop", nullptr},
    {"ponder", nullptr, "ponderhit", nullptr},
    {"ponder wtime 1000 btime 1000", nullptr, "ponderhit", nullptr},
    {"depth -1", "info string go: depth needs a number from 0, got: -1", nullptr, nullptr},
    {"depth abc", "info string go: depth needs a number from 0, got: abc", nullptr, nullptr},
    {"depth", "info string go: depth needs a number from 0, got: nothing", nullptr, nullptr},
    {"depth infinite", "info string go: depth needs a number from 0, got: nothing", "stop", nullptr},
    {"movetime -5", "info string go: movetime needs a number from 0, got: -5", nullptr, nullptr},
    {"nodes 1.5", "info string go: nodes needs a number from 0, got: 1.5", nullptr, nullptr},
    {"wtime soon", "info string go: wtime needs a number, got: soon", nullptr, nullptr},
    {"mate 0", "info string go: mate needs a number from 1, got: 0", nullptr, nullptr},
    {"mate -2 depth 2", "info string go: mate needs a number from 1, got: -2", nullptr, nullptr},
    {"sideways", "info string go: unknown argument sideways", nullptr, nullptr},
    {"sideways 5 depth 2", "info string go: unknown argument sideways 5", nullptr, nullptr},
    {"searchmoves", "info string go: searchmoves names no move", nullptr, nullptr},
    {"searchmoves e2e5 depth 2", "info string go: searchmoves: not a legal move here: e2e5", nullptr, nullptr},
    {"searchmoves e7e5", "info string go: searchmoves: not a legal move here: e7e5", nullptr, nullptr},
    {"searchmoves e2e4 xyz infinite", "info string go: searchmoves: not a legal move here: xyz", "stop", nullptr},
};

TEST(UciGo, EveryGoIsAnsweredByOneLegalBestMove) {
    std::string directory = make_engine_directory(false, uci_engine_path());
    EngineProcess engine;
    ASSERT_TRUE(uci_driver_start(&engine, directory, directory + "/pelgrin-uci"));
    ASSERT_TRUE(uci_driver_set_board("startpos"));
    for (const GoCase &c : go_cases) {
        SCOPED_TRACE(std::string("go ") + c.go);
        engine_send(&engine, "position startpos");
        engine_send(&engine, std::string("go ") + c.go);
        std::vector<std::string> lines;
        if (c.end) {
            // Nothing but the end line ends it: no bestmove before.
            lines = engine_drain(&engine, 200);
            for (const std::string &line : lines) ASSERT_NE(line.compare(0, 9, "bestmove "), 0) << line;
            engine_send(&engine, c.end);
        }
        UciSearch search = uci_driver_wait_best_move(&engine, uci_driver_now_ms(), REPLY_MS);
        ASSERT_TRUE(search.answered);
        EXPECT_TRUE(uci_driver_move_is_legal(search.best_move)) << search.best_move;
        if (c.best) {
            EXPECT_EQ(search.best_move, c.best);
        }
        lines.insert(lines.end(), search.info.begin(), search.info.end());
        bool named = false;
        for (const std::string &line : lines) named = named || (c.refusal && line == c.refusal);
        if (c.refusal) {
            EXPECT_TRUE(named) << "no info string for what was left out";
        }
        // Exactly one: nothing more comes before the next reply.
        std::vector<std::string> after;
        engine_send(&engine, "isready");
        ASSERT_TRUE(engine_wait_for(&engine, "readyok", REPLY_MS, &after));
        for (const std::string &line : after) EXPECT_NE(line.compare(0, 9, "bestmove "), 0) << line;
    }
    engine_send(&engine, "quit");
    EXPECT_EQ(engine_wait_exit(&engine, REPLY_MS), 0);
    remove_directory(directory);
}

// A position it cannot take leaves none: the reason in an info string, and
// every "go" until the next position taken is answered "bestmove 0000" at
// once, "go infinite" too; the position before it is never searched.
struct Refusal {
    const char *position;
    const char *reason;   // after "info string position refused, no position until one is taken: "
};

const Refusal refusals[] = {
    {"fen 8/P5k1/8/8/8/8/6K1/8 w - - 0 1 moves a7a8", "move 1, a7a8, promotes without naming the piece (a7a8q, a7a8n, ...)"},
    {"fen 4k3/4Q3/8/8/8/8/8/4K3 w - - 0 1", "FEN with the side not to move in check: 4k3/4Q3/8/8/8/8/8/4K3 w - - 0 1"},
    {"fen 8/8/8 w - - 0 1", "FEN not readable: 8/8/8 w - - 0 1"},
    {"fen 4k3/8/8/8/8/8/8/4K3 w - - x 1", "FEN move counter not a number: 4k3/8/8/8/8/8/8/4K3 w - - x 1"},
    {"fen 4k3/8/8/8/8/8/8/4K3 w - - 0 1 7", "FEN with more than six fields: 4k3/8/8/8/8/8/8/4K3 w - - 0 1 7"},
    {"startpos moves e2e4 e2e4 d7d5", "move 2, e2e4, is not a legal move"},
    {"startpos moves e2e4 e7e5x", "move 2, e7e5x, is not a legal move"},
    {"startpos moves E2E4", "move 1, E2E4, is not a legal move"},
    {"startpos moves e1g1", "move 1, e1g1, is not a legal move"},
    {"startpos moves o-o", "move 1, o-o, is not a legal move"},
    {"startpos e2e4", "expected moves, got: e2e4"},
    {"", "position needs startpos or fen"},
    {"fromhere", "position needs startpos or fen"},
};

TEST(UciPosition, RefusedPositionLeavesNoneUntilOneIsTaken) {
    std::string directory = make_engine_directory(false, uci_engine_path());
    EngineProcess engine;
    ASSERT_TRUE(uci_driver_start(&engine, directory, directory + "/pelgrin-uci"));
    std::string line;
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.position);
        engine_send(&engine, "position startpos moves d2d4");
        engine_send(&engine, std::string("position ") + r.position);
        ASSERT_TRUE(engine_read_line(&engine, &line, REPLY_MS));
        EXPECT_EQ(line, std::string("info string position refused, no position until one is taken: ") + r.reason);
        for (const char *go : {"go depth 3", "go infinite", "go wtime 1000 btime 1000"}) {
            engine_send(&engine, go);
            ASSERT_TRUE(engine_read_line(&engine, &line, REPLY_MS));
            EXPECT_EQ(line, "info string go: no position to search, the last one was refused");
            ASSERT_TRUE(engine_read_line(&engine, &line, REPLY_MS));
            EXPECT_EQ(line, "bestmove 0000");
        }
        // The next position taken is searched again.
        UciSearch search = uci_driver_search(&engine, "startpos moves e2e4", "depth 2", REPLY_MS);
        ASSERT_TRUE(search.answered);
        ASSERT_TRUE(uci_driver_set_board("startpos moves e2e4"));
        EXPECT_TRUE(uci_driver_move_is_legal(search.best_move)) << search.best_move;
    }
    engine_send(&engine, "quit");
    EXPECT_EQ(engine_wait_exit(&engine, REPLY_MS), 0);
    remove_directory(directory);
}

// "readyok" stands for all the work sent before "isready", except a search
// still running: the handshake's replies come first, and a search queued
// before it has been answered (the second is then running or done).
TEST(UciOrder, ReadyokComesAfterEverythingBeforeIt) {
    std::string directory = make_engine_directory(false, uci_engine_path());
    EngineRun run = engine_run_script("uci\nposition startpos\ngo depth 1\nisready\n", directory + "/pelgrin-uci",
                                      directory, REPLY_MS);
    EXPECT_EQ(run.status, 0);
    // The replies by their first word.
    std::vector<std::string> replies;
    for (const std::string &line : run.out) replies.push_back(line.substr(0, line.find(' ')));
    ASSERT_FALSE(replies.empty());
    EXPECT_EQ(replies[0], "id");
    auto at = [&](const char *reply) { return std::find(replies.begin(), replies.end(), reply) - replies.begin(); };
    EXPECT_LT(at("uciok"), at("readyok"));
    EXPECT_LT(at("readyok"), long(replies.size()));
    EXPECT_EQ(std::count(replies.begin(), replies.end(), "bestmove"), 1);

    EngineProcess engine;
    ASSERT_TRUE(uci_driver_start(&engine, directory, directory + "/pelgrin-uci"));
    for (int round = 0; round < 100; round++) {
        SCOPED_TRACE(round);
        engine_send(&engine, "position startpos moves e2e4\ngo depth 1\nposition startpos moves d2d4\ngo depth 1\nisready");
        std::vector<std::string> lines;
        ASSERT_TRUE(engine_wait_for(&engine, "readyok", REPLY_MS, &lines));
        int best_moves = 0;
        for (const std::string &line : lines) best_moves += line.compare(0, 9, "bestmove ") == 0;
        ASSERT_GE(best_moves, 1) << "readyok before the first search was answered";
        if (best_moves == 1) {
            ASSERT_TRUE(engine_wait_for(&engine, "bestmove ", REPLY_MS));
        }
    }
    engine_send(&engine, "quit");
    EXPECT_EQ(engine_wait_exit(&engine, REPLY_MS), 0);
    remove_directory(directory);
}

// SIGTERM ends the program as "quit" does, also during a search that nothing
// else would end and after the end of input.
TEST(UciTiming, SigtermEndsTheProgram) {
    std::string directory = make_engine_directory(false, uci_engine_path());
    for (bool input_ended : {false, true}) {
        SCOPED_TRACE(input_ended ? "after the end of input" : "with input open");
        EngineProcess engine;
        ASSERT_TRUE(uci_driver_start(&engine, directory, directory + "/pelgrin-uci"));
        engine_send(&engine, "position startpos moves e2e4");
        engine_send(&engine, input_ended ? "go depth 80" : "go infinite");
        ASSERT_TRUE(engine_wait_for(&engine, "info depth ", REPLY_MS));
        if (input_ended) engine_close_input(&engine);
        engine_drain(&engine, 200);
        long long start = uci_driver_now_ms();
        engine_kill(&engine, SIGTERM);
        UciSearch search = uci_driver_wait_best_move(&engine, start, REPLY_MS);
        EXPECT_TRUE(search.answered);
        EXPECT_EQ(engine_wait_exit(&engine, REPLY_MS), 0);
        long long exit_ms = uci_driver_now_ms() - start;
        printf("exit %lld ms after SIGTERM\n", exit_ms);
        EXPECT_LE(exit_ms, 2000);   // the learn file's save included
    }
    remove_directory(directory);
}

// The command line as the xboard engine's: --help and --version, and the
// usage for anything else.
TEST(UciProgram, ArgumentsAsTheXboardEngines) {
    std::string directory = make_engine_directory(false, uci_engine_path());
    struct Case {
        const char *arguments;
        int status;
        const char *first_out;   // null: nothing on standard output
    } cases[] = {
        {"--version", 0, "Pelgrin 3.24 QX by Tobrant Vesselkin"},
        {"--help", 0, "usage: pelgrin-uci [--help | --version]"},
        {"--verbose", 2, nullptr},
        {"--help --version", 2, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments);
        std::string script = directory + "/run.sh";
        write_file_text(script, std::string("#!/bin/sh\nexec \"$(dirname \"$0\")/pelgrin-uci\" ") + c.arguments + "\n");
        chmod(script.c_str(), 0755);
        EngineRun run = engine_run_script("", script, directory, REPLY_MS);
        EXPECT_EQ(run.status, c.status);
        if (c.first_out) {
            ASSERT_FALSE(run.out.empty());
            EXPECT_EQ(run.out[0], c.first_out);
            EXPECT_TRUE(run.err.empty());
        } else {
            EXPECT_TRUE(run.out.empty());
            ASSERT_EQ(run.err.size(), size_t(1));
            EXPECT_EQ(run.err[0], "usage: pelgrin-uci [--help | --version]");
        }
    }
    remove_directory(directory);
}

}  // namespace

namespace {

// Under a memory limit the program either runs, or ends before its first
// reply: a start-up allocation that fails aborts it, and an input thread that
// cannot start is reported on standard error with a status that is not 0.
// Either way the learn file is left as it was. Some limit in the range hits
// the input thread.
TEST(UciProgram, InputThreadThatCannotStartIsReported) {
#ifdef ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer does not run under a memory limit";
#else
    std::string directory = make_engine_directory(false, uci_engine_path());
    std::string learn_path = directory + "/learnch12.dat";
    engine_init_once();
    ASSERT_TRUE(read_fen(game, FEN_A));
    Bytes learned = record_bytes(game.hash, game.side, FEN_A, 35, 16, 4, 0);
    ASSERT_TRUE(read_fen(game, FEN_B));
    append(&learned, record_bytes(game.hash, game.side, FEN_B, -20, 16, 3, 0));
    std::string script = directory + "/run.sh";
    int thread_failures = 0;
    for (int limit_kb = 20000; limit_kb <= 80000; limit_kb += 1000) {
        SCOPED_TRACE(limit_kb);
        write_bytes(learn_path, learned);
        write_file_text(script, "#!/bin/sh\nulimit -v " + std::to_string(limit_kb) +
                                    "\nexec \"$(dirname \"$0\")/pelgrin-uci\"\n");
        chmod(script.c_str(), 0755);
        EngineRun run = engine_run_script("uci\nquit\n", script, directory, REPLY_MS);
        bool answered = !run.out.empty() && run.out.back() == "uciok";
        if (answered) {
            EXPECT_EQ(run.status, 0);
            continue;
        }
        EXPECT_TRUE(run.out.empty());
        EXPECT_NE(run.status, 0);
        EXPECT_TRUE(read_bytes(learn_path) == learned) << "learn file changed";
        bool reported = run.err.size() == 1 && run.err[0].compare(0, 42, "pelgrin-uci: cannot start the input thread") == 0;
        thread_failures += reported;
        if (run.status > 0) {
            EXPECT_TRUE(reported) << (run.err.empty() ? "nothing on standard error" : run.err[0]);
        }
    }
    EXPECT_GT(thread_failures, 0) << "no limit in the range stopped the input thread";
    remove_directory(directory);
#endif
}

}  // namespace

namespace {

// The lines of the deepest iteration that a search reported whole, by rank.
std::vector<UciInfo> last_iteration_lines(const UciSearch &search, int count) {
    std::vector<UciInfo> lines{size_t(count)};
    std::vector<int> depths(size_t(count), -1);
    for (const std::string &text : search.info) {
        UciInfo info;
        if (!uci_driver_parse_info(text, &info) || info.multi_pv < 1 || info.multi_pv > count) continue;
        lines[size_t(info.multi_pv - 1)] = info;
        depths[size_t(info.multi_pv - 1)] = info.depth;
    }
    for (int d : depths)
        if (d != depths[0]) return {};
    return depths[0] < 0 ? std::vector<UciInfo>{} : lines;
}

// Every line that arrives within ms.
std::vector<std::string> read_for(EngineProcess *engine, long long ms) {
    std::vector<std::string> lines;
    std::string line;
    long long end = uci_driver_now_ms() + ms;
    for (long long now = uci_driver_now_ms(); now < end; now = uci_driver_now_ms())
        if (engine_read_line(engine, &line, int(end - now))) lines.push_back(line);
    return lines;
}

int score_centipawns(const UciInfo &info) {
    int value = std::stoi(info.score.substr(info.score.find(' ') + 1));
    if (info.score.compare(0, 4, "mate") == 0) return value > 0 ? 100000 - value : -100000 - value;
    return value;
}

// MultiPV 3: three lines of distinct legal first moves with exact scores, the
// better first; in positions with one best move and one clear second (every
// other move wins less material), those two are lines 1 and 2.
TEST(UciMultiPv, LinesAreTheBestMovesInOrderOfScore) {
    struct Case {
        const char *position;
        const char *first, *second;   // null: any
    } cases[] = {
        {"startpos", nullptr, nullptr},
        {"fen r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4", nullptr, nullptr},
        // The pawn takes the rook or the knight; nothing else wins anything.
        {"fen k7/8/8/8/8/2r1n3/3P4/7K w - - 0 1", "d2c3", "d2e3"},
        {"fen 7k/3p4/2R1N3/8/8/8/8/K7 b - - 0 1", "d7c6", "d7e6"},
    };
    std::string directory = make_engine_directory(false, uci_engine_path());
    EngineProcess engine;
    ASSERT_TRUE(uci_driver_start(&engine, directory, directory + "/pelgrin-uci"));
    engine_send(&engine, "setoption name MultiPV value 3");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.position);
        UciSearch search = uci_driver_search(&engine, c.position, "depth 6", REPLY_MS);
        ASSERT_TRUE(search.answered);
        std::vector<UciInfo> lines = last_iteration_lines(search, 3);
        ASSERT_EQ(lines.size(), size_t(3)) << "no iteration with three lines";
        ASSERT_TRUE(uci_driver_set_board(c.position));
        EXPECT_EQ(lines[0].depth, 6);
        for (size_t k = 0; k < lines.size(); k++) {
            ASSERT_FALSE(lines[k].pv.empty());
            EXPECT_TRUE(uci_driver_move_is_legal(lines[k].pv[0])) << lines[k].pv[0];
            EXPECT_EQ(lines[k].bound, "") << "line " << k + 1 << " has no exact score";
            if (k > 0) {
                EXPECT_LE(score_centipawns(lines[k]), score_centipawns(lines[k - 1])) << "line " << k + 1;
            }
        }
        EXPECT_NE(lines[0].pv[0], lines[1].pv[0]);
        EXPECT_NE(lines[0].pv[0], lines[2].pv[0]);
        EXPECT_NE(lines[1].pv[0], lines[2].pv[0]);
        EXPECT_EQ(search.best_move, lines[0].pv[0]);
        if (c.first) {
            EXPECT_EQ(lines[0].pv[0], c.first);
            EXPECT_EQ(lines[1].pv[0], c.second);
        }
    }
    engine_send(&engine, "quit");
    EXPECT_EQ(engine_wait_exit(&engine, REPLY_MS), 0);
    remove_directory(directory);
}

// A ponder search waits without a clock; "ponderhit" makes it the search of
// the clock given, its time so far counted: the best move comes within the
// clock's share of a move, measured from the "go".
TEST(UciTiming, PonderhitEndsTheSearchOnTheClock) {
    TimedEngine timed;
    start_timed_engine(&timed);
    constexpr int PONDER_MS = 1000;
    // 60 s sudden death at game ply 4, Move Overhead 10 ms: the plan is 2.1 %
    // of the clock above the reserve (1.15 s) less 49 overheads, 1.25 s, and
    // the hard limit four plans, 4.98 s.
    constexpr int SHARE_MS = 4990;
    engine_send(&timed.engine, "position startpos moves e2e4 e7e5");
    long long start = uci_driver_now_ms();
    engine_send(&timed.engine, "go ponder wtime 60000 btime 60000");
    std::vector<std::string> lines = read_for(&timed.engine, PONDER_MS);
    for (const std::string &line : lines) ASSERT_NE(line.compare(0, 9, "bestmove "), 0) << "before the ponderhit";
    engine_send(&timed.engine, "ponderhit");
    UciSearch search = uci_driver_wait_best_move(&timed.engine, start, REPLY_MS);
    ASSERT_TRUE(search.answered);
    printf("bestmove %lld ms after go ponder, the ponderhit at %d ms\n", search.elapsed_ms, PONDER_MS);
    EXPECT_LE(search.elapsed_ms, SHARE_MS + MOVE_TIME_SLACK_MS);
    ASSERT_TRUE(uci_driver_set_board("startpos moves e2e4 e7e5"));
    EXPECT_TRUE(uci_driver_move_is_legal(search.best_move));
    // The ponder move is legal after the best move.
    ASSERT_TRUE(uci_driver_set_board("startpos moves e2e4 e7e5 " + search.best_move));
    if (!search.ponder.empty()) {
        EXPECT_TRUE(uci_driver_move_is_legal(search.ponder)) << search.ponder;
    }
    engine_send(&timed.engine, "quit");
    EXPECT_EQ(engine_wait_exit(&timed.engine, REPLY_MS), 0);
    remove_directory(timed.directory);
}

// movetime is spent to its end, less the reply's reserve: the engine's own
// time in its last line shows it (the wall clock of a loaded machine only
// bounds it loosely from above).
TEST(UciTiming, MovetimeIsSpentToItsEnd) {
    TimedEngine timed;
    start_timed_engine(&timed);
    UciSearch search = uci_driver_search(&timed.engine, "startpos moves d2d4", "movetime 2000", REPLY_MS);
    ASSERT_TRUE(search.answered);
    long long engine_ms = -1;
    for (const std::string &line : search.info) {
        size_t at = line.rfind(" time ");
        if (line.compare(0, 11, "info nodes ") == 0 && at != std::string::npos) engine_ms = std::stoll(line.substr(at + 6));
    }
    printf("movetime 2000: the engine's time %lld ms, answered after %lld ms\n", engine_ms, search.elapsed_ms);
    EXPECT_GE(engine_ms, 1800);
    EXPECT_LE(engine_ms, 2100);
    EXPECT_GE(search.elapsed_ms, 1800);
    EXPECT_LE(search.elapsed_ms, 2000 + 1000);
    engine_send(&timed.engine, "quit");
    EXPECT_EQ(engine_wait_exit(&timed.engine, REPLY_MS), 0);
    remove_directory(timed.directory);
}

// An analysis never goes silent: over 20 s of "go infinite" a line comes at
// least every 1.5 s, the nodes once a second and the root move searched.
TEST(UciTiming, InfiniteAnalysisKeepsTalking) {
    TimedEngine timed;
    start_timed_engine(&timed);
    constexpr long long ANALYSIS_MS = 20000, GAP_MS = 1500;
    engine_send(&timed.engine, "position fen r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
    long long start = uci_driver_now_ms(), last = start, widest = 0;
    engine_send(&timed.engine, "go infinite");
    int progress = 0, current = 0, iterations = 0;
    std::string line;
    while (uci_driver_now_ms() - start < ANALYSIS_MS) {
        if (!engine_read_line(&timed.engine, &line, int(GAP_MS * 2))) break;
        long long now = uci_driver_now_ms();
        widest = std::max(widest, now - last);
        last = now;
        ASSERT_NE(line.compare(0, 9, "bestmove "), 0);
        progress += line.compare(0, 11, "info nodes ") == 0;
        current += line.find(" currmove ") != std::string::npos;
        iterations += line.find(" pv ") != std::string::npos;
    }
    widest = std::max(widest, uci_driver_now_ms() - last);
    printf("widest gap %lld ms; %d progress, %d currmove, %d pv lines\n", widest, progress, current, iterations);
    EXPECT_LE(widest, GAP_MS);
    EXPECT_GE(progress, int(ANALYSIS_MS / 1000 / 2));
    EXPECT_GT(current, 0);
    engine_send(&timed.engine, "stop");
    UciSearch search = uci_driver_wait_best_move(&timed.engine, uci_driver_now_ms(), REPLY_MS);
    EXPECT_TRUE(search.answered);
    engine_send(&timed.engine, "quit");
    EXPECT_EQ(engine_wait_exit(&timed.engine, REPLY_MS), 0);
    remove_directory(timed.directory);
}

}  // namespace

namespace {

// A table size that cannot be allocated keeps the table there is, says so,
// and the next search runs on it (under a limit on the address space, which
// the address sanitizer's own reservations would not fit in).
TEST(UciHash, SizeThatCannotBeAllocatedKeepsTheTable) {
#ifdef ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#endif
    if (sizeof(void *) < 8) GTEST_SKIP() << "a 32-bit build's table stays below these sizes: the 64-bit build runs it";
    if (tt_megabytes_max() < 8192) GTEST_SKIP() << "the machine holds less than 8192 MB";
    std::string directory = make_engine_directory(false, uci_engine_path());
    std::string script = directory + "/limited.sh";
    write_file_text(script, "#!/bin/sh\nulimit -v 1000000\nexec \"$(dirname \"$0\")/pelgrin-uci\"\n");
    chmod(script.c_str(), 0755);
    EngineRun run = engine_run_script("setoption name Hash value 4096\nsetoption name Hash value 16\n"
                                      "setoption name Hash value 8192\nposition startpos\ngo depth 4\n",
                                      script, directory, REPLY_MS);
    EXPECT_EQ(run.status, 0);
    std::vector<std::string> refusals;
    for (const std::string &line : run.out)
        if (line.compare(0, 12, "info string ") == 0) refusals.push_back(line);
    EXPECT_EQ(refusals, (std::vector<std::string>{
                            "info string option Hash: 4096 MB cannot be allocated, the table keeps its 512 MB",
                            "info string option Hash: 8192 MB cannot be allocated, the table keeps its 16 MB"}));
    ASSERT_FALSE(run.out.empty());
    EXPECT_EQ(run.out.back().compare(0, 9, "bestmove "), 0);
    remove_directory(directory);
}

}  // namespace

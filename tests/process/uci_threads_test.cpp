// pelgrin-uci with helper threads, as an interface drives it: searches of
// every kind of limit answered by one legal move with well-formed thinking
// lines, a stop and a quit in the middle of a search, and a return to one
// thread that searches exactly the benchmark's nodes again.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "search/search.h"
#include "support/engine_fixture.h"
#include "support/engine_process.h"
#include "support/uci_driver.h"

namespace {

constexpr int REPLY_MS = 30000;   // a hang, not a slow search
constexpr int THREADS = 4;

struct ThreadedEngine {
    std::string directory;
    EngineProcess engine;
};

void start_threaded_engine(ThreadedEngine *threaded, int threads) {
    threaded->directory = make_engine_directory(false, uci_engine_path());
    ASSERT_TRUE(uci_driver_start(&threaded->engine, threaded->directory, threaded->directory + "/pelgrin-uci"));
    engine_send(&threaded->engine, "setoption name OwnBook value false");
    engine_send(&threaded->engine, "setoption name Learning value false");
    engine_send(&threaded->engine, "setoption name Threads value " + std::to_string(threads));
    ASSERT_TRUE(uci_driver_sync(&threaded->engine, REPLY_MS));
}

void end_threaded_engine(ThreadedEngine *threaded) {
    engine_send(&threaded->engine, "quit");
    EXPECT_EQ(engine_wait_exit(&threaded->engine, REPLY_MS), 0);
    EXPECT_TRUE(engine_drain_errors(&threaded->engine, 10).empty());
    remove_directory(threaded->directory);
}

// The search's totals: the last "info nodes" line (the once-a-second
// progress lines of a longer search begin the same way).
long long totals_nodes(const UciSearch &search) {
    for (auto line = search.info.rbegin(); line != search.info.rend(); ++line)
        if (line->compare(0, 11, "info nodes ") == 0) return std::stoll(line->substr(11));
    return -1;
}

// Each thinking line parses, names a legal first move and counts no fewer
// nodes than the one before (the helpers' counts only grow); the totals line
// counts at least as many as the last of them. A search whose first lines
// were read before (drained) may have no thinking line left.
void check_search(const UciSearch &search, const std::string &position, const std::string &go, bool drained = false) {
    SCOPED_TRACE(position + " / go " + go);
    ASSERT_TRUE(search.answered);
    ASSERT_TRUE(uci_driver_set_board(position));
    EXPECT_TRUE(uci_driver_move_is_legal(search.best_move)) << search.best_move;
    long long last_nodes = 0;
    int thinking_lines = 0;
    for (const std::string &line : search.info) {
        // The root's progress lines ("info depth D currmove M currmovenumber N")
        // come after the first second and carry no score.
        if (line.compare(0, 11, "info depth ") != 0 || line.find(" currmove ") != std::string::npos) continue;
        UciInfo info;
        ASSERT_TRUE(uci_driver_parse_info(line, &info)) << "not a thinking line: " << line;
        EXPECT_GE(info.depth, 1) << line;
        EXPECT_TRUE(uci_driver_move_is_legal(info.pv[0])) << line;
        EXPECT_GE(info.nodes, last_nodes) << line;
        last_nodes = info.nodes;
        thinking_lines++;
    }
    if (!drained) {
        EXPECT_GT(thinking_lines, 0);
    }
    EXPECT_GE(totals_nodes(search), last_nodes);
}

// 30 searches over the ten test positions, by depth, nodes, movetime and the
// clock; the engine's answers are read one search at a time, and an isready
// at the end shows that no search answered twice.
TEST(UciThreads, EveryLimitGivesOneLegalMove) {
    ThreadedEngine threaded;
    start_threaded_engine(&threaded, THREADS);
    const char *limits[] = {"depth 7", "nodes 200000", "movetime 150", "wtime 4000 btime 4000 winc 40 binc 40"};
    constexpr int SEARCHES = 30;
    for (int i = 0; i < SEARCHES; i++) {
        std::string position = std::string("fen ") + deb_positions[i % 10];
        std::string go = limits[i % 4];
        UciSearch search = uci_driver_search(&threaded.engine, position, go, REPLY_MS);
        check_search(search, position, go);
        if (go.compare(0, 6, "nodes ") == 0) {
            EXPECT_GE(totals_nodes(search), 200000) << position;
        }
    }
    std::vector<std::string> lines;
    engine_send(&threaded.engine, "isready");
    ASSERT_TRUE(engine_wait_for(&threaded.engine, "readyok", REPLY_MS, &lines));
    EXPECT_EQ(lines.size(), size_t(1)) << lines[0];
    end_threaded_engine(&threaded);
}

// "stop" during "go infinite": the main search ends at its next tick reading
// and each helper at its own (4096 nodes, well under 10 ms each), so the
// engine answers in a few milliseconds (1-12 ms on an idle machine). The
// bound is far wider, 1000 ms: the suite's other steps load a 2-core machine
// while this runs, and the 5 threads wait their turns for its cores (376 and
// 556 ms were seen with a dozen such engines on 15 cores); the figure is
// printed.
TEST(UciThreads, StopDuringAnInfiniteSearchIsPrompt) {
    ThreadedEngine threaded;
    start_threaded_engine(&threaded, THREADS);
    const char *positions[] = {"startpos moves e2e4",
                               "fen r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4"};
    for (const char *position : positions) {
        engine_send(&threaded.engine, std::string("position ") + position);
        engine_send(&threaded.engine, "go infinite");
        engine_drain(&threaded.engine, 400);
        long long start = uci_driver_now_ms();
        engine_send(&threaded.engine, "stop");
        UciSearch search = uci_driver_wait_best_move(&threaded.engine, start, REPLY_MS);
        printf("bestmove %lld ms after stop with %d threads\n", search.elapsed_ms, THREADS);
        check_search(search, position, "infinite", true);
        EXPECT_LE(search.elapsed_ms, 1000);
    }
    end_threaded_engine(&threaded);
}

// "quit" in the middle of a search: the helpers are stopped and their
// threads joined, the program ends with status 0.
TEST(UciThreads, QuitDuringASearchEndsTheProgram) {
    ThreadedEngine threaded;
    start_threaded_engine(&threaded, THREADS);
    engine_send(&threaded.engine, "position startpos");
    engine_send(&threaded.engine, "go infinite");
    engine_drain(&threaded.engine, 300);
    long long start = uci_driver_now_ms();
    engine_send(&threaded.engine, "quit");
    EXPECT_EQ(engine_wait_exit(&threaded.engine, REPLY_MS), 0);
    printf("exit %lld ms after quit with %d threads\n", uci_driver_now_ms() - start, THREADS);
    EXPECT_LE(uci_driver_now_ms() - start, 2000);   // as with one thread, the learn file's save included
    remove_directory(threaded.directory);
}

// Back to one thread after searches with four: with the table cleared,
// every search is a fresh one-thread engine's again, node for node.
TEST(UciThreads, OneThreadAgainSearchesAsAFreshEngine) {
    constexpr int DEPTH = 6;
    auto cleared_search = [](ThreadedEngine *e, int i) {
        engine_send(&e->engine, "setoption name Clear Hash");
        UciSearch search = uci_driver_search(&e->engine, std::string("fen ") + deb_positions[i],
                                             "depth " + std::to_string(DEPTH), REPLY_MS);
        EXPECT_TRUE(search.answered);
        return totals_nodes(search);
    };
    std::vector<long long> expected;
    ThreadedEngine single;
    start_threaded_engine(&single, 1);
    for (int i = 0; i < 3; i++) expected.push_back(cleared_search(&single, i));
    end_threaded_engine(&single);
    ThreadedEngine threaded;
    start_threaded_engine(&threaded, THREADS);
    for (int i = 0; i < 3; i++) {
        std::string position = std::string("fen ") + deb_positions[i];
        check_search(uci_driver_search(&threaded.engine, position, "depth 8", REPLY_MS), position, "depth 8");
    }
    engine_send(&threaded.engine, "setoption name Threads value 1");
    for (int i = 0; i < 3; i++) EXPECT_EQ(cleared_search(&threaded, i), expected[size_t(i)]) << "position " << i + 1;
    end_threaded_engine(&threaded);
}

}  // namespace

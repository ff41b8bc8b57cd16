// The learn file across engine runs: built from the book on the first start,
// saved at exit and on a new game, loaded on the next start, never written by
// a second engine of the same file, and never left half-written. These tests
// start the real executable.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "engine/engine.h"
#include "book/book.h"
#include "platform/platform.h"
#include "support/engine_fixture.h"
#include "support/engine_process.h"

namespace {

const int REPLY_MS = 20000;

bool file_exists(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// Each save puts a new file in place, so its inode tells saves apart.
ino_t file_inode(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}


struct TableCounts {
    bool readable;
    int book, learned;
};

// Loads a learn file into this process's table and counts its records.
TableCounts learn_file_counts(const std::string &path) {
    engine_init_once();
    position_table_clear();
    LearnFileRead read = learn_file_read(path.c_str());
    TableCounts counts = {read.whole == 1, 0, 0};
    for (int bucket = 0; bucket < POSITION_TABLE_BUCKETS; bucket++)
        for (const PositionRecord *r = position_table[bucket]; r; r = r->next) (r->book ? counts.book : counts.learned)++;
    position_table_clear();
    free(read.block);
    return counts;
}

// The records of a learn file as sorted text, one a record: what it holds,
// whatever the order a save wrote them in. Empty when it cannot be read.
std::vector<std::string> learn_file_records(const std::string &path) {
    engine_init_once();
    position_table_clear();
    LearnFileRead read = learn_file_read(path.c_str());
    std::vector<std::string> records;
    for (int bucket = 0; bucket < POSITION_TABLE_BUCKETS; bucket++)
        for (const PositionRecord *r = position_table[bucket]; r; r = r->next)
            records.push_back(std::to_string(r->key) + " " + record_fen(r) + " side " + std::to_string(r->side) +
                              " score " + std::to_string(r->score) + " weight " + std::to_string(r->weight) +
                              " depth " + std::to_string(r->depth) + " book " + std::to_string(r->book));
    position_table_clear();
    free(read.block);
    std::sort(records.begin(), records.end());
    return records;
}

// The number of positions the default book adds to an empty table.
int default_book_positions() {
    engine_init_once();
    new_game(game);
    position_table_clear();
    testing::internal::CaptureStdout();
    book_read(PELGRIN_BOOK);
    testing::internal::GetCapturedStdout();
    int count = 0;
    for (int bucket = 0; bucket < POSITION_TABLE_BUCKETS; bucket++)
        for (const PositionRecord *r = position_table[bucket]; r; r = r->next) count++;
    position_table_clear();
    return count;
}

// Starts the engine of directory and waits until it has announced itself.
void start_engine(EngineProcess *engine, const std::string &directory) {
    ASSERT_TRUE(engine_start(engine, directory + "/pelgrin", directory));
    ASSERT_TRUE(engine_wait_for(engine, "feature done=1", REPLY_MS));
}

// Sends a line and waits until the engine has handled it.
void send_and_settle(EngineProcess *engine, const std::string &line) {
    engine_send(engine, line);
    engine_send(engine, "protover 2");
    ASSERT_TRUE(engine_wait_for(engine, "feature done=1", REPLY_MS)) << line;
}

int run_quit(const std::string &directory, const std::string &input = "quit\n") {
    EngineRun run = engine_run_script(input, directory + "/pelgrin", directory, 60000);
    return run.status;
}

// Every test runs while another engine plays beside a learn file of its
// own: engines of other learn files never stop one from saving. At the end
// that engine saves its own file as well.
class LearnFileRuns : public ::testing::Test {
protected:
    std::string directory;
    std::string learn_path;
    std::string bystander_directory;
    EngineProcess bystander;

    void SetUp() override {
        bystander_directory = make_engine_directory(true);
        ASSERT_FALSE(bystander_directory.empty());
        start_engine(&bystander, bystander_directory);
        directory = make_engine_directory(true);
        ASSERT_FALSE(directory.empty());
        learn_path = directory + "/learnch12.dat";
    }
    void TearDown() override {
        engine_send(&bystander, "quit");
        EXPECT_EQ(engine_wait_exit(&bystander, REPLY_MS), 0);
        EXPECT_TRUE(file_exists(bystander_directory + "/learnch12.dat")) << "the other engine saved nothing";
        remove_directory(bystander_directory);
        remove_directory(directory);
    }
};

TEST_F(LearnFileRuns, FirstRunBuildsTheTableFromTheBookAndLaterRunsLoadIt) {
    ASSERT_EQ(run_quit(directory), 0);
    TableCounts first = learn_file_counts(learn_path);
    ASSERT_TRUE(first.readable);
    EXPECT_EQ(first.book, default_book_positions());
    EXPECT_EQ(first.learned, 0);

    // The next start reads the learn file, not the book: a changed book adds nothing.
    write_file_text(directory + "/Velkor.bk", "a2a3\nh2h4\n");
    // A searched move outside the book adds a learned record.
    ASSERT_EQ(run_quit(directory, "setboard 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\nst 1\ngo\nquit\n"), 0);
    TableCounts second = learn_file_counts(learn_path);
    ASSERT_TRUE(second.readable);
    EXPECT_EQ(second.book, first.book);
    EXPECT_EQ(second.learned, 1);
}

// The UCI executable keeps the same learn file: with the Learning option off
// a search stores nothing; a search ended by "quit" is stored and saved.
TEST_F(LearnFileRuns, UciLearningOptionAndQuitDuringASearch) {
    std::string uci_directory = make_engine_directory(true, uci_engine_path());
    std::string uci_learn_path = uci_directory + "/learnch12.dat";
    const std::string position = "position fen 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\n";
    EngineRun run = engine_run_script("setoption name Learning value false\n" + position + "go depth 5\nquit\n",
                                      uci_directory + "/pelgrin-uci", uci_directory, 60000);
    ASSERT_EQ(run.status, 0);
    TableCounts off = learn_file_counts(uci_learn_path);
    ASSERT_TRUE(off.readable);
    EXPECT_EQ(off.book, default_book_positions());
    EXPECT_EQ(off.learned, 0);

    EngineProcess engine;
    ASSERT_TRUE(engine_start(&engine, uci_directory + "/pelgrin-uci", uci_directory));
    engine_send(&engine, position + "go infinite");
    ASSERT_TRUE(engine_wait_for(&engine, "info depth 6 ", REPLY_MS));
    engine_send(&engine, "quit");
    EXPECT_EQ(engine_wait_exit(&engine, REPLY_MS), 0);
    TableCounts on = learn_file_counts(uci_learn_path);
    EXPECT_EQ(on.book, off.book);
    EXPECT_EQ(on.learned, 1);
    remove_directory(uci_directory);
}

TEST_F(LearnFileRuns, UnreadableLearnFileIsKeptAsBad) {
    const std::string damaged = "not a learn file at all, only some text that ends too soon";
    write_file_text(learn_path, damaged);
    ASSERT_EQ(run_quit(directory), 0);
    EXPECT_EQ(read_file_text(learn_path + ".bad"), damaged);
    TableCounts counts = learn_file_counts(learn_path);
    EXPECT_TRUE(counts.readable);
    EXPECT_EQ(counts.book, default_book_positions());
}

// Leak detection on for the engines started here, whatever the suite chose:
// a sanitizer build then ends with an error status when memory leaked.
class LeakDetectionForChildren {
public:
    LeakDetectionForChildren() {
        const char *old = getenv("ASAN_OPTIONS");
        had_old = old != nullptr;
        if (had_old) saved = old;
        std::string options = had_old ? saved + ":detect_leaks=1" : "detect_leaks=1";
        setenv("ASAN_OPTIONS", options.c_str(), 1);
    }
    ~LeakDetectionForChildren() {
        if (had_old) setenv("ASAN_OPTIONS", saved.c_str(), 1);
        else unsetenv("ASAN_OPTIONS");
    }

private:
    bool had_old;
    std::string saved;
};

TEST_F(LearnFileRuns, DamagedAndEmptyLearnFilesLeakNothing) {
    LeakDetectionForChildren leak_detection;
    // One byte: damaged, the book is read instead and the file kept aside.
    write_file_text(learn_path, "x");
    ASSERT_EQ(run_quit(directory), 0);
    EXPECT_EQ(read_file_text(learn_path + ".bad"), "x");
    EXPECT_EQ(learn_file_counts(learn_path).book, default_book_positions());
    // Zero bytes: an empty table, and the book is not read.
    write_file_text(learn_path, "");
    ASSERT_EQ(run_quit(directory), 0);
    TableCounts empty = learn_file_counts(learn_path);
    EXPECT_TRUE(empty.readable);
    EXPECT_EQ(empty.book + empty.learned, 0);
}

// Whatever is not a regular file counts as an unreadable learn file: the
// engine starts from the book, without blocking on a pipe, and the thing is
// kept aside as the damaged file would be.
TEST_F(LearnFileRuns, LearnFileThatIsNoRegularFileIsUnreadable) {
    LeakDetectionForChildren leak_detection;
    struct Case {
        const char *name;
        int (*make)(const char *path);
    } cases[] = {
        {"directory", [](const char *path) { return mkdir(path, 0755); }},
        {"named pipe", [](const char *path) { return mkfifo(path, 0644); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        remove_directory(directory);
        directory = make_engine_directory(true);
        learn_path = directory + "/learnch12.dat";
        ASSERT_EQ(c.make(learn_path.c_str()), 0);
        EngineRun run = engine_run_script("quit\n", directory + "/pelgrin", directory, 20000);
        EXPECT_EQ(run.status, 0);
        ASSERT_FALSE(run.out.empty());
        EXPECT_EQ(run.out.back(), "feature done=1");
        struct stat kept;
        ASSERT_EQ(stat((learn_path + ".bad").c_str(), &kept), 0);
        EXPECT_FALSE(S_ISREG(kept.st_mode));
        EXPECT_EQ(learn_file_counts(learn_path).book, default_book_positions());
    }
}

// The lock belongs to the learn file: a second engine of the same file (the
// same executable or the UCI one beside it) never writes it, and the first
// saves at its end; an engine of another file saves its own.
TEST_F(LearnFileRuns, OnlyTheFirstEngineOfALearnFileSavesIt) {
    struct Case {
        const char *name;
        bool same_file;
        bool second_is_uci;
    } cases[] = {
        {"another directory", false, false},
        {"the same directory", true, false},
        {"the UCI engine in the same directory", true, true},
        {"the UCI engine in another directory", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        remove_directory(directory);
        directory = make_engine_directory(true);
        learn_path = directory + "/learnch12.dat";
        EngineProcess first;
        start_engine(&first, directory);
        std::string other = c.same_file ? directory : make_engine_directory(true);
        std::string second = other + (c.second_is_uci ? "/pelgrin-uci" : "/pelgrin");
        if (c.second_is_uci) {
            std::string uci = make_engine_directory(false, uci_engine_path());
            ASSERT_EQ(link((uci + "/pelgrin-uci").c_str(), second.c_str()), 0);
            remove_directory(uci);
        }
        EngineRun run = engine_run_script(c.second_is_uci ? "ucinewgame\nquit\n" : "new\nquit\n", second, other, 60000);
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(run.err.empty()) << run.err.front();
        EXPECT_EQ(file_exists(other + "/learnch12.dat"), !c.same_file);

        engine_send(&first, "quit");
        EXPECT_EQ(engine_wait_exit(&first, REPLY_MS), 0);
        EXPECT_TRUE(learn_file_counts(learn_path).readable);
        if (!c.same_file) remove_directory(other);
    }
}

TEST_F(LearnFileRuns, NewGameSavesAChangedTableAndAKillLeavesItWhole) {
    EngineProcess engine;
    start_engine(&engine, directory);
    EXPECT_FALSE(file_exists(learn_path));
    // The table built from the book is not on disk yet: "new" saves it.
    send_and_settle(&engine, "new");
    TableCounts saved = learn_file_counts(learn_path);
    ASSERT_TRUE(saved.readable);
    EXPECT_EQ(saved.book, default_book_positions());
    std::string image = read_file_text(learn_path);
    ino_t inode = file_inode(learn_path);

    // A clean table is not saved again; a killed engine saves nothing and
    // leaves the last file as it was.
    send_and_settle(&engine, "new");
    EXPECT_EQ(file_inode(learn_path), inode);
    engine_kill(&engine, SIGKILL);
    EXPECT_EQ(engine_wait_exit(&engine, REPLY_MS), -1);
    EXPECT_EQ(read_file_text(learn_path), image);

    // The killed first instance does not stop the next one from saving.
    std::string before = read_file_text(learn_path);
    ASSERT_EQ(run_quit(directory, "setboard 4k3/8/8/8/8/8/3P4/4K3 w - - 0 1\nst 1\ngo\nquit\n"), 0);
    TableCounts after = learn_file_counts(learn_path);
    ASSERT_TRUE(after.readable);
    EXPECT_EQ(after.learned, 1);
    EXPECT_NE(read_file_text(learn_path), before);
}

// Plays a game of plies moves of pelgrin-uci against itself from the start
// position, after the option lines, and quits.
void play_uci_game(const std::string &directory, const std::vector<std::string> &options, int plies) {
    EngineProcess engine;
    ASSERT_TRUE(engine_start(&engine, directory + "/pelgrin-uci", directory));
    for (const std::string &option : options) engine_send(&engine, option);
    engine_send(&engine, "ucinewgame");
    std::string moves;
    for (int ply = 0; ply < plies; ply++) {
        engine_send(&engine, "position startpos" + (moves.empty() ? "" : " moves" + moves));
        engine_send(&engine, "go wtime 2000 btime 2000 winc 20 binc 20");
        std::vector<std::string> lines;
        ASSERT_TRUE(engine_wait_for(&engine, "bestmove ", REPLY_MS, &lines)) << "ply " << ply;
        std::string best = lines.back().substr(9, lines.back().find(' ', 9) - 9);
        if (best == "0000") break;
        moves += " " + best;
    }
    engine_send(&engine, "quit");
    EXPECT_EQ(engine_wait_exit(&engine, REPLY_MS), 0);
}

// While strength is limited nothing is learned and no learned score is
// read: the learn file saved after a game at a level is the one before it,
// under either front end. The same game at full strength changes it.
TEST_F(LearnFileRuns, GamesAtAStrengthLevelLeaveTheLearnFileAsItWas) {
    const std::vector<std::string> level = {"setoption name UCI_LimitStrength value true",
                                            "setoption name UCI_Elo value 1400"};
    constexpr int PLIES = 30;
    std::string uci_directory = make_engine_directory(true, uci_engine_path());
    std::string uci_learn_path = uci_directory + "/learnch12.dat";
    ASSERT_EQ(engine_run_script("quit\n", uci_directory + "/pelgrin-uci", uci_directory).status, 0);
    std::vector<std::string> before = learn_file_records(uci_learn_path);
    ASSERT_FALSE(before.empty());
    play_uci_game(uci_directory, level, PLIES);
    EXPECT_TRUE(learn_file_records(uci_learn_path) == before) << "a game at a level changed the learn file";
    play_uci_game(uci_directory, {}, PLIES);
    TableCounts full = learn_file_counts(uci_learn_path);
    EXPECT_GT(full.learned, 0);
    EXPECT_FALSE(learn_file_records(uci_learn_path) == before) << "a game at full strength learned nothing";
    remove_directory(uci_directory);

    // pelgrin --elo: a move at the level, and the learn file as it was.
    ASSERT_EQ(run_quit(directory), 0);
    before = learn_file_records(learn_path);
    ASSERT_FALSE(before.empty());
    EngineRun run = engine_run_script("setboard 4k3/8/8/8/8/8/3P4/4K3 w - - 0 1\nst 1\ngo\nquit\n",
                                      directory + "/pelgrin", directory, 60000, {"--elo", "1500"});
    ASSERT_EQ(run.status, 0);
    bool moved = false;
    for (const std::string &line : run.out) moved = moved || line.compare(0, 5, "move ") == 0;
    EXPECT_TRUE(moved);
    EXPECT_TRUE(learn_file_records(learn_path) == before) << "a search at a level changed the learn file";
}

// Plays the interface: starts the engine, gives it ten minutes for its answer
// to a move, and once the engine is thinking reports its process id on
// report_fd, then waits to be killed.
[[noreturn]] void interface_process(const std::string &directory, int report_fd) {
    EngineProcess engine;
    int engine_pid = -1;
    if (engine_start(&engine, directory + "/pelgrin", directory)) {
        engine_send(&engine, "st 600");
        engine_send(&engine, "setboard r1b2rk1/pp1nqppp/2p1pn2/3p4/2PP4/2NBPN2/PPQ2PPP/R3K2R w KQ - 0 10");
        engine_send(&engine, "e1g1");
        // The first thinking line (it begins with the depth) shows the search running.
        std::string line;
        while (engine_read_line(&engine, &line, REPLY_MS))
            if (!line.empty() && (line[0] == ' ' || (line[0] >= '0' && line[0] <= '9'))) {
                engine_pid = engine.pid;
                break;
            }
    }
    if (write(report_fd, &engine_pid, sizeof engine_pid) != sizeof engine_pid) _exit(1);
    for (;;) pause();
}

TEST_F(LearnFileRuns, EngineWhoseInterfaceIsKilledStopsThinkingAndSaves) {
    // This process adopts the orphaned engine, so that it can see how it ends.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    int report[2];
    ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
    pid_t interface_pid = fork();
    ASSERT_GE(interface_pid, 0);
    if (interface_pid == 0) interface_process(directory, report[1]);
    close(report[1]);
    int engine_pid = -1;
    pollfd ready = {report[0], POLLIN, 0};
    if (poll(&ready, 1, REPLY_MS) == 1 && read(report[0], &engine_pid, sizeof engine_pid) != sizeof engine_pid)
        engine_pid = -1;
    close(report[0]);
    kill(interface_pid, SIGKILL);
    waitpid(interface_pid, nullptr, 0);
    ASSERT_GT(engine_pid, 0) << "the engine did not start thinking";

    int status = 0, waited_ms = 0;
    while (waitpid(engine_pid, &status, WNOHANG) == 0 && waited_ms < 2000) {
        usleep(10000);
        waited_ms += 10;
    }
    bool ended = waited_ms < 2000;
    if (!ended) {
        kill(engine_pid, SIGKILL);
        waitpid(engine_pid, &status, 0);
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    ASSERT_TRUE(ended) << "the engine still ran 2 s after its interface was killed";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    TableCounts saved = learn_file_counts(learn_path);
    EXPECT_TRUE(saved.readable);
    EXPECT_EQ(saved.learned, 1);   // the interrupted search's learning
}

}  // namespace

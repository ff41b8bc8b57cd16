// The table at start-up and exit: the learn file or else the book, and the
// saves that never destroy the previous file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <dirent.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/learn_records.h"

namespace {

// Follows the position table between memory and disk. Loading takes a whole learn file, even an
// empty one, and otherwise builds from the book. Saving either replaces the learn file completely
// or leaves its old bytes alone. The tests make saves fail or die through write_test_failure and
// write_test_kill, then compare the file byte by byte and look for leftovers beside it.
// position_table_dirty links the two halves: it stays 1 while the table holds something the learn
// file lacks.
TEST_F(LearnFileTest, ZeroByteFileIsAnEmptyTableAndTheBookIsNotRead) {
    write_bytes(learn_path, Bytes());
    std::string book_path = directory + "/Velkor.bk";
    FILE *book = fopen(book_path.c_str(), "w");
    fputs("e2e4 e7e5\n", book);
    fclose(book);
    EXPECT_EQ(learn_file_read(learn_path.c_str()).whole, 1);
    EXPECT_TRUE(table_records().empty());
    position_table_load(learn_path.c_str(), book_path.c_str());
    EXPECT_TRUE(table_records().empty());
    EXPECT_EQ(position_table_dirty, 0);
}

TEST_F(LearnFileTest, FailedSaveLeavesThePreviousFileWhole) {
    add_record(0x10001, WHITE, FEN_A, 10, 16, 3, 1);
    ASSERT_EQ(position_table_save(learn_path.c_str()), 1);
    Bytes saved = read_bytes(learn_path);
    add_record(0x20002, BLACK, FEN_B, 20, 0, 4, 0);
    EXPECT_EQ(position_table_dirty, 1);
    // Each of these values makes the save fail. The table must stay dirty after it, or a later
    // save could take the new record as already stored.
    for (long fail_after : {0L, 1L, 60L}) {
        SCOPED_TRACE(fail_after);
        write_test_failure = fail_after;
        EXPECT_EQ(position_table_save(learn_path.c_str()), 0);
        EXPECT_EQ(read_bytes(learn_path), saved);
        EXPECT_EQ(position_table_dirty, 1);
    }
    // -1 switches the forced failure off.
    write_test_failure = -1;
    ASSERT_EQ(position_table_save(learn_path.c_str()), 1);
    EXPECT_EQ(position_table_dirty, 0);
    // One more record adds 48 bytes and the text of its FEN, so the file must have grown by
    // exactly the second record.
    EXPECT_EQ(read_bytes(learn_path).size(), saved.size() + 48 + strlen(FEN_B));
    // No temporary file is left behind beside it.
    std::string listing = directory + "/listing";
    // The shell creates the listing file before ls runs, so the listing names itself. The -A
    // option also shows names that begin with a dot.
    std::string command = "ls -A '" + directory + "' > '" + listing + "'";
    ASSERT_EQ(system(command.c_str()), 0);
    Bytes names = read_bytes(listing);
    EXPECT_EQ(std::string(names.begin(), names.end()), "learnch12.dat\nlisting\n");
}

// The names in the directory other than the learn file itself.
std::vector<std::string> other_names(const std::string &directory) {
    std::vector<std::string> names;
    DIR *listing = opendir(directory.c_str());
    if (!listing) return names;
    while (const dirent *entry = readdir(listing)) {
        std::string name = entry->d_name;
        if (name != "." && name != ".." && name != "learnch12.dat") names.push_back(name);
    }
    closedir(listing);
    return names;
}

TEST_F(LearnFileTest, SavesKilledPartWayLeaveOneTemporaryFileAndTheLearnFileWhole) {
    add_record(0x10001, WHITE, FEN_A, 10, 16, 3, 1);
    ASSERT_EQ(position_table_save(learn_path.c_str()), 1);
    Bytes saved = read_bytes(learn_path);
    add_record(0x20002, BLACK, FEN_B, 20, 0, 4, 0);
    // Three runs, each a process of its own, killed in the middle of the save.
    for (int run = 0; run < 3; run++) {
        SCOPED_TRACE(run);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        // The failure settings and the save happen in the child's own copy of memory, so the
        // parent's table stays dirty and its later save runs normally. _exit is reached only if
        // the kill did not happen, and the signal check below then fails.
        if (child == 0) {
            write_test_failure = 60;
            write_test_kill = true;
            position_table_save(learn_path.c_str());
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        EXPECT_EQ(read_bytes(learn_path), saved);
        // Each run has a different process id, and still at most one leftover is allowed, so
        // interrupted saves must not pile up files.
        EXPECT_LE(other_names(directory).size(), 1u);
    }
    // The next whole save takes the leftover's place.
    ASSERT_EQ(position_table_save(learn_path.c_str()), 1);
    EXPECT_EQ(read_bytes(learn_path).size(), saved.size() + 48 + strlen(FEN_B));
    EXPECT_TRUE(other_names(directory).empty());
}

TEST_F(LearnFileTest, UnreadableFileIsKeptAsBadOnTheFirstSave) {
    std::string book_path = directory + "/Velkor.bk";
    FILE *book = fopen(book_path.c_str(), "w");
    fputs("e2e4 e7e5\n", book);
    fclose(book);
    Bytes damaged = record_bytes(0x10001, WHITE, FEN_A);
    // Thirty bytes are fewer than the 48 that a record takes besides its FEN, so the file cannot
    // be read as whole.
    damaged.resize(30);
    write_bytes(learn_path, damaged);

    position_table_load(learn_path.c_str(), book_path.c_str());
    EXPECT_EQ(table_records().size(), 2u);   // built from the book instead
    // The table came from the book and not from the learn file, so it still has to be saved.
    EXPECT_EQ(position_table_dirty, 1);
    ASSERT_EQ(position_table_save(learn_path.c_str()), 1);
    EXPECT_EQ(read_bytes(learn_path + ".bad"), damaged);
    // Emptying the table first makes sure that the two records counted next were read from the new
    // file.
    position_table_clear();
    EXPECT_EQ(learn_file_read(learn_path.c_str()).whole, 1);
    EXPECT_EQ(table_records().size(), 2u);

    // A later save replaces the learn file and leaves the kept one alone.
    ASSERT_EQ(position_table_save(learn_path.c_str()), 1);
    EXPECT_EQ(read_bytes(learn_path + ".bad"), damaged);
}

TEST_F(LearnFileTest, MissingFileBuildsFromTheBookAndKeepsNothingAside) {
    std::string book_path = directory + "/Velkor.bk";
    FILE *book = fopen(book_path.c_str(), "w");
    fputs("d2d4\n", book);
    fclose(book);
    // A missing file and a damaged one both fail to be whole. The existed field tells them apart,
    // and here there is nothing to keep as .bad.
    LearnFileRead missing = learn_file_read(learn_path.c_str());
    EXPECT_EQ(missing.whole, 0);
    EXPECT_EQ(missing.existed, 0);
    position_table_load(learn_path.c_str(), book_path.c_str());
    EXPECT_EQ(table_records().size(), 1u);
    ASSERT_EQ(position_table_save(learn_path.c_str()), 1);
    EXPECT_FALSE(file_exists(learn_path + ".bad"));
    // This time the learn file exists and is used: a build from the book would have left the table
    // dirty.
    position_table_load(learn_path.c_str(), book_path.c_str());
    EXPECT_EQ(table_records().size(), 1u);
    EXPECT_EQ(position_table_dirty, 0);
}

}  // namespace

// pelgrin-learn: building a learn file from a book and looking into it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

#include "support/engine_process.h"

namespace {

// Runs the pelgrin-learn executable through the shell and checks its exit status and its two
// output streams. The fixture gives each test a fresh directory under /tmp, which holds the book a
// test writes, the learn file built from it and the captured output. Each test builds a learn file
// first, since the later subcommands read that file.
struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

class LearnTool : public ::testing::Test {
protected:
    std::string directory;

    void SetUp() override {
        if (std::string(PELGRIN_LEARN_TOOL).empty()) GTEST_SKIP() << "pelgrin-learn is not built";
        // mkdtemp replaces the six X in place, so the pattern has to be a writable array.
        char pattern[] = "/tmp/pelgrin-tool-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
    }
    void TearDown() override { remove_directory(directory); }

    // The shell splits arguments, so callers put their own quotes around paths. Each call
    // overwrites out and err, which are read back before it returns; a tool ended by a signal
    // gives status -1.
    ToolRun tool(const std::string &arguments) {
        std::string command = std::string("'") + PELGRIN_LEARN_TOOL + "' " + arguments + " >'" + directory +
                              "/out' 2>'" + directory + "/err'";
        int status = system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file_text(directory + "/out"),
                read_file_text(directory + "/err")};
    }
};

TEST_F(LearnTool, BuildsFromTheBookAndReportsTheRecords) {
    std::string book = directory + "/small.bk";
    std::string learn = directory + "/learnch12.dat";
    FILE *file = fopen(book.c_str(), "w");
    fputs("# two lines sharing 1.e4\ne2e4 e7e5 g1f3\ne2e4 c7c5\n", file);
    fclose(file);
    ToolRun build = tool("build '" + book + "' '" + learn + "'");
    EXPECT_EQ(build.status, 0) << build.err;
    EXPECT_EQ(build.out, "");   // no error lines from the book

    ToolRun summary = tool("summary '" + learn + "'");
    EXPECT_EQ(summary.status, 0);
    // Five moves stand in the book, but both lines reach the position after e2e4, so 5 - 1 = 4
    // records.
    EXPECT_EQ(summary.out, "records 4\nbook 4\nlearned 0\nweights moved 0\n");

    ToolRun show = tool("show '" + learn + "'");
    EXPECT_EQ(show.status, 0);
    EXPECT_NE(show.out.find("1 1 16 0 0 rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b"), std::string::npos)
        << show.out;

    EXPECT_EQ(tool("check '" + learn + "'").status, 0);

    // The last text of a line is the engine's position key, which lacks the
    // move counters of a FEN: the help names it for what it is.
    ToolRun help = tool("");
    EXPECT_EQ(help.status, 2);
    EXPECT_NE(help.err.find("position key"), std::string::npos) << help.err;
    EXPECT_NE(help.err.find("(not a FEN)"), std::string::npos) << help.err;
}

// A file that cannot be read gets its error and no counts or records.
TEST_F(LearnTool, MissingFileGivesTheErrorAlone) {
    std::string missing = directory + "/none.dat";
    for (const char *command : {"summary", "show", "check"}) {
        SCOPED_TRACE(command);
        ToolRun run = tool(std::string(command) + " '" + missing + "'");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, missing + ": cannot be read\n");
    }
}

TEST_F(LearnTool, CheckNamesTheOffsetOfTheFirstBadRecord) {
    std::string book = directory + "/one.bk";
    std::string learn = directory + "/learnch12.dat";
    FILE *file = fopen(book.c_str(), "w");
    fputs("d2d4\n", file);
    fclose(file);
    ASSERT_EQ(tool("build '" + book + "' '" + learn + "'").status, 0);
    // Taken before the append: the old size is the offset at which the incomplete record starts.
    size_t size = read_file_text(learn).size();
    // One whole record, then the start of another.
    file = fopen(learn.c_str(), "ab");
    fputs("truncated", file);
    fclose(file);
    ToolRun check = tool("check '" + learn + "'");
    EXPECT_NE(check.status, 0);
    EXPECT_NE(check.err.find("offset " + std::to_string(size)), std::string::npos) << check.err;
    EXPECT_NE(tool("check '" + directory + "/missing.dat'").status, 0);
}

}  // namespace

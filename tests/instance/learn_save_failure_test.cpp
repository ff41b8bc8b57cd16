// A learning that cannot be saved is never lost in silence: both engines say
// so in one line on standard error, naming the learn file and the reason,
// and end with a non-zero status; the old file stays as it was. (The full
// disk needs root to mount a small file system; a file in the way, a plain
// file or a read-only directory serve elsewhere.) A learn file
// that memory is too short to load is no damaged file: it stays where it is
// and is not saved over.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "engine/engine.h"
#include "support/engine_process.h"
#include "support/learn_records.h"

namespace {

struct ShellRun {
    int status;   // -1: ended by a signal
    std::vector<std::string> out, err;
};

std::vector<std::string> text_lines(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Runs command through the shell in directory with input on its standard input.
ShellRun shell_run(const std::string &directory, const std::string &command, const std::string &input) {
    write_file_text(directory + "/input", input);
    std::string line = "cd '" + directory + "' && (" + command + ") <input >stdout 2>stderr";
    int status = system(line.c_str());
    ShellRun run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = text_lines(read_file_text(directory + "/stdout"));
    run.err = text_lines(read_file_text(directory + "/stderr"));
    return run;
}

// One valid learn file of a few records, as an earlier game left it.
Bytes old_learn_file() {
    Bytes bytes;
    append(&bytes, record_bytes(0x1234, WHITE, FEN_C, 5, 0, 3, 0));
    append(&bytes, record_bytes(0x5678, BLACK, FEN_A));
    return bytes;
}

class LearnSaveFailure : public ::testing::Test {
protected:
    std::string directory;

    void SetUp() override {
        directory = make_engine_directory(true);
        ASSERT_FALSE(directory.empty());
        std::string uci = make_engine_directory(false, uci_engine_path());
        ASSERT_EQ(link((uci + "/pelgrin-uci").c_str(), (directory + "/pelgrin-uci").c_str()), 0);
        remove_directory(uci);
        // Readable for the user the engines run as when this runs as root.
        ASSERT_EQ(chmod(directory.c_str(), 0755), 0);
    }
    void TearDown() override {
        if (system(("umount '" + directory + "/disk' 2>/dev/null").c_str()) != 0) {
            // Not mounted: nothing to undo.
        }
        chmod((directory + "/data/read-only/pelgrin").c_str(), 0755);
        remove_directory(directory);
    }

    // The engine as a user who may not write beside it, so that its learn
    // file is in the user's data directory: as root another user, otherwise
    // this one with the directory made read-only.
    std::string as_user_without_write_access(const std::string &command) {
        if (geteuid() == 0) return "setpriv --reuid=65534 --regid=65534 --clear-groups " + command;
        EXPECT_EQ(chmod(directory.c_str(), 0555), 0);
        return command;
    }
};

TEST_F(LearnSaveFailure, EachFailureIsOneLineOnStandardErrorAndAFailedExit) {
    struct Case {
        const char *name;
        bool beside;                 // the learn file beside the executable, else in the user's data directory
        const char *environment;     // for the engine, in front of it
        const char *learn_file;      // relative to the directory; null: there is none
        const char *reason;          // in the line on standard error
        bool old_file_there;         // an earlier game's learn file, which must stay as it was
    } cases[] = {
        {"temporary file in the way beside the executable", true, "", "learnch12.dat", "Is a directory", true},
        {"plain file as the user's data directory", false, "env -u HOME XDG_DATA_HOME=$PWD/data/plain",
         "data/plain/pelgrin/learnch12.dat", "Not a directory", false},
        {"read-only user's data directory", false, "env -u HOME XDG_DATA_HOME=$PWD/data/read-only",
         "data/read-only/pelgrin/learnch12.dat", "Permission denied", true},
        {"HOME and XDG_DATA_HOME unset", false, "env -u HOME -u XDG_DATA_HOME", nullptr, "HOME and XDG_DATA_HOME",
         false},
    };
    struct Program {
        const char *name, *input, *last_output;
    } programs[] = {
        {"pelgrin", "new\nquit\n", "feature done=1"},
        {"pelgrin-uci", "ucinewgame\nquit\n", nullptr},
    };
    bool other_user = geteuid() != 0 || system("command -v setpriv >/dev/null") == 0;
    for (const Program &program : programs) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(program.name) + ": " + c.name);
            if (!c.beside && !other_user) {
                ADD_FAILURE() << "running as root without setpriv: no other user to run the engine as";
                continue;
            }
            // The last case's read-only directory, writable again so that a
            // user who is not root can empty it.
            chmod((directory + "/data/read-only/pelgrin").c_str(), 0755);
            ASSERT_EQ(system(("rm -rf '" + directory + "/data' '" + directory + "'/learnch12.dat*").c_str()), 0);
            ASSERT_EQ(mkdir((directory + "/data").c_str(), 0755), 0);
            write_file_text(directory + "/data/plain", "a file, not a directory");
            ASSERT_TRUE(platform_create_directories((directory + "/data/read-only/pelgrin/").c_str()));
            write_bytes(directory + "/data/read-only/pelgrin/learnch12.dat", old_learn_file());
            ASSERT_EQ(chmod((directory + "/data/read-only/pelgrin").c_str(), 0555), 0);
            if (c.beside) {
                write_bytes(directory + "/learnch12.dat", old_learn_file());
                ASSERT_EQ(mkdir((directory + "/learnch12.dat.tmp").c_str(), 0755), 0);
            }
            std::string command = std::string(c.environment) + " ./" + program.name;
            ShellRun run = shell_run(directory, c.beside ? command : as_user_without_write_access(command),
                                     program.input);
            chmod(directory.c_str(), 0755);

            EXPECT_EQ(run.status, 1);
            ASSERT_EQ(run.err.size(), size_t(1));
            const std::string &line = run.err[0];
            EXPECT_EQ(line.find(std::string(program.name) + ": learning not saved"), size_t(0)) << line;
            EXPECT_NE(line.find(c.reason), std::string::npos) << line;
            if (c.learn_file) {
                std::string path = directory + "/" + c.learn_file;
                EXPECT_NE(line.find(path), std::string::npos) << line;
                if (c.old_file_there) {
                    EXPECT_TRUE(read_bytes(path) == old_learn_file()) << "the old file changed";
                }
            }
            // Standard output is the protocol's alone.
            for (const std::string &out : run.out) EXPECT_EQ(out.find("learn"), std::string::npos) << out;
            if (program.last_output) {
                ASSERT_FALSE(run.out.empty());
                EXPECT_EQ(run.out.back(), program.last_output);
            }
        }
    }
}

// A learn file of distinct records of at least size bytes, as many games
// leave it.
Bytes learn_file_of_size(size_t size) {
    Bytes bytes;
    const std::string fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w QKqk";
    Bytes record = record_bytes(0, WHITE, fen + std::string(60, ' '));
    for (uint64_t key = 1; bytes.size() < size; key++) {
        memcpy(record.data() + 32, &key, sizeof key);
        append(&bytes, record);
    }
    return bytes;
}

long file_size(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? long(info.st_size) : 0;
}

// A disk that fills up beside the executable: a small file system of its own
// holds the engine, the book and an old learn file, with too little room left
// for the new one. Mounting it needs root.
TEST_F(LearnSaveFailure, FullDiskBesideTheExecutable) {
    if (geteuid() != 0) GTEST_SKIP() << "a small file system of its own needs root";
    struct Program {
        const char *name, *input;
    } programs[] = {{"pelgrin", "new\nquit\n"}, {"pelgrin-uci", "ucinewgame\nquit\n"}};
    for (const Program &program : programs) {
        SCOPED_TRACE(program.name);
        std::string disk = directory + "/disk";
        ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
        // The new file, as large as the old one, does not fit beside it.
        const Bytes old = learn_file_of_size(128 * 1024);
        long room = file_size(directory + "/" + program.name) + file_size(directory + "/Velkor.bk") +
                    long(old.size()) + 32 * 1024;
        std::string mount = "mount -t tmpfs -o size=" + std::to_string(room / 1024 + 1) + "k tmpfs '" + disk + "'";
        if (system((mount + " 2>/dev/null").c_str()) != 0) {
            rmdir(disk.c_str());
            GTEST_SKIP() << "no tmpfs may be mounted here";
        }
        std::string copy = "cp '" + directory + "/" + program.name + "' '" + directory + "/Velkor.bk' '" + disk + "/'";
        EXPECT_EQ(system(copy.c_str()), 0);
        write_bytes(disk + "/learnch12.dat", old);
        ShellRun run = shell_run(directory, std::string("disk/") + program.name, program.input);
        EXPECT_EQ(run.status, 1);
        ASSERT_EQ(run.err.size(), size_t(1));
        EXPECT_EQ(run.err[0], std::string(program.name) + ": learning not saved to " + disk +
                                  "/learnch12.dat: No space left on device");
        EXPECT_TRUE(read_bytes(disk + "/learnch12.dat") == old) << "the old file changed";
        EXPECT_FALSE(file_exists(disk + "/learnch12.dat.tmp"));
        EXPECT_EQ(system(("umount '" + disk + "'").c_str()), 0);
        rmdir(disk.c_str());
    }
}

#if defined(__SANITIZE_ADDRESS__)
#define UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ADDRESS_SANITIZER 1
#endif
#endif

TEST_F(LearnSaveFailure, LearnFileTooLargeForTheMemoryIsKeptWhereItIs) {
#ifdef UNDER_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#endif
    Bytes large = learn_file_of_size(15u * 1024 * 1024);
    std::string learn_path = directory + "/learnch12.dat";
    write_bytes(learn_path, large);
    struct Case {
        int limit_kb;
        bool starts;   // else the failed allocation at start-up: the abort without a word that the engine has always made
    } cases[] = {{34 * 1024, true}, {16 * 1024, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.limit_kb);
        ShellRun run = shell_run(directory, "ulimit -v " + std::to_string(c.limit_kb) + " && exec ./pelgrin", "quit\n");
        EXPECT_TRUE(read_bytes(learn_path) == large) << "the learn file changed";
        EXPECT_FALSE(file_exists(learn_path + ".bad"));
        if (!c.starts) {
            EXPECT_NE(run.status, 0);
            for (const std::string &line : run.err) EXPECT_EQ(line.find("pelgrin:"), std::string::npos) << line;
            continue;
        }
        EXPECT_EQ(run.status, 1);
        ASSERT_EQ(run.err.size(), size_t(2));
        EXPECT_EQ(run.err[0].find("pelgrin: learning not loaded from " + learn_path + ": out of memory"), size_t(0))
            << run.err[0];
        EXPECT_EQ(run.err[1].find("pelgrin: learning not saved to " + learn_path), size_t(0)) << run.err[1];
        ASSERT_FALSE(run.out.empty());
        EXPECT_EQ(run.out.back(), "feature done=1");
    }
}

}  // namespace

// Where the engine's files are: the book beside the executable or in the
// installed data directory, the learn file beside the executable or in the
// user's data directory, and the making of that directory. (The unwritable
// executable directory needs another user: the install test covers it.)
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "book/book.h"
#include "platform/platform.h"
#include "support/engine_process.h"

namespace {

std::string temporary_directory() {
    char pattern[] = "/tmp/pelgrin-files-XXXXXX";
    return mkdtemp(pattern) ? std::string(pattern) : std::string();
}

TEST(EngineFiles, BookBesideTheExecutableElseInTheInstalledDataDirectory) {
    std::string top = temporary_directory();
    ASSERT_FALSE(top.empty());
    std::string games = top + "/games/";
    std::string data = games + PELGRIN_DATA_DIR_RELATIVE;
    ASSERT_TRUE(platform_create_directories(data.c_str()));
    EngineFiles files;

    engine_files_locate(games.c_str(), &files);   // no book anywhere: the name beside, which does not open
    EXPECT_EQ(std::string(files.book), games + "Velkor.bk");
    EXPECT_EQ(std::string(files.learn), games + "learnch12.dat");
    EXPECT_STREQ(files.learn_directory, "");

    write_file_text(data + "Velkor.bk", "e2e4 e7e5\n");
    engine_files_locate(games.c_str(), &files);
    EXPECT_EQ(std::string(files.book), data + "Velkor.bk");
    EXPECT_EQ(std::string(files.learn), games + "learnch12.dat");   // writable: beside the executable

    write_file_text(games + "Velkor.bk", "d2d4 d7d5\n");
    engine_files_locate(games.c_str(), &files);
    EXPECT_EQ(std::string(files.book), games + "Velkor.bk");

    engine_files_locate(nullptr, &files);   // a directory too long for the names
    EXPECT_STREQ(files.book, "");
    EXPECT_STREQ(files.learn, "");
    remove_directory(top);
}

TEST(UserDataDirectory, FromAnAbsoluteXdgDataHomeElseHome) {
    std::string saved_xdg = getenv("XDG_DATA_HOME") ? getenv("XDG_DATA_HOME") : "";
    std::string saved_home = getenv("HOME") ? getenv("HOME") : "";
    struct Case {
        const char *xdg, *home;   // nullptr: unset
        const char *directory;    // nullptr: none
    } cases[] = {
        {"/data/alice", "/home/alice", "/data/alice/pelgrin/"},
        {nullptr, "/home/alice", "/home/alice/.local/share/pelgrin/"},
        {"", "/home/alice", "/home/alice/.local/share/pelgrin/"},
        {"relative/data", "/home/alice", "/home/alice/.local/share/pelgrin/"},   // not absolute: ignored
        {nullptr, "", nullptr},
        {nullptr, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        if (c.xdg) setenv("XDG_DATA_HOME", c.xdg, 1);
        else unsetenv("XDG_DATA_HOME");
        if (c.home) setenv("HOME", c.home, 1);
        else unsetenv("HOME");
        char out[FILE_NAME_SIZE] = "";
        bool found = platform_user_data_directory(out, FILE_NAME_SIZE);
        EXPECT_EQ(found, c.directory != nullptr) << (c.xdg ? c.xdg : "-") << " " << (c.home ? c.home : "-");
        if (c.directory) {
            EXPECT_STREQ(out, c.directory);
        }
    }
    // A home too long for the learn file's name.
    setenv("HOME", ("/" + std::string(FILE_NAME_SIZE, 'h')).c_str(), 1);
    char out[FILE_NAME_SIZE];
    EXPECT_FALSE(platform_user_data_directory(out, FILE_NAME_SIZE));

    if (saved_xdg.empty()) unsetenv("XDG_DATA_HOME");
    else setenv("XDG_DATA_HOME", saved_xdg.c_str(), 1);
    if (saved_home.empty()) unsetenv("HOME");
    else setenv("HOME", saved_home.c_str(), 1);
}

TEST(CreateDirectories, MakesTheMissingParentsPrivateAndFailsThroughAFile) {
    std::string top = temporary_directory();
    ASSERT_FALSE(top.empty());
    std::string nested = top + "/home/.local/share/pelgrin/";
    ASSERT_TRUE(platform_create_directories(nested.c_str()));
    struct stat info;
    ASSERT_EQ(stat(nested.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(platform_create_directories(nested.c_str()));   // already there

    write_file_text(top + "/file", "x");
    EXPECT_FALSE(platform_create_directories((top + "/file/pelgrin/").c_str()));
    remove_directory(top);
}

}   // namespace

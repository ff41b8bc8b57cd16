// Where the engine's files are: the book beside the executable or in the
// installed data directory, the learn file beside the executable or in the
// user's data directory, and the making of that directory. (The unwritable
// executable directory needs another user: the install test covers it.)
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/engine.h"
#include "book/book.h"
#include "platform/platform.h"
#include "support/engine_process.h"

namespace {

// File names from the program path.
TEST(DirectoryPrefix, CutsAfterLastSeparatorBackslashFirst) {
    struct Case {
        const char *path, *prefix;
    } cases[] = {
        {"/usr/games/pelgrin", "/usr/games/"},
        {"./pelgrin", "./"},
        {"/pelgrin", "/"},
        {"pelgrin", ""},
        {"", ""},
        {"C:\\chess\\pelgrin.exe", "C:\\chess\\"},
        {"C:\\chess/engines/pelgrin", "C:\\"},   // a backslash wins over later slashes
        {"dir/", "dir/"},
    };
    for (const Case &c : cases) {
        char out[PREFIX_SIZE];
        ASSERT_TRUE(directory_prefix(c.path, out, PREFIX_SIZE)) << c.path;
        EXPECT_STREQ(out, c.prefix) << c.path;
    }
}

TEST(DirectoryPrefix, RefusesADirectoryThatDoesNotFit) {
    char out[PREFIX_SIZE];
    std::string fits = std::string(PREFIX_SIZE - 2, 'd') + "/pelgrin";   // prefix of 1023 characters
    ASSERT_TRUE(directory_prefix(fits.c_str(), out, PREFIX_SIZE));
    EXPECT_EQ(strlen(out), size_t(PREFIX_SIZE - 1));
    std::string too_long = std::string(PREFIX_SIZE - 1, 'd') + "/pelgrin";
    EXPECT_FALSE(directory_prefix(too_long.c_str(), out, PREFIX_SIZE));
    EXPECT_STREQ(out, "");
}

TEST(EngineFileName, JoinsPrefixAndNameOnlyWhenTheyFit) {
    char out[FILE_NAME_SIZE];
    ASSERT_TRUE(engine_file_name("/opt/pelgrin/", "Velkor.bk", out, FILE_NAME_SIZE));
    EXPECT_STREQ(out, "/opt/pelgrin/Velkor.bk");
    ASSERT_TRUE(engine_file_name("", "learnch12.dat", out, FILE_NAME_SIZE));
    EXPECT_STREQ(out, "learnch12.dat");

    std::string longest = std::string(FILE_NAME_SIZE - 1 - 9, 'p');   // + "Velkor.bk" = 255
    ASSERT_TRUE(engine_file_name(longest.c_str(), "Velkor.bk", out, FILE_NAME_SIZE));
    EXPECT_EQ(strlen(out), size_t(FILE_NAME_SIZE - 1));
    std::string one_more = longest + "p";
    EXPECT_FALSE(engine_file_name(one_more.c_str(), "Velkor.bk", out, FILE_NAME_SIZE));
    EXPECT_STREQ(out, "");
    EXPECT_FALSE(engine_file_name(nullptr, "Velkor.bk", out, FILE_NAME_SIZE));
}

// Commands run in force mode so that no search starts.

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
    // Named without the step up from the executable's directory.
    std::string relative = PELGRIN_DATA_DIR_RELATIVE;
    ASSERT_EQ(relative.compare(0, 3, "../"), 0);
    EXPECT_EQ(std::string(files.book), top + "/" + relative.substr(3) + "Velkor.bk");
    EXPECT_EQ(std::string(files.learn), games + "learnch12.dat");   // writable: beside the executable

    write_file_text(games + "Velkor.bk", "d2d4 d7d5\n");
    engine_files_locate(games.c_str(), &files);
    EXPECT_EQ(std::string(files.book), games + "Velkor.bk");

    engine_files_locate(nullptr, &files);   // a directory too long for the names
    EXPECT_STREQ(files.book, "");
    EXPECT_STREQ(files.learn, "");
    remove_directory(top);
}

// The directories the build installs to belong to the package: an engine run
// from one keeps its learning in the user's data directory, also where it may
// write beside itself (root); a copy anywhere else keeps it beside itself.
TEST(EngineFiles, LearnFileOfAnEngineInItsInstallDirectoryIsTheUsers) {
    std::string top = temporary_directory();
    ASSERT_FALSE(top.empty());
    std::string installed = top + "/usr/games/", copy = top + "/copy/";
    ASSERT_TRUE(platform_create_directories(installed.c_str()));
    ASSERT_TRUE(platform_create_directories(copy.c_str()));
    ASSERT_EQ(symlink((top + "/usr").c_str(), (top + "/link").c_str()), 0);
    std::string saved_xdg = getenv("XDG_DATA_HOME") ? getenv("XDG_DATA_HOME") : "";
    setenv("XDG_DATA_HOME", (top + "/data").c_str(), 1);
    const char *saved[3];
    memcpy(saved, engine_install_directories, sizeof saved);
    std::string install_name = top + "/link/games/";   // another spelling of the same directory
    engine_install_directories[0] = install_name.c_str();
    engine_install_directories[1] = nullptr;

    EngineFiles files;
    engine_files_locate(installed.c_str(), &files);
    EXPECT_EQ(std::string(files.learn), top + "/data/pelgrin/learnch12.dat");
    EXPECT_EQ(std::string(files.learn_directory), top + "/data/pelgrin/");
    engine_files_locate(copy.c_str(), &files);
    EXPECT_EQ(std::string(files.learn), copy + "learnch12.dat");
    EXPECT_STREQ(files.learn_directory, "");

    unsetenv("XDG_DATA_HOME");
    std::string saved_home = getenv("HOME") ? getenv("HOME") : "";
    unsetenv("HOME");
    engine_files_locate(installed.c_str(), &files);
    EXPECT_STREQ(files.learn, "");
    EXPECT_NE(files.no_learn_file, nullptr);   // a fault the engine reports

    memcpy(engine_install_directories, saved, sizeof saved);
    if (!saved_home.empty()) setenv("HOME", saved_home.c_str(), 1);
    if (!saved_xdg.empty()) setenv("XDG_DATA_HOME", saved_xdg.c_str(), 1);
    remove_directory(top);
}

TEST(EngineFiles, NormalisedPathsLoseTheirStepsUp) {
    struct Case {
        const char *path, *normalised;
    } cases[] = {
        {"/usr/games/../share/games/pelgrin/Velkor.bk", "/usr/share/games/pelgrin/Velkor.bk"},
        {"/a/b/c/../../d", "/a/d"},
        {"games/../share/x", "share/x"},
        {"../share/x", "../share/x"},             // nothing to step up from
        {"/../x", "/../x"},
        {"a/../../x", "../x"},
        {"./../x", "./../x"},
        {"C:\\Games\\..\\Data\\Velkor.bk", "C:\\Data\\Velkor.bk"},
        {"/plain/name", "/plain/name"},
    };
    for (const Case &c : cases) {
        char path[FILE_NAME_SIZE];
        snprintf(path, sizeof path, "%s", c.path);
        normalise_path(path);
        EXPECT_STREQ(path, c.normalised) << c.path;
    }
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

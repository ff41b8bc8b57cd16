// The engine floor: what every program built on the engine shares above the
// search and below the front ends: the game and its move lists, the engine's
// files (book, learn file, install and data directories), its start-up,
// new-game saves and end, and the test positions.
#pragma once

#include "board/board.h"
#include "book/book.h"
#include "movegen/movegen.h"
#include "search/search.h"

// The game (game.cpp): the position the front ends, the tools and the tests
// set up and play on, and its move lists for their move parsing. A search
// never works on them: think copies the position into its worker, which
// generates into its own store.
extern Position game;
extern MoveStack game_lists;
// The worker of the front end's searches (engine_life.cpp), made on first use.
Worker &engine_worker();

// The engine's two files (engine_files.cpp): the book and the learn file beside
// the executable, the installed book when there is none beside it, and the
// learn file in the user's data directory when the user may not write beside
// the executable. An empty name is a file the engine does without.
constexpr int PREFIX_SIZE = 1024;
constexpr int FILE_NAME_SIZE = 256;
// An engine that runs from the directory the build installs it to keeps its
// learn file in the user's data directory for every user: it never writes
// into the package's own directory.
struct EngineFiles {
    char book[FILE_NAME_SIZE];
    char learn[FILE_NAME_SIZE];
    char learn_directory[FILE_NAME_SIZE];   // the user's data directory when the learn file lives there
    const char *no_learn_file;   // why there is no learn file to save, when that is a fault; else null
};
extern EngineFiles engine_files;
// The directories the build installs the executables to (with their trailing
// separator; null ends the list). Tests may point them elsewhere.
extern const char *engine_install_directories[3];
// Splits the program path into its directory prefix; false (and an empty
// prefix) when it does not fit.
bool directory_prefix(const char *program_path, char *out, int size);
// The executable's directory prefix (PREFIX_SIZE bytes), from the system's
// record of its path, argument 0 only where the system keeps none; false
// (and an empty prefix) when it does not fit.
bool engine_program_prefix(const char *argument0, char *prefix);
// out = prefix followed by name; false (and out empty) when prefix is null or
// the full name does not fit.
bool engine_file_name(const char *prefix, const char *name, char *out, int size);
// From the executable's directory prefix (null: no files at all).
void engine_files_locate(const char *prefix, EngineFiles *files);
// Files named by the embedding program (the web page's); a name that does not
// fit is no file.
void engine_files_given(const char *book, const char *learn, EngineFiles *files);
// Makes the learn file's directory when it is the user's; false when the learn
// file cannot be saved, with errno telling why.
bool engine_files_prepare_save(const EngineFiles *files);
// Path with its "directory/../" steps taken out (the installed book's
// name as the user reads it).
void normalise_path(char *path);

// test_positions.cpp: the ten test positions (FEN) of "deb", the benchmark and the tests.
extern const char *const deb_positions[10];

// front_end_start.cpp: the start both engine programs share. The arguments:
// the executable's directory prefix into prefix (PREFIX_SIZE bytes) and
// *files_prefix (null when it does not fit: no book and no learn file), and
// which of the shared words argv holds.
constexpr int FRONT_END_RUN = 0;       // no argument: the protocol on standard input
constexpr int FRONT_END_HELP = 1;      // --help alone
constexpr int FRONT_END_VERSION = 2;   // --version alone
constexpr int FRONT_END_OTHER = 3;     // anything else: the program's own words
int front_end_arguments(int argc, char **argv, char *prefix, const char **files_prefix);
// The help's last lines: the user's book and learn file.
void front_end_print_files(const char *files_prefix);
// Before the first command: the watch on the interface that started the
// engine, the signal handlers, and unbuffered standard input and output.
void front_end_start_process();

// engine_init.cpp: attack tables, keys and the transposition table, once at
// start-up before any position.
void init_engine();

// engine_life.cpp: the engine's life under any front end, one pair of calls.
// The engine's name as the front ends announce it; the version is the
// build's (the project version, given by the build as PELGRIN_VERSION).
#ifndef PELGRIN_VERSION
#error "PELGRIN_VERSION names the build's version"
#endif
#define ENGINE_TITLE "Pelgrin " PELGRIN_VERSION " QX"
#define ENGINE_AUTHOR "Tobrant Vesselkin"
constexpr char ENGINE_NAME[] = ENGINE_TITLE " by " ENGINE_AUTHOR;
// Start: the learn file's lock (a second engine of the same learn file never
// saves it; the user's data directory is made first so that the lock can be
// taken there), init_engine, the start position, and the table from the learn
// file or the book. program names the messages of the learn file's faults,
// which go to standard error.
void engine_open(const EngineFiles *files, const char *program);
// A new game: saves the table when it changed. A failure is said once for
// as long as it repeats; the end tries once more.
void engine_new_game_save();
// End: saves the table (unless another engine holds the learn file); the
// process's exit status, 1 when the learning could not be saved (said on
// standard error), else 0.
int engine_close();

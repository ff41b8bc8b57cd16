// Engine driver: start-up, the command loop and its replies, and the clock
// commands.
#pragma once

#include <cstdint>

#include "board/board.h"

// Clock commands (clock_commands.cpp)
int64_t parse_number(const char *token);   // optional sign and leading digits, else 0
void clock_command_st(const char *token);
bool clock_command_time(const char *token);   // false: the "#error time value" case

// Start-up and command loop (command_loop.cpp)
constexpr char ENGINE_NAME[] = "Pelgrin 3.24 QX by Tobrant Vesselkin";
constexpr int PREFIX_SIZE = 1024;
constexpr int FILE_NAME_SIZE = 256;
constexpr int INPUT_LINE_SIZE = 1023;
extern int force_mode;
extern bool second_instance;          // taken at start-up; a second instance never saves
extern Move redo_moves[LINE_SIZE];    // the moves "undo" took back, indexed like the game line
extern const char *const deb_positions[10];
// Splits the program path into its directory prefix; false (and an empty
// prefix) when it does not fit.
bool directory_prefix(const char *program_path, char *out, int size);
// out = prefix followed by name; false (and out empty) when prefix is null or
// the full name does not fit.
bool driver_file_name(const char *prefix, const char *name, char *out, int size);
void init_engine();
// prefix null: the engine runs without book and learn file.
void command_loop(const char *prefix);
// Handles one input line; returns 0 when the line ends the loop ("quit").
int command_execute(char *line);

// Where the book and the learn file are (engine_files.cpp). An empty name is a
// file the engine does without.
struct EngineFiles {
    char book[FILE_NAME_SIZE];
    char learn[FILE_NAME_SIZE];
    char learn_directory[FILE_NAME_SIZE];   // the user's data directory when the learn file lives there
};
extern EngineFiles engine_files;
// From the executable's directory prefix (null: no files at all).
void engine_files_locate(const char *prefix, EngineFiles *files);
// Makes the learn file's directory when it is the user's; false when the learn
// file cannot be saved.
bool engine_files_prepare_save(const EngineFiles *files);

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

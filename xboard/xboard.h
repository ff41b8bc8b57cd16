// The xboard front end: start-up, the command loop and its replies, and the clock
// commands.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "book/book.h"
#include "engine/engine.h"
#include "search/search.h"

// Clock commands (clock_commands.cpp)
int64_t parse_number(const char *token);   // optional sign and leading digits, else 0
void clock_command_st(GameClock &clock, const char *token);
bool clock_command_time(GameClock &clock, const char *token);   // false: the "#error time value" case

// Start-up and command loop (command_loop.cpp)
constexpr int INPUT_LINE_SIZE = 1023;
extern int force_mode;
extern Move redo_moves[LINE_SIZE];    // the moves "undo" took back, indexed like the game line
// The limits of the engine's searches: a game's defaults (the tests and the
// fuzz targets lower the depth and turn the book, the learning and the
// thinking output off), with the game clock that "time", "st" and a new
// game or position set.
extern SearchLimits xboard_limits;
// prefix null: the engine runs without book and learn file. Returns the exit
// status: 1 when the learning could not be saved, else 0.
int command_loop(const char *prefix);
// Handles one input line; returns 0 when the line ends the loop ("quit").
int command_execute(char *line);

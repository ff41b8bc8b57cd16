// Engine driver: start-up, the command loop and its replies, the clock
// commands and the thinking output.
#pragma once

#include <cstdint>

#include "board/board.h"

// Thinking output (thinking.cpp)
struct RootMoveRecord {
    int32_t score;
    int32_t bound;   // 3 below beta, 2 at or above beta
    int32_t depth;
    Move pv[100];
    Move move;
};

void report_root_move(int score, int beta, Move move, int depth, const Move *line);
void print_thinking(int depth, int score, int64_t elapsed, uint64_t node_count, const Move *pv);
// Formats the thinking line (without the newline) into out; returns its length.
int format_thinking(char *out, int size, int depth, int score, int64_t elapsed, uint64_t node_count,
                    const Move *pv);
// The UCI form: "info depth D score cp C|mate M [lowerbound] nodes N nps X
// time T pv ...", times in milliseconds, the whole pv.
void print_thinking_uci(int depth, int score, int bound, int64_t elapsed, uint64_t node_count, const Move *pv);
int format_thinking_uci(char *out, int size, int depth, int score, int bound, int64_t elapsed,
                        uint64_t node_count, const Move *pv);

// Clock commands (clock_commands.cpp)
constexpr int64_t DEFAULT_TIME_BUDGET = 750;
extern int64_t time_budget;          // centiseconds for the next move
extern int64_t clock_reported;       // last clock reading from "time", -1 when none
extern int64_t st_time_per_move;     // time per move set by "st", -1 when none
int64_t parse_number(const char *token);   // optional sign and leading digits, else 0
int moves_to_go(int game_ply);
void clock_command_st(const char *token);
bool clock_command_time(const char *token);   // false: the "#error time value" case
void clock_reset();                  // a new position: default budget, no clock reading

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

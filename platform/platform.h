// The small operating-system layer: the learn file's lock, the tick
// counter, the calendar time, the engine's own random generator, signals,
// line input, the safe replacement of a file, and where the engine's files
// may live. It is the bottom layer: it includes no other part of the engine,
// and no other part calls the system for these services. Standard C input and
// output (the console, the book and learn files) is used directly by the
// layers above.
#pragma once

#include <cstdint>
#include <cstdio>

// The lock of one learn file: true when another engine already holds it,
// which makes this one a second instance for that file. Otherwise this
// process now holds it, until it ends, however it ends; also false when no
// lock can be made beside the file (where the learn file could not be saved
// either). The lock is the file "<learn_path>.lock": engines with different
// learn files never meet.
bool is_second_instance(const char *learn_path);

// Monotonic milliseconds modulo 2^32. tick_offset is added to every reading
// so that tests can place the wrap of the counter.
extern uint32_t tick_offset;
uint32_t tick_count_ms();

uint32_t calendar_seconds();

// True when the host that embeds the engine asks the running search to stop
// (the web page's shared stop flag); never in a console build.
bool host_stop_requested();

// Splits off the next token of the text at *cursor, in place: tokens are
// separated by blanks and newlines (the grammar of xboard's commands and of
// FEN). Returns null, the cursor at the end, when none is left.
char *text_next_token(char **cursor);

// The linear congruential generator behind the keys and the search's random
// choices: state 1 at start, state * 214013 + 2531011, 15-bit results.
void platform_srand(uint32_t seed);
int platform_rand();
// The same generator on a state of the caller's (a search's own draws).
int random_next(uint32_t &state);
uint64_t random_next64(uint32_t &state);
// 64 bits from five draws in order, the first in the top bits:
// r1 << 60 ^ r2 << 45 ^ r3 << 30 ^ r4 << 15 ^ r5 (the Zobrist keys, the book's choice).
uint64_t platform_rand64();

// Ignore SIGINT (on Windows the console interrupt) and SIGPIPE, so that a
// write to an interface that has gone fails quietly; turn SIGTERM into a quit
// request that takes effect between commands.
void install_signal_handlers();
bool quit_requested();
// Waits until a quit is requested, for a thread that has no more input to
// wait for; false at once where nothing can request one.
bool wait_for_quit_request();

// Remembers the process that started the engine; until this is called,
// parent_gone never reports it gone.
void parent_watch_start();
// True once that process has ended (sticky). now is a tick reading in
// centiseconds: the system is asked at most every PARENT_CHECK_INTERVAL of
// it, so that the search can call this at each of its clock readings.
constexpr int64_t PARENT_CHECK_INTERVAL = 25;
bool parent_gone(int64_t now);

// Reads one input line of at most size - 1 bytes, newline kept, NUL added.
// Returns false at the end of input or once a quit has been requested while
// waiting for input.
bool read_input_line(char *buffer, int size);

// Opens path for binary reading when it is a regular file, with its size in
// *size. Null when it cannot be opened or is anything else (a directory, a
// device, a pipe, which is not waited for); *present then tells whether
// something is there at all.
FILE *open_regular_file(const char *path, long *size, bool *present);

// Replaces the file at path with data: writes the temporary file "<path>.tmp"
// beside it, flushes it to disk and renames it over the old one, so that a
// failure at any point leaves the old file whole. The one fixed name means a
// writer killed part way leaves at most that one file, which the next save
// overwrites; only one engine instance ever writes. write_test_failure >= 0
// makes the write stop with an error after that many bytes, and with
// write_test_kill set the process is killed there instead, as by kill -9
// (tests only; -1 = never).
extern long write_test_failure;
extern bool write_test_kill;
bool replace_file_write(const char *path, const void *data, size_t size);

// The full path of the running executable as the system knows it (not as it
// was started: a bare name from the PATH or a symbolic link give the real
// file). 1: out holds it; 0: the system cannot tell; -1: it does not fit.
int platform_program_path(char *out, int size);

// True when the user may create and replace files in directory, given as a
// prefix with its trailing separator ("" is the current directory).
bool platform_directory_writable(const char *directory);

// True when the two directory names (prefixes with their trailing separator)
// name one existing directory, whatever links or spellings lead to it.
bool platform_same_directory(const char *a, const char *b);

// The user's own directory for the engine's data, with a trailing separator:
// $XDG_DATA_HOME/pelgrin/ (an absolute XDG_DATA_HOME only), else
// $HOME/.local/share/pelgrin/; on Windows %LOCALAPPDATA%\Pelgrin\. False when
// the environment names none or it does not fit.
bool platform_user_data_directory(char *out, int size);

// Creates directory (a prefix with its trailing separator) and its missing
// parents, new ones private to the user; true when it exists afterwards,
// else false with errno telling why (ENOTDIR: a file is in the way).
bool platform_create_directories(const char *directory);

// The machine's physical memory in bytes, 0 when the system does not tell
// (the web page's module, whose memory is the browser's).
uint64_t platform_memory_bytes();

// A large zeroed block for the transposition table, or null. Where the
// system has huge pages (Linux), the block is aligned to them and advised to
// use them: a table of hundreds of megabytes then costs a few hundred page
// faults and far fewer address-translation misses instead of one fault per
// 4 KB. Freed by platform_table_free (null is allowed).
void *platform_table_allocate(size_t bytes);
void platform_table_free(void *block, size_t bytes);

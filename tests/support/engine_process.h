// Runs the real engine executable as a child process over pipes, the way a
// chess interface does.
#pragma once

#include <string>
#include <vector>

struct EngineProcess {
    int pid;
    int to_engine;      // the engine's standard input
    int from_engine;    // its standard output
    int errors;         // its standard error
    std::string out_pending;
    std::string err_pending;
};

// Starts program (argv[0] = program, then arguments) in directory (empty:
// the current one).
bool engine_start(EngineProcess *engine, const std::string &program, const std::string &directory = "",
                  const std::vector<std::string> &arguments = {});
void engine_send(EngineProcess *engine, const std::string &line);   // adds the newline
// Next line of standard output (without the newline); false on timeout or end.
bool engine_read_line(EngineProcess *engine, std::string *line, int timeout_ms);
// Reads standard output until a line starts with prefix; collects every line read.
bool engine_wait_for(EngineProcess *engine, const std::string &prefix, int timeout_ms,
                     std::vector<std::string> *lines = nullptr);
// All standard-output lines that arrive within quiet_ms of each other.
std::vector<std::string> engine_drain(EngineProcess *engine, int quiet_ms);
// All standard-error lines available within quiet_ms.
std::vector<std::string> engine_drain_errors(EngineProcess *engine, int quiet_ms);
void engine_close_input(EngineProcess *engine);
// Waits for the process to end; returns its exit status, or -1 on timeout
// (the process is then killed) or on death by a signal.
int engine_wait_exit(EngineProcess *engine, int timeout_ms);
void engine_kill(EngineProcess *engine, int signal_number);

// Runs the engine on a whole input text and returns its standard output and
// error once it has exited.
struct EngineRun {
    std::vector<std::string> out;
    std::vector<std::string> err;
    int status;
};
EngineRun engine_run_script(const std::string &input, const std::string &program = "",
                            const std::string &directory = "", int timeout_ms = 60000,
                            const std::vector<std::string> &arguments = {});

std::string engine_path();   // the executable under test
std::string uci_engine_path();   // the UCI executable
std::string read_file_text(const std::string &path);   // empty when it cannot be read
void write_file_text(const std::string &path, const std::string &text);
// A fresh temporary directory holding a copy of the executable (program, by
// default the engine under test, under its own file name) and the book when
// with_book is set; removed by the caller with remove_directory.
std::string make_engine_directory(bool with_book, const std::string &program = "");
void remove_directory(const std::string &path);

/*
 * Runs a chess engine as a child process and talks to it through three pipes joined to its
 * standard input, output and error. engine_start fills an EngineProcess with the process id and
 * the parent's pipe ends. The line readers share one routine that keeps bytes read past a newline
 * in the handle for the next call. engine_wait_exit reaps the child and closes the pipes, so it
 * comes last on a handle. engine_run_script covers that whole life in one call with its own poll
 * loop, and the file helpers make and delete the temporary directory an engine runs in.
 */
#include "engine/engine.h"
#include "support/engine_process.h"

#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>

// The steady clock keeps deadlines right when the system time is changed during a test.
static long long now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool engine_start(EngineProcess *engine, const std::string &program, const std::string &directory,
                  const std::vector<std::string> &arguments) {
    // The pointers refer to the caller's strings, which the forked child has in its own copy of
    // memory until execv replaces it. execv needs the closing null pointer.
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &argument : arguments) argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe(in_pipe) || pipe(out_pipe) || pipe(err_pipe)) return false;
    // With the default action, writing to an engine that has already exited would kill the test
    // process. Ignored, the write fails with EPIPE and engine_send returns. The setting holds for
    // the whole process from here on.
    signal(SIGPIPE, SIG_IGN);
    int pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // The engine starts as under a real interface, not with this
        // process's choice to ignore broken pipes.
        signal(SIGPIPE, SIG_DFL);
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        // The child must not keep in_pipe[1]: while it held a write end of its own input, it would
        // never see end of file there.
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
        // The directory changes before execv, so a relative program path is looked up from the new
        // directory. _exit leaves without flushing the stdio buffers copied from the parent, and
        // 127 reaches engine_wait_exit as the exit status.
        if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(127);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    // While the parent held the write ends of the output pipes, its reads would not report end of
    // file after the engine exits.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    engine->pid = pid;
    engine->to_engine = in_pipe[1];
    engine->from_engine = out_pipe[0];
    engine->errors = err_pipe[0];
    engine->out_pending.clear();
    engine->err_pending.clear();
    return true;
}

void engine_send(EngineProcess *engine, const std::string &line) {
    std::string text = line + "\n";
    const char *p = text.data();
    size_t left = text.size();
    // A write may take only part of the text, so the loop goes on from where it stopped. On
    // failure the rest of the line is dropped without a report.
    while (left > 0) {
        ssize_t n = write(engine->to_engine, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
        left -= size_t(n);
    }
}

// Takes one line out of pending, reading from fd as needed.
static bool read_line_from(int fd, std::string *pending, std::string *line, int timeout_ms) {
    // The deadline covers the whole line, so bytes that arrive without a newline do not restart
    // the wait. On a timeout they stay in pending for the next call.
    long long deadline = now_ms() + timeout_ms;
    for (;;) {
        // Buffered text is tried before the clock and the descriptor. If one read brings
        // "id\nuciok\n", this call returns "id" and the next returns "uciok" without reading.
        size_t newline = pending->find('\n');
        if (newline != std::string::npos) {
            *line = pending->substr(0, newline);
            pending->erase(0, newline + 1);
            return true;
        }
        long long left = deadline - now_ms();
        if (left <= 0 || fd < 0) return false;
        pollfd p = {fd, POLLIN, 0};
        int ready = poll(&p, 1, int(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        char buffer[4096];
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (!pending->empty()) {   // a last line without its newline
                *line = *pending;
                pending->clear();
                return true;
            }
            return false;
        }
        pending->append(buffer, size_t(n));
    }
}

bool engine_read_line(EngineProcess *engine, std::string *line, int timeout_ms) {
    return read_line_from(engine->from_engine, &engine->out_pending, line, timeout_ms);
}

bool engine_wait_for(EngineProcess *engine, const std::string &prefix, int timeout_ms,
                     std::vector<std::string> *lines) {
    // One deadline is shared by all the lines, so an engine that keeps printing other lines cannot
    // stretch the wait.
    long long deadline = now_ms() + timeout_ms;
    std::string line;
    for (;;) {
        long long left = deadline - now_ms();
        if (left <= 0) return false;
        if (!engine_read_line(engine, &line, int(left))) return false;
        // The matching line is stored too: a lone "readyok" leaves one entry.
        if (lines) lines->push_back(line);
        if (line.compare(0, prefix.size(), prefix) == 0) return true;
    }
}

// The quiet time starts anew for each line, so this ends at a silence of quiet_ms or at end of
// file, not after a fixed total.
std::vector<std::string> engine_drain(EngineProcess *engine, int quiet_ms) {
    std::vector<std::string> lines;
    std::string line;
    while (engine_read_line(engine, &line, quiet_ms)) lines.push_back(line);
    return lines;
}

std::vector<std::string> engine_drain_errors(EngineProcess *engine, int quiet_ms) {
    std::vector<std::string> lines;
    std::string line;
    while (read_line_from(engine->errors, &engine->err_pending, &line, quiet_ms)) lines.push_back(line);
    return lines;
}

void engine_close_input(EngineProcess *engine) {
    if (engine->to_engine >= 0) close(engine->to_engine);
    // The -1 makes a second call do nothing, where closing the old number again could hit an
    // unrelated descriptor.
    engine->to_engine = -1;
}

// Polls every 2 ms without blocking so that the deadline can be checked. A late engine is killed
// and still waited for, which leaves no zombie. The result is -1 both for that and for an engine
// ended by a signal.
int engine_wait_exit(EngineProcess *engine, int timeout_ms) {
    long long deadline = now_ms() + timeout_ms;
    int status = 0;
    for (;;) {
        int done = waitpid(engine->pid, &status, WNOHANG);
        if (done == engine->pid) break;
        if (now_ms() > deadline) {
            kill(engine->pid, SIGKILL);
            waitpid(engine->pid, &status, 0);
            status = -1;
            break;
        }
        usleep(2000);
    }
    engine_close_input(engine);
    if (engine->from_engine >= 0) close(engine->from_engine);
    if (engine->errors >= 0) close(engine->errors);
    engine->from_engine = engine->errors = -1;
    if (status == -1 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

void engine_kill(EngineProcess *engine, int signal_number) { kill(engine->pid, signal_number); }

EngineRun engine_run_script(const std::string &input, const std::string &program, const std::string &directory,
                            int timeout_ms, const std::vector<std::string> &arguments) {
    EngineRun run;
    EngineProcess engine;
    run.status = -1;
    if (!engine_start(&engine, program.empty() ? engine_path() : program, directory, arguments)) return run;
    // Feed the whole input, then read both streams until the engine ends.
    std::string text = input;
    size_t sent = 0;
    long long deadline = now_ms() + timeout_ms;
    std::string out_buffer, err_buffer;
    int open_streams = 2;
    while (open_streams > 0 && now_ms() < deadline) {
        pollfd p[3];
        int count = 0;
        // A closed stream has descriptor -1, which poll skips with no events, so slots 0 and 1
        // always mean output and errors.
        p[count++] = {engine.from_engine, POLLIN, 0};
        p[count++] = {engine.errors, POLLIN, 0};
        if (engine.to_engine >= 0) p[count++] = {engine.to_engine, POLLOUT, 0};
        if (poll(p, nfds_t(count), 100) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; i++) {
            if (p[i].fd < 0 || !(p[i].revents & (POLLIN | POLLHUP))) continue;
            char buffer[4096];
            ssize_t n = read(p[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                // The handle is marked closed here so that engine_wait_exit does not close the
                // descriptor again.
                if (i == 0) engine.from_engine = -1; else engine.errors = -1;
                close(p[i].fd);
                open_streams--;
            } else {
                (i == 0 ? out_buffer : err_buffer).append(buffer, size_t(n));
            }
        }
        // The third slot is filled only while the input is open, so count must be checked before
        // p[2] is read.
        if (count == 3 && (p[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            if (p[2].revents & (POLLERR | POLLHUP)) {
                engine_close_input(&engine);
            } else {
                ssize_t n = write(engine.to_engine, text.data() + sent, text.size() - sent);
                if (n > 0) sent += size_t(n);
                if (n < 0 && errno != EINTR && errno != EAGAIN) engine_close_input(&engine);
                // Closing the input after the last byte gives the engine its end of file. With an
                // empty input this happens on the first pass, as 0 equals 0.
                if (sent == text.size()) engine_close_input(&engine);
            }
        }
    }
    // At least 1 ms is left for the exit, even when the loop used up the deadline.
    run.status = engine_wait_exit(&engine, int(deadline - now_ms() > 0 ? deadline - now_ms() : 1));
    // "a\n\nb" gives "a", "" and "b"; a final newline adds no empty line.
    auto split = [](const std::string &s, std::vector<std::string> *lines) {
        size_t start = 0;
        while (start < s.size()) {
            size_t end = s.find('\n', start);
            if (end == std::string::npos) end = s.size();
            lines->push_back(s.substr(start, end - start));
            start = end + 1;
        }
    };
    split(out_buffer, &run.out);
    split(err_buffer, &run.err);
    return run;
}

std::string engine_path() { return PELGRIN_EXE; }
std::string uci_engine_path() { return PELGRIN_UCI_EXE; }

// A file that cannot be opened gives the same empty text as an empty file.
std::string read_file_text(const std::string &path) {
    std::string text;
    FILE *file = fopen(path.c_str(), "rb");
    if (!file) return text;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    fclose(file);
    return text;
}

void write_file_text(const std::string &path, const std::string &text) {
    FILE *file = fopen(path.c_str(), "wb");
    if (!file) return;
    fwrite(text.data(), 1, text.size(), file);
    fclose(file);
}

static bool copy_file(const std::string &from, const std::string &to, mode_t mode) {
    int in = open(from.c_str(), O_RDONLY);
    if (in < 0) return false;
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    if (out < 0) {
        close(in);
        return false;
    }
    char buffer[65536];
    ssize_t n;
    bool ok = true;
    while ((n = read(in, buffer, sizeof buffer)) > 0) ok = ok && write(out, buffer, size_t(n)) == n;
    close(in);
    close(out);
    return ok;
}

std::string make_engine_directory(bool with_book, const std::string &program) {
    // mkdtemp replaces the X characters in place, so this must be a writable array.
    char pattern[] = "/tmp/pelgrin-test-XXXXXX";
    char *made = mkdtemp(pattern);
    if (!made) return "";
    std::string directory = made;
    std::string source = program.empty() ? engine_path() : program;
    // The copy keeps the program's name: "/a/pelgrin-uci" gives "/pelgrin-uci" to append. The path
    // must contain a slash, as substr throws when rfind finds none.
    copy_file(source, directory + source.substr(source.rfind('/')), 0755);
    if (with_book) copy_file(PELGRIN_BOOK, directory + "/Velkor.bk", 0644);
    return directory;
}

void remove_directory(const std::string &path) {
    // Anything outside /tmp/ is left alone, as is the empty path that make_engine_directory
    // returns on failure.
    if (path.empty() || path.compare(0, 5, "/tmp/") != 0) return;
    std::string command = "rm -rf '" + path + "'";
    if (system(command.c_str()) != 0) return;
}

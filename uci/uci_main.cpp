// pelgrin-uci: the UCI front end as a console program. A second thread reads
// standard input and only queues its lines; while a search is running or
// queued it answers "isready" itself, and "stop" and "quit" also raise the
// search's stop request. The search runs on the main thread. The book and
// the learn file are found as the xboard engine finds them, so that both
// executables in one directory (or one installation) share what they learn.
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "search/search.h"
#include "uci/uci.h"

struct InputQueue {
    std::mutex lock;
    std::condition_variable arrived;
    std::deque<std::string> lines;
    int searches;             // "go" lines queued or running
    bool last_go_open_ended;  // the last "go" queued has no limit of its own
    bool ended;               // the end of input: "quit" once the lines are used up
};

static InputQueue input;

static std::string first_word(const std::string &line) {
    size_t start = line.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) return "";
    size_t end = line.find_first_of(" \t\r\n", start);
    return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

static bool stops_search(const std::string &word) { return word == "stop" || word == "quit"; }

// A "go" that only "stop" ends: "go infinite", or "go" without arguments.
static bool go_is_open_ended(const std::string &line) {
    size_t start = line.find("go") + 2;
    if (line.find_first_not_of(" \t\r\n", start) == std::string::npos) return true;
    std::string rest = " " + line.substr(start) + " ";
    for (char &c : rest)
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    return rest.find(" infinite ") != std::string::npos;
}

// Puts a line in the queue (under the lock).
static void queue_line(const std::string &line) {
    std::string word = first_word(line);
    if (word == "isready" && input.searches > 0) {
        printf("readyok\n");
        return;
    }
    input.lines.push_back(line);
    if (word == "go") {
        input.searches++;
        input.last_go_open_ended = go_is_open_ended(line);
    }
    if (stops_search(word)) search_request_stop(true);
    input.arrived.notify_one();
}

// The reader thread. A line longer than the buffer is dropped whole rather
// than read as several commands. The end of input is a "quit" after the
// lines before it; like the xboard engine, a search then keeps its own
// limits, and only a search without any is stopped.
static void read_input() {
    static char buffer[UCI_LINE_SIZE];
    bool dropping = false;
    while (read_input_line(buffer, UCI_LINE_SIZE)) {
        size_t length = strlen(buffer);
        bool whole = length > 0 && buffer[length - 1] == '\n';
        if (dropping) {
            dropping = !whole;
            continue;
        }
        if (!whole && int(length) == UCI_LINE_SIZE - 1) {
            uci_info_string("input line too long, ignored");
            dropping = true;
            continue;
        }
        std::lock_guard<std::mutex> hold(input.lock);
        queue_line(buffer);
    }
    std::lock_guard<std::mutex> hold(input.lock);
    input.ended = true;
    if (input.searches > 0 && input.last_go_open_ended) search_request_stop(true);
    input.arrived.notify_one();
}

static std::string next_line() {
    std::unique_lock<std::mutex> hold(input.lock);
    input.arrived.wait(hold, [] { return !input.lines.empty() || input.ended; });
    if (input.lines.empty()) return "quit";
    std::string line = input.lines.front();
    input.lines.pop_front();
    return line;
}

// A stop already queued behind the "go" ends its search at once, and so
// does the end of input for a search without limits; a stop that came before
// the "go" is spent.
static void clear_stop_request(const std::string &go) {
    std::lock_guard<std::mutex> hold(input.lock);
    int pending_stop = input.ended && go_is_open_ended(go);
    for (const std::string &line : input.lines)
        if (stops_search(first_word(line))) pending_stop = 1;
    search_request_stop(pending_stop);
}

static void search_done() {
    std::lock_guard<std::mutex> hold(input.lock);
    input.searches--;
}

int main(int argc, char **argv) {
    char prefix[PREFIX_SIZE];
    bool fits = engine_program_prefix(argc > 0 && argv[0] ? argv[0] : "", prefix);
    parent_watch_start();
    install_signal_handlers();
    setvbuf(stdout, nullptr, _IONBF, 0);
    setvbuf(stdin, nullptr, _IONBF, 0);
    EngineFiles files;
    engine_files_locate(fits ? prefix : nullptr, &files);
    // A learn file in the user's data directory needs that directory.
    if (!engine_files_prepare_save(&files)) files.learn[0] = 0;
    uci_start(files.book, files.learn);
    std::thread(read_input).detach();
    for (;;) {
        std::string text = next_line();
        std::vector<char> line(text.begin(), text.end());
        line.push_back(0);
        bool is_go = first_word(text) == "go";
        if (!uci_execute(line.data())) break;
        if (uci_go_pending()) {
            clear_stop_request(text);
            uci_run_go();
        }
        if (is_go) search_done();
        // Nobody is left to send "quit": end as at the end of input.
        if (parent_gone(clock_reading())) break;
    }
    uci_finish();
    return 0;
}

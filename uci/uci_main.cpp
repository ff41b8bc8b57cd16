// pelgrin-uci: the UCI front end as a console program. A second thread reads
// standard input, lines of any length, and only queues them; the search runs
// on the main thread. While a search runs and nothing is queued ahead, the
// reader answers "isready" itself, "stop", "quit" and a new "go" raise the
// search's stop request, and "ponderhit" (for a ponder search) its ponder
// hit request. The
// book and the learn file are found as the xboard engine finds them, so that
// both executables in one directory (or one installation) share what they
// learn.
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "book/book.h"
#include "platform/platform.h"
#include "search/search.h"
#include "uci/uci.h"

struct InputQueue {
    std::mutex lock;
    std::condition_variable arrived;
    std::deque<std::string> lines;
    int queued_searches;   // "go" lines among them
    // The search on the main thread, while there is one.
    bool searching;
    bool search_open_ended;   // only a stop ends it: infinite, ponder, or without a limit
    bool search_ponders;      // "go ponder" before its "ponderhit"
    bool search_open_after_hit;   // only a stop ends it once its ponder hit came
    bool ended;               // the end of input: "quit" once the lines are used up
    bool terminated;          // SIGTERM: "quit" now, the queued lines dropped
};

static InputQueue input;

static std::string first_word(const std::string &line) {
    size_t length;
    const char *word = uci_find_token(line.c_str(), &length);
    return word ? std::string(word, length) : std::string();
}

// Whether a line ends a search: "stop", "quit", and a "go", whose search
// replaces it (the best move of the one it ends comes first).
static bool ends_search(const std::string &word) { return word == "stop" || word == "quit" || word == "go"; }

// "ponderhit" for a ponder search: from now on it is the search of the clock;
// one without any limit of its own answers at once.
static void take_ponder_hit() {
    search_request_ponder_hit(engine_worker(), 1);
    input.search_ponders = false;
    input.search_open_ended = input.search_open_after_hit;
    if (input.search_open_after_hit) search_request_stop(engine_worker(), 1);
}

// Puts a line in the queue (under the lock). A line that comes while the
// search runs and nothing waits ahead of it is the search's own business.
static void queue_line(const std::string &line) {
    std::string word = first_word(line);
    bool for_running_search = input.searching && input.lines.empty();
    if (word == "isready" && for_running_search) {
        printf("readyok\n");
        return;
    }
    if (input.searching && input.queued_searches == 0 && ends_search(word))
        search_request_stop(engine_worker(), 1);
    else if (input.searching && input.queued_searches == 0 && input.search_ponders && word == "ponderhit")
        take_ponder_hit();
    else if (word == "quit")
        search_request_stop(engine_worker(), 1);
    input.lines.push_back(line);
    if (word == "go") input.queued_searches++;
    input.arrived.notify_one();
}

// Reads one line of any length, without its line ending; false at the end of
// input (or on a quit request). A line that does not fit in memory is
// dropped; in place of a "position" comes one that is refused, so that the
// position before it is not searched instead, and in place of a "go" one
// that is answered at once.
static bool read_line(std::string *line) {
    static char chunk[4096];
    line->clear();
    bool read_any = false, dropped = false, complete = false;
    while (!complete && read_input_line(chunk, sizeof chunk)) {
        read_any = true;
        size_t length = strlen(chunk);
        complete = length > 0 && chunk[length - 1] == '\n';
        if (complete) length--;
        if (dropped) continue;
        try {
            line->append(chunk, length);
        } catch (const std::bad_alloc &) {
            // No allocation here: the replacements fit in the string itself.
            size_t word_length;
            const char *word = uci_find_token(line->empty() ? chunk : line->c_str(), &word_length);
            bool position = word && word_length == 8 && strncmp(word, "position", 8) == 0;
            bool go = word && word_length == 2 && strncmp(word, "go", 2) == 0;
            std::string().swap(*line);
            if (position) *line = "position";
            else if (go) *line = "go depth 1";
            dropped = true;
        }
    }
    if (dropped) uci_info_string("input line too long for the memory there is, ignored");
    return read_any;
}

// The reader thread. The end of input is a "quit" after the lines before it:
// like the xboard engine, a search then keeps its own limits, and only a
// search without any is stopped. SIGTERM, also after the end of input, is a
// "quit" at once that stops any search.
static void read_input() {
    std::string line;
    while (read_line(&line)) {
        std::lock_guard<std::mutex> hold(input.lock);
        queue_line(line);
    }
    {
        std::lock_guard<std::mutex> hold(input.lock);
        input.ended = true;
        if (input.searching && input.search_open_ended) search_request_stop(engine_worker(), 1);
        input.arrived.notify_one();
    }
    if (!quit_requested() && !wait_for_quit_request()) return;
    std::lock_guard<std::mutex> hold(input.lock);
    input.terminated = true;
    search_request_stop(engine_worker(), 1);
    input.arrived.notify_one();
}

static std::string next_line() {
    std::unique_lock<std::mutex> hold(input.lock);
    input.arrived.wait(hold, [] { return !input.lines.empty() || input.ended || input.terminated; });
    if (input.terminated || input.lines.empty()) return "quit";
    std::string line = input.lines.front();
    input.lines.pop_front();
    if (first_word(line) == "go") input.queued_searches--;
    return line;
}

// Runs the pending search. Before it starts: the "isready" lines right
// behind its "go" are answered, since all before them is done; a stop or
// another "go" already queued behind the "go" ends the search at once, and
// so do the end of input for a search without limits and SIGTERM;
// a stop that came before the "go" is spent. A ponderhit queued behind a
// "go ponder" is its hit at once.
static void run_search() {
    {
        std::lock_guard<std::mutex> hold(input.lock);
        const UciGo *go = uci_pending_go();
        input.searching = true;
        input.search_open_ended = uci_go_open_ended(go, game.side);
        input.search_ponders = go->ponder != 0;
        UciGo played = *go;
        played.ponder = 0;
        input.search_open_after_hit = uci_go_open_ended(&played, game.side);
        search_request_ponder_hit(engine_worker(), 0);
        while (!input.lines.empty() && first_word(input.lines.front()) == "isready") {
            printf("readyok\n");
            input.lines.pop_front();
        }
        bool stop = input.terminated || (input.ended && input.search_open_ended);
        for (const std::string &line : input.lines) {
            std::string word = first_word(line);
            if (word == "go") {
                stop = true;
                break;
            }
            if (input.search_ponders && word == "ponderhit" && !stop) {
                take_ponder_hit();
                stop = input.search_open_after_hit;
            }
            stop = stop || ends_search(word);
        }
        for (const std::string &line : input.lines) stop = stop || first_word(line) == "quit";
        search_request_stop(engine_worker(), stop);
    }
    uci_run_go();
    std::lock_guard<std::mutex> hold(input.lock);
    input.searching = false;
}

static const char USAGE[] = "usage: pelgrin-uci [--help | --version]\n";

static void print_help(const char *files_prefix) {
    printf("%s"
           "A chess engine for the interfaces and tournament tools of the UCI protocol.\n"
           "Started without arguments it reads the protocol's commands on standard input\n"
           "and answers on standard output.\n"
           "\n"
           "  --help     print this help and exit\n"
           "  --version  print the engine's name and version and exit\n"
           "\n",
           USAGE);
    front_end_print_files(files_prefix);
}

int main(int argc, char **argv) {
    char prefix[PREFIX_SIZE];
    const char *files_prefix;
    switch (front_end_arguments(argc, argv, prefix, &files_prefix)) {
    case FRONT_END_HELP: print_help(files_prefix); return 0;
    case FRONT_END_VERSION: printf("%s\n", ENGINE_NAME); return 0;
    case FRONT_END_OTHER: fputs(USAGE, stderr); return 2;
    default: break;
    }
    front_end_start_process();
    EngineFiles files;
    engine_files_locate(files_prefix, &files);
    uci_start(&files);
    // The worker is made here, before the input thread that requests its
    // stops: made there first, a failed allocation would end the program
    // after it had answered.
    engine_worker();
    // Without its input thread the program cannot run: it ends before the
    // first command, and leaves the learn file as it was.
    try {
        std::thread(read_input).detach();
    } catch (const std::system_error &error) {
        fprintf(stderr, "pelgrin-uci: cannot start the input thread, memory or threads ran out: %s\n", error.what());
        return 1;
    } catch (const std::bad_alloc &) {
        fprintf(stderr, "pelgrin-uci: cannot start the input thread, memory ran out\n");
        return 1;
    }
    for (;;) {
        std::string text = next_line();
        std::vector<char> line(text.begin(), text.end());
        line.push_back(0);
        if (!uci_execute(line.data())) break;
        if (uci_go_pending()) run_search();
        // Nobody is left to send "quit": end as at the end of input.
        if (parent_gone(clock_reading())) break;
    }
    return uci_finish();
}

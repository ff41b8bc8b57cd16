// The engine module of the web page: the UCI front end driven one line at a
// time by the worker script, without threads. A "go" runs to its end inside
// web_execute_line; the page ends it early through its shared stop flag,
// which the search clock reads from the platform layer.
#include <cstring>

#include <emscripten.h>

#include "search/search.h"
#include "uci/uci.h"

static char line_buffer[UCI_LINE_SIZE];

extern "C" {

// The book embedded in the module and the learn file in the browser's
// storage; "ucinewgame" saves the learning (when it changed) to learn_path.
EMSCRIPTEN_KEEPALIVE void web_start(const char *book_path, const char *learn_path) {
    EngineFiles files;
    engine_files_given(book_path, learn_path, &files);
    uci_start(&files);
}

// Runs one UCI input line and the search it asks for; 0 after "quit".
EMSCRIPTEN_KEEPALIVE int web_execute_line(const char *line) {
    size_t length = strlen(line);
    if (length >= sizeof line_buffer) {
        uci_info_string("input line too long, ignored");
        return 1;
    }
    memcpy(line_buffer, line, length + 1);
    if (!uci_execute(line_buffer)) {
        uci_finish();
        return 0;
    }
    if (uci_go_pending()) {
        search_stop_request = 0;
        uci_run_go();
    }
    return 1;
}

}

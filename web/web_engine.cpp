// The engine module of the web page: the UCI front end driven one line at a
// time by the worker script, without threads. A "go" runs to its end inside
// web_execute_line; the page ends it early through its shared stop flag,
// which the search clock reads from the platform layer.
#include <cstdio>
#include <cstring>

#include <emscripten.h>

#include "book/book.h"
#include "driver/driver.h"
#include "search/search.h"
#include "uci/uci.h"

static char line_buffer[UCI_LINE_SIZE];
static char book_path[FILE_NAME_SIZE];
static char learn_path[FILE_NAME_SIZE];

extern "C" {

// prefix: the directory of the book and the learn file, ending in "/".
EMSCRIPTEN_KEEPALIVE void web_start(const char *prefix) {
    if (!driver_file_name(prefix, "Velkor.bk", book_path, FILE_NAME_SIZE)) book_path[0] = 0;
    if (!driver_file_name(prefix, "learnch12.dat", learn_path, FILE_NAME_SIZE)) learn_path[0] = 0;
    uci_start(book_path, learn_path);
}

// Runs one UCI input line and the search it asks for; 0 after "quit".
EMSCRIPTEN_KEEPALIVE int web_execute_line(const char *line) {
    size_t length = strlen(line);
    if (length >= sizeof line_buffer) {
        uci_info_string("line too long (%zu bytes), ignored", length);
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

// Writes the learning to the learn file when it changed since the last save;
// the worker then copies the file system into the browser's storage.
EMSCRIPTEN_KEEPALIVE void web_save_learning() {
    if (learn_path[0] && position_table_dirty) position_table_save(learn_path);
}

}

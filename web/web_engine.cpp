// The engine module of the web page: the UCI front end driven one line at a
// time by the worker script, without threads. A "go" runs to its end inside
// web_execute_line; the page ends it early through its shared stop flag,
// which the search clock reads from the platform layer.
//
// Beside UCI the module answers two lines of its own, for the page only:
//   learned      what the position table holds for the position last set up:
//                "learned position SCORE DEPTH WEIGHT BOOK" when it has a
//                record, "learned move MOVE WEIGHT BOOK SCORE DEPTH" for each
//                move that leads to a known position, then "learned end"
//   savelearning writes the learn file now when the table changed (a game
//                left unfinished keeps what it taught)
// and web_merge_learning, for a page that takes over the learn file from
// another page: the stored file is read and this page's own records join it.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <emscripten.h>

#include "book/book.h"
#include "engine/engine.h"
#include "uci/uci.h"

static char line_buffer[UCI_LINE_SIZE];
static char learn_file[1024];

static PositionRecord *current_record() {
    char fen[FEN_BUFFER_SIZE];
    write_fen(game, fen);
    return position_table_find(game.hash, game.side, fen);
}

static void print_learned() {
    PositionRecord *here = current_record();
    if (here) printf("learned position %d %d %d %d\n", here->score, here->depth, here->weight, here->book);
    static PositionRecord *records[MAX_BOOK_CANDIDATES];
    static Move moves[MAX_BOOK_CANDIDATES];
    int count = 0;
    game.ply = 0;
    generate_moves(game, game_lists);
    int n = game_lists.list_start[1] - game_lists.list_start[0];
    book_collect_candidates(game, game_lists, 0, n - 1, records, moves, &count);
    for (int i = 0; i < count; i++) {
        char text[8];
        move_text(moves[i], text);
        printf("learned move %s %d %d %d %d\n", text, records[i]->weight, records[i]->book, records[i]->score,
               records[i]->depth);
    }
    printf("learned end\n");
}

extern "C" {

// The book embedded in the module and the learn file in the browser's
// storage; "ucinewgame" saves the learning (when it changed) to learn_path.
EMSCRIPTEN_KEEPALIVE void web_start(const char *book_path, const char *learn_path) {
    snprintf(learn_file, sizeof learn_file, "%s", learn_path ? learn_path : "");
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
    if (strcmp(line, "learned") == 0) {
        print_learned();
        return 1;
    }
    if (strcmp(line, "savelearning") == 0) {
        if (position_table_dirty && learn_file[0]) position_table_save(learn_file);
        return 1;
    }
    memcpy(line_buffer, line, length + 1);
    if (!uci_execute(line_buffer)) {
        uci_finish();
        return 0;
    }
    if (uci_go_pending()) {
        search_request_stop(engine_worker(), false);
        uci_run_go();
    }
    return 1;
}

// The learn file at path as another page left it, joined by the records that
// only this page's table has; a record both have keeps the deeper score. The
// table is then marked changed, so that the next save writes both pages'
// learning. 0 (and the table as it was) when the file cannot be read.
static PositionRecord *own_heads[POSITION_TABLE_BUCKETS];
EMSCRIPTEN_KEEPALIVE int web_merge_learning(const char *path) {
    memcpy(own_heads, position_table, sizeof own_heads);
    memset(position_table, 0, sizeof position_table);
    LearnFileRead read = learn_file_read(path);
    if (!read.whole || !read.existed) {
        memcpy(position_table, own_heads, sizeof own_heads);
        free(read.block);
        return 0;
    }
    for (int bucket = 0; bucket < POSITION_TABLE_BUCKETS; bucket++) {
        PositionRecord *next = nullptr;
        for (PositionRecord *record = own_heads[bucket]; record; record = next) {
            next = record->next;
            PositionRecord *stored = position_table_find(record->key, record->side, record_fen(record));
            if (!stored) {
                position_table_link(record);
            } else if (record->depth > stored->depth) {
                stored->depth = record->depth;
                stored->score = record->score;
            }
        }
    }
    position_table_dirty = 1;
    return 1;
}

}

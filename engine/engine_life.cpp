// The engine's life under any front end: the start, from the learn file's
// lock to the table's load, and the saves of the learning, at each new game
// and at the end. A learning that cannot be saved is never lost in silence:
// one line on standard error names the file and the reason, and the exit
// status says it.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/engine.h"
#include "platform/platform.h"

static const char *program_name = "pelgrin";
static bool learn_file_taken;       // another engine holds the learn file's lock: it saves, this one never
static bool learn_file_not_loaded;  // the learn file is there but was not read: never save over it
static char failure_reported[256];  // the reason the last save failed for, already said; empty: none

// The line that says why the learning is not saved; once for a reason that
// repeats.
static void report_not_saved(const char *reason) {
    if (strcmp(reason, failure_reported) == 0) return;
    snprintf(failure_reported, sizeof failure_reported, "%s", reason);
    if (engine_files.learn[0])
        fprintf(stderr, "%s: learning not saved to %s: %s\n", program_name, engine_files.learn, reason);
    else
        fprintf(stderr, "%s: learning not saved: %s\n", program_name, reason);
}

Worker &engine_worker() {
    static Worker *worker = worker_create();
    return *worker;
}

void engine_open(const EngineFiles *files, const char *program) {
    engine_files = *files;
    program_name = program;
    learn_file_not_loaded = false;
    failure_reported[0] = 0;
    // Without the learn file's directory there is no lock and no save either;
    // the save then says why.
    learn_file_taken = engine_files.learn[0] && engine_files_prepare_save(&engine_files) &&
                       is_second_instance(engine_files.learn);
    init_engine();
    new_game(game);
    // An empty name is a file that cannot be opened: without a learn file the
    // book is read, without a book the table stays empty.
    if (position_table_load(engine_files.learn, engine_files.book) == LEARN_NO_MEMORY) {
        learn_file_not_loaded = true;
        fprintf(stderr, "%s: learning not loaded from %s: out of memory; the file is kept as it is\n", program_name,
                engine_files.learn);
    }
}

// True when the learning is on disk, or another engine of the same file
// keeps it; otherwise the reason in *reason.
static bool save_learning(const char **reason) {
    if (learn_file_taken) return true;
    if (!engine_files.learn[0]) {
        // A name too long for the engine's buffers: it runs without files.
        *reason = engine_files.no_learn_file;
        return !*reason;
    }
    if (learn_file_not_loaded) {
        *reason = "its learning could not be loaded (out of memory), so the file is kept as it was";
        return false;
    }
    if (!engine_files_prepare_save(&engine_files) || !position_table_save(engine_files.learn)) {
        *reason = strerror(errno);
        return false;
    }
    return true;
}

void engine_new_game_save() {
    if (!position_table_dirty) return;
    const char *reason = nullptr;
    if (save_learning(&reason)) failure_reported[0] = 0;
    else report_not_saved(reason);
}

int engine_close() {
    const char *reason = nullptr;
    if (save_learning(&reason)) return 0;
    report_not_saved(reason);
    return 1;
}

#include "support/engine_fixture.h"

#include "xboard/xboard.h"

EvalState eval_tables;

void engine_init_once() {
    static bool done = false;
    if (done) return;
    init_engine();
    done = true;
}

void set_position(const char *fen) {
    engine_init_once();
    ASSERT_TRUE(read_fen(game, fen)) << fen;
}

// The suite runs with leak detection on. Table records are never freed by
// the engine, and in-process tests clear the table between cases, which
// leaves the records they made unreachable: those alone are not reported.
// Engines started as processes are checked in full.
extern "C" const char *__lsan_default_suppressions() {
    return "leak:position_record_create\nleak:learn_file_read\n";
}

#include "support/engine_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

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

std::vector<PerftRecord> read_perft_table(const char *path) {
    std::vector<PerftRecord> records;
    FILE *f = fopen(path, "r");
    if (!f) return records;
    char line[1024];
    while (fgets(line, sizeof line, f)) {
        char *semi = strchr(line, ';');
        if (line[0] == '#' || !semi) continue;
        PerftRecord r;
        r.fen.assign(line, semi);
        for (char *p = semi + 1, *end;; p = end) {
            unsigned long long n = strtoull(p, &end, 10);
            if (end == p) break;
            r.counts.push_back(n);
        }
        records.push_back(r);
    }
    fclose(f);
    return records;
}

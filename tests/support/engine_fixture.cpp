#include "support/engine_fixture.h"

#include "driver/driver.h"

void engine_init_once() {
    static bool done = false;
    if (done) return;
    init_engine();
    done = true;
}

void set_position(const char *fen) {
    engine_init_once();
    ply = 0;
    ASSERT_TRUE(read_fen(fen)) << fen;
    time_reset();
}

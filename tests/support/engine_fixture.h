// In-process tests share the engine's global state; this sets it up once.
#pragma once

#include <gtest/gtest.h>

#include "board/board.h"
#include "search/search.h"

// Builds the attack tables, keys and evaluation tables on first use.
void engine_init_once();

// Sets up the position of fen (asserting that it is accepted) with ply 0 and,
// as the xboard front end does after a set-up, the default time control.
void set_position(const char *fen);

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine_init_once();
        ply = 0;
        new_game();
        time_reset();
    }
};

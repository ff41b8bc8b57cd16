/*
 * Passes when the engine fixture sets itself up without failing.
 */
#include "support/engine_fixture.h"

TEST_F(EngineTest, StartsUp) { SUCCEED(); }

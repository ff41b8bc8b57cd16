// The game the front ends play and its move lists (engine.h).
#include "engine/engine.h"

Position game;
MoveStack game_lists;

// The game clock: the budget that the stop rules aim at and the hard limit
// that no search passes, from the record a front end filled and the position
// searched. The xboard engine's rules are the budget it always had; the UCI
// engine's spend a clock it is told whole.
#include <cmath>

#include "search/search_internal.h"

constexpr int64_t PER_MOVE_DEFAULT = 500;   // a time per move that is not positive
constexpr int32_t TIME_BUDGET_MIN = 250;
constexpr int32_t TIME_BUDGET_MAX = 4000;
constexpr int32_t TIME_BUDGET_LAST_BLACK_MOVE = 300;
constexpr int MOVES_PER_PERIOD = 40;
constexpr int DOUBLE_BUDGET_PLIES = 60;     // the budget is doubled before this game ply

int moves_to_go(int game_ply) { return MOVES_PER_PERIOD - (game_ply / 2) % MOVES_PER_PERIOD; }

// A reading that rose by more than this share of the largest one is a refill:
// an increment is a small part of the clock, a new period nearly all of it.
constexpr int REFILL_SHARE_DIVISOR = 4;

// Only an unknown control has its refills found from the readings; a refill
// also measures the period in own moves since the last one (or the start).
static void clock_watch_refill(GameClock &c, int64_t reading, int game_ply) {
    if (c.moves_to_go == MOVES_TO_GO_UNKNOWN && c.previous >= 0 && reading - c.previous > c.largest / REFILL_SHARE_DIVISOR) {
        int moves = (game_ply - c.period_start_ply) / 2;
        if (moves > 0) {
            c.period_moves = moves;
            c.period_start_ply = game_ply;
            c.refill_seen = true;
        }
    }
    c.previous = reading;
    if (reading > c.largest) c.largest = reading;
}

void clock_read(GameClock &c, int64_t remaining, int64_t increment, int to_go, const Position &game) {
    c.time_left = remaining < 0 ? 0 : remaining > INT32_MAX ? INT32_MAX : remaining;
    c.increment = increment < 0 ? 0 : increment > INT32_MAX ? INT32_MAX : increment;
    c.moves_to_go = to_go < MOVES_TO_GO_UNKNOWN ? MOVES_TO_GO_UNKNOWN : to_go;
    c.read_ply = game.game_ply;
    c.read_side = game.side;
    c.basis = CLOCK_BASIS_READING;
    clock_watch_refill(c, c.time_left, game.game_ply);
}

void clock_set_per_move(GameClock &c, int64_t centiseconds) {
    c.per_move = centiseconds > 0 ? centiseconds : PER_MOVE_DEFAULT;
    c.basis = CLOCK_BASIS_PER_MOVE;
}

void clock_set_unlimited(GameClock &c) {
    c.time_left = -1;
    c.increment = 0;
    c.moves_to_go = MOVES_TO_GO_UNKNOWN;
    c.per_move = -1;
    c.basis = CLOCK_BASIS_UNLIMITED;
}

void clock_reset(GameClock &c) {
    GameClock fresh;
    fresh.rules = c.rules;
    fresh.per_move = c.per_move;
    c = fresh;
}

// The reserve policy, in one place. What is never spent of the clock:
// - the interface's overhead for each move until the clock is refilled (the
//   UCI Move Overhead), which it takes off the clock outside the search;
// - a share of the largest reading of the game, at least CLOCK_RESERVE_MIN:
//   between two tick readings (4096 nodes) and after the stop the search
//   still unwinds, prints its move and waits for the interface, and on a
//   loaded machine each of those takes longer;
// - under the UCI rules no search spends more than MAX_SHARE_OF_CLOCK of the
//   clock left above the overhead, so that a machine slowed down in the
//   middle of a move still answers in time.
constexpr int OVERHEAD_RESERVE_MOVES = 40;
int64_t clock_reserve_for(const GameClock &c) {
    if (c.rules == CLOCK_RULES_UCI) {
        // Told the clock whole at each move, the UCI engine keeps a fixed
        // reserve (two thirds of a short clock) and the overhead of the
        // moves until the refill (of OVERHEAD_RESERVE_MOVES at most, also at
        // sudden death), which the interface takes even from moves played
        // at once.
        int64_t reserve = c.time_left * 2 / 3 < CLOCK_RESERVE_MIN ? c.time_left * 2 / 3 : CLOCK_RESERVE_MIN;
        int moves = c.moves_to_go > 0 && c.moves_to_go < OVERHEAD_RESERVE_MOVES ? c.moves_to_go : OVERHEAD_RESERVE_MOVES;
        return reserve + c.overhead * moves;
    }
    int64_t share = c.largest * CLOCK_RESERVE_PERCENT / 100;
    return share > CLOCK_RESERVE_MIN ? share : CLOCK_RESERVE_MIN;
}
constexpr double MAX_SHARE_OF_CLOCK = 0.8;
constexpr int64_t MOVE_TIME_RESERVE = 2;    // a UCI time per move: the interface's reading of the reply

// The xboard rules' budget from a reading: with an unknown control the clock
// over the moves to go of periods of 40 moves (at the game ply of the
// reading); with moves to go known, over those; at sudden death over
// SUDDEN_DEATH_SHARE moves, plus the increment; between 2.5 and 40 seconds in
// every case (and, with an unknown control, at most 3 seconds on black's last
// move of a period).
static int64_t budget_from_reading(const GameClock &c) {
    int to_go = c.moves_to_go > 0 ? c.moves_to_go
                : c.moves_to_go == MOVES_TO_GO_SUDDEN_DEATH ? SUDDEN_DEATH_SHARE
                                                            : moves_to_go(c.read_ply);
    int32_t budget = int32_t(c.time_left) / to_go;
    if (c.moves_to_go != MOVES_TO_GO_UNKNOWN) budget += int32_t(c.increment);
    if (budget < TIME_BUDGET_MIN) budget = TIME_BUDGET_MIN;
    else if (budget > TIME_BUDGET_MAX) budget = TIME_BUDGET_MAX;
    // The last move of a period for black: keep a reserve for the time control.
    if (c.moves_to_go == MOVES_TO_GO_UNKNOWN && c.read_side == BLACK && to_go == 1 &&
        budget > TIME_BUDGET_LAST_BLACK_MOVE)
        budget = TIME_BUDGET_LAST_BLACK_MOVE;
    return budget;
}

static int64_t xboard_budget(const GameClock &c) {
    switch (c.basis) {
    case CLOCK_BASIS_READING: return budget_from_reading(c);
    case CLOCK_BASIS_PER_MOVE: return c.per_move;
    case CLOCK_BASIS_UNLIMITED: return UNLIMITED_TIME;
    default: return DEFAULT_TIME_BUDGET;
    }
}

// Moves until the next refill at game_ply, 0 when none is expected.
static int clock_refill_moves(const GameClock &c, int game_ply) {
    if (c.moves_to_go > 0) return c.moves_to_go;
    if (c.moves_to_go == MOVES_TO_GO_SUDDEN_DEATH || !c.refill_seen) return 0;
    int played = game_ply - c.period_start_ply;
    if (played < 0) played = 0;
    return c.period_moves - (played / 2) % c.period_moves;
}

// The hard limit of the xboard rules: the clock above the reserve is spent
// either over the moves until the next refill (doubled in the first plies, as
// the budget is) or, when none is expected, a fixed share of it at a time
// plus the increment, which comes back after the move. The time per move
// bounds every search on its own.
static int64_t xboard_hard_limit(const GameClock &c, int game_ply) {
    int64_t limit = -1;
    if (c.time_left >= 0) {
        int64_t spare = c.time_left - clock_reserve_for(c);
        if (spare < 0) spare = 0;
        int to_go = clock_refill_moves(c, game_ply);
        if (to_go > 0) {
            limit = spare / (to_go + 1);
            if (game_ply < DOUBLE_BUDGET_PLIES) limit *= 2;
        } else {
            limit = spare / SUDDEN_DEATH_SHARE + c.increment;
            if (limit > spare) limit = spare;
        }
    }
    if (c.per_move >= 0 && (limit < 0 || c.per_move < limit)) limit = c.per_move;
    return limit;
}

// The UCI rules: a planned time from the clock above the reserve with the
// increments of the moves still to play, less the overhead of each (at most
// PLANNED_MOVES_MAX moves, also at sudden death). With moves to go the plan
// shares that over them; at sudden death it is a share that grows with the
// game ply (more with a large increment), so that the opening is played
// quickly and the middle game and the ending, where the game is decided,
// get more. The share grows from PHASE_OPENING of the full one to all of it
// at PHASE_FULL_PLY with moves to go. Slow Mover scales the plan. The search
// then spends from a third to twice the plan as its course says (think.cpp):
// more when the best move changes or the score drops. The hard limit is
// HARD_LIMIT_PLANS plans, never more than MAX_SHARE_OF_CLOCK of the clock,
// and never the reserve: at most half the clock above it (and half the
// increment), so that below it only half the increment is spent.
constexpr int PLANNED_MOVES_MAX = 50;
constexpr double PHASE_OPENING = 0.5;
constexpr int PHASE_FULL_PLY = 40;
constexpr double SUDDEN_DEATH_SHARE_BASE = 0.012, SUDDEN_DEATH_SHARE_GROWTH = 0.0039, SUDDEN_DEATH_SHARE_POWER = 0.45;
constexpr double SUDDEN_DEATH_PLAN_MAX = 0.1;   // of the clock, in one move
constexpr double INCREMENT_EXTRA_MAX = 1.12;
constexpr double HARD_LIMIT_PLANS = 4.0;
static ClockBounds uci_clock_bounds(const GameClock &c, int game_ply) {
    double time = double(c.time_left), increment = double(c.increment), overhead = double(c.overhead);
    int mtg = c.moves_to_go > 0 ? (c.moves_to_go < PLANNED_MOVES_MAX ? c.moves_to_go : PLANNED_MOVES_MAX)
                                : PLANNED_MOVES_MAX;
    double above_reserve = time - double(clock_reserve_for(c));
    if (above_reserve < 0) above_reserve = 0;
    double available = above_reserve + (increment - overhead) * (mtg - 1);
    if (available < 0) available = 0;
    available = available * c.slow_mover / 100;
    double optimum;
    if (c.moves_to_go > 0) {
        double phase = game_ply >= PHASE_FULL_PLY ? 1.0 : PHASE_OPENING + (1.0 - PHASE_OPENING) * game_ply / PHASE_FULL_PLY;
        optimum = available / mtg * phase;
    } else {
        double extra = time > 0 ? 1.0 + 12.0 * increment / time : 1.0;
        if (extra > INCREMENT_EXTRA_MAX) extra = INCREMENT_EXTRA_MAX;
        double share = SUDDEN_DEATH_SHARE_BASE + std::pow(game_ply + 3.0, SUDDEN_DEATH_SHARE_POWER) * SUDDEN_DEATH_SHARE_GROWTH;
        optimum = std::fmin(share * extra * available, SUDDEN_DEATH_PLAN_MAX * time);
    }
    double hard = std::fmin(HARD_LIMIT_PLANS * optimum, MAX_SHARE_OF_CLOCK * time - overhead);
    // At most half the clock above the reserve in one move: a run of long
    // searches leaves the reserve whole for the period's end.
    hard = std::fmin(hard, (above_reserve + increment) / 2);
    if (optimum > hard) optimum = hard;
    ClockBounds b;
    b.optimum = optimum < 0 ? 0 : int64_t(optimum);
    b.hard_limit = hard < 0 ? 0 : int64_t(hard);
    b.budget = b.hard_limit;
    b.stable_budget = UNLIMITED_TIME;   // the course of the search decides instead
    return b;
}

ClockBounds clock_bounds(const GameClock &c, const Position &pos) {
    if (c.rules == CLOCK_RULES_UCI) {
        ClockBounds b = {UNLIMITED_TIME, -1, UNLIMITED_TIME, -1};
        if (c.basis == CLOCK_BASIS_READING && c.time_left >= 0) b = uci_clock_bounds(c, pos.game_ply);
        // A time per move is spent to its end, less what the interface takes;
        // with a clock the smaller bound holds.
        if (c.per_move >= 0) {
            int64_t limit = c.per_move - c.overhead - MOVE_TIME_RESERVE;
            if (limit < 1) limit = 1;
            if (b.hard_limit < 0 || limit < b.hard_limit) b.hard_limit = limit;
            b.budget = b.hard_limit;
        }
        return b;
    }
    int64_t budget = xboard_budget(c);
    ClockBounds b;
    b.budget = pos.game_ply < DOUBLE_BUDGET_PLIES ? 2 * budget : budget;
    b.hard_limit = xboard_hard_limit(c, pos.game_ply);
    b.stable_budget = budget;
    b.optimum = -1;
    return b;
}

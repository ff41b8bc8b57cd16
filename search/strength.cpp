// Strength levels: what a level in Elo allows the search (nodes, depth, the
// root moves it scores exactly) and how the move played is chosen among them.
#include <cmath>

#include "search/search_internal.h"

// The calibrated steps, weakest first; every level between two steps is
// interpolated (strength_level). Scores are thousandths of a pawn.
// - nodes: the node budget of one search;
// - depth: the deepest iteration (the first is of depth 2 whatever);
// - width: the root moves scored exactly (the MultiPV lines);
// - noise: the most a move's score is raised at random before the choice;
// - max_loss: no move scored more than this below the best is chosen (below
//   the noise: a move that far below is chosen only now and then).
// The top step is full strength: no node budget, no depth cap, one line.
// Each step is 200 Elo apart except the top, which sits at the measured full
// strength. From 1400 up the figures hold against the yardstick; the steps
// below were set by games between neighbouring levels (the README's table
// of measured levels).
constexpr StrengthLevel strength_steps[] = {
    // elo  nodes  depth width noise max_loss
    {800, 8300, 3, 6, 1590, 1270},
    {1000, 13000, 4, 5, 1085, 867},
    {1200, 19000, 5, 4, 777, 621},
    {1400, 30000, 6, 4, 500, 400},
    {1600, 120000, 9, 3, 250, 200},
    {1800, 800000, 14, 2, 100, 80},
    {STRENGTH_ELO_MAX, NODE_LIMIT_NONE, MAX_ITERATION_DEPTH, 1, 0, 0},
};
constexpr int STRENGTH_STEP_COUNT = int(sizeof strength_steps / sizeof strength_steps[0]);
static_assert(strength_steps[0].elo == STRENGTH_ELO_MIN, "the weakest step is the lowest level");
static_assert(strength_steps[STRENGTH_STEP_COUNT - 1].elo == STRENGTH_ELO_MAX, "the top step is full strength");

// The node budget that the full-strength step stands for when a level below
// it is interpolated: about what full strength searches a move at 60 s + 0.6 s.
constexpr uint64_t FULL_STRENGTH_NODES = 10000000;

// a + (b - a) * num / den, rounded to the nearest (halves away from a).
static int interpolate(int a, int b, int num, int den) {
    int delta = (b - a) * num;
    return a + (delta >= 0 ? (delta + den / 2) / den : -((den / 2 - delta) / den));
}

// Geometric between a and b: the strength follows the logarithm of the nodes.
static uint64_t interpolate_nodes(uint64_t a, uint64_t b, int num, int den) {
    double value = double(a) * std::pow(double(b) / double(a), double(num) / double(den));
    return uint64_t(value + 0.5);
}

StrengthLevel strength_level(int elo) {
    if (elo <= STRENGTH_ELO_MIN) return strength_steps[0];
    if (elo >= STRENGTH_ELO_MAX) return strength_steps[STRENGTH_STEP_COUNT - 1];
    int i = 0;
    while (strength_steps[i + 1].elo <= elo) i++;
    const StrengthLevel &lo = strength_steps[i], &hi = strength_steps[i + 1];
    if (lo.elo == elo) return lo;
    int num = elo - lo.elo, den = hi.elo - lo.elo;
    bool top = i + 1 == STRENGTH_STEP_COUNT - 1;
    StrengthLevel level;
    level.elo = elo;
    level.nodes = interpolate_nodes(lo.nodes, top ? FULL_STRENGTH_NODES : hi.nodes, num, den);
    level.depth = interpolate(lo.depth, top ? MAX_ITERATION_DEPTH : hi.depth, num, den);
    level.width = interpolate(lo.width, hi.width, num, den);
    level.noise = interpolate(lo.noise, hi.noise, num, den);
    level.max_loss = interpolate(lo.max_loss, hi.max_loss, num, den);
    return level;
}

SearchLimits strength_limits(const SearchLimits &limits, const StrengthLevel &level) {
    SearchLimits limited = limits;
    if (level.nodes < limited.nodes) limited.nodes = level.nodes;
    if (level.depth < limited.depth) limited.depth = level.depth;
    // The lines are the level's: more would spend its nodes on other moves.
    limited.multi_pv = level.width;
    limited.show_best_line_only = true;
    limited.learning = false;
    return limited;
}

int strength_choose(const RootMoveRecord *lines, int count, const StrengthLevel &level, uint64_t seed) {
    if (count <= 1 || level.noise <= 0) return 0;
    // A mate found is always played.
    const RootMoveRecord &best = lines[0];
    if (best.score > SCORE_MATE_BOUND) return 0;
    uint64_t state = seed ^ (uint64_t(uint32_t(level.elo)) << 32);
    int chosen = 0;
    int64_t chosen_value = int64_t(best.score) + int64_t(splitmix_next(&state) % uint64_t(level.noise + 1));
    for (int k = 1; k < count && k < level.width; k++) {
        const RootMoveRecord &line = lines[k];
        // Never a line that loses more than the level allows, nor one that is mated.
        if (line.score < best.score - level.max_loss || line.score < -SCORE_MATE_BOUND) continue;
        int64_t value = int64_t(line.score) + int64_t(splitmix_next(&state) % uint64_t(level.noise + 1));
        if (value > chosen_value) {
            chosen = k;
            chosen_value = value;
        }
    }
    return chosen;
}

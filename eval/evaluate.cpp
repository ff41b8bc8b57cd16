// The evaluation driver: the static score of the position for the side to
// move, as the difference of two per-colour totals of material plus a
// positional sum built piece by piece.
#include "board/board.h"
#include "eval/eval.h"

// The squares attacked by pieces at most as valuable as a piece of each
// type, the bishop counting as a knight: its cheap defenders, and for the
// type next above it in value its cheaper attackers.
static inline void attacks_by_value(const AttackSets &sets, uint64_t up_to[8]) {
    up_to[NO_PIECE] = 0;
    up_to[PAWN] = sets.by_type[PAWN];
    up_to[KNIGHT] = up_to[BISHOP] = up_to[PAWN] | sets.by_type[KNIGHT] | sets.by_type[BISHOP];
    up_to[ROOK] = up_to[KNIGHT] | sets.by_type[ROOK];
    up_to[QUEEN] = up_to[ROOK] | sets.by_type[QUEEN];
    up_to[KING] = up_to[QUEEN] | sets.by_type[KING];
    up_to[7] = 0;
}

// The type whose defenders are the cheaper attackers of each type.
constexpr int next_cheaper[8] = {NO_PIECE, NO_PIECE, PAWN, PAWN, KNIGHT, ROOK, QUEEN, NO_PIECE};

constexpr int hanging_penalty[8] = {0, 10, 3, 3, 5, 10, 20, 0};

constexpr int LAZY_MARGIN = 500;   // how far outside the window material alone decides

double opponent_phase(const Position &pos, int colour) {
    const int32_t *count = pos.piece_count[colour ^ 1];
    int units = 14 * count[QUEEN] + 6 * count[ROOK] + 4 * count[BISHOP] + 3 * count[KNIGHT];
    if (units <= 4) units = 0;
    if (units > 40) units = 40;
    return units / 40.0;
}

// Neither side has a pawn, rook or queen, and each has at most two knights or
// one minor piece.
static bool insufficient_material(const Position &pos) {
    for (int colour = WHITE; colour <= BLACK; colour++) {
        const int32_t *count = pos.piece_count[colour];
        if (count[PAWN] || count[ROOK] || count[QUEEN]) return false;
        if (4 * count[BISHOP] + 3 * count[KNIGHT] > 6) return false;
    }
    return true;
}

// Positional sum of one colour, before its per-colour finish.
static int evaluate_colour(const Position &pos, const EvalState &ev, const PawnEntry &pawns, int us,
                           double phase) {
    const AttackSets &own = ev.attacks[us], &enemy = ev.attacks[us ^ 1];
    uint64_t cheaply_defended[8], cheaply_attacked[8];
    attacks_by_value(own, cheaply_defended);
    attacks_by_value(enemy, cheaply_attacked);
    int score = 0;
    int hanging = 0;
    for (int slot = pos.first_slot[us]; slot <= pos.last_slot[us]; slot++) {
        int square = pos.square_of[slot];
        if (square < 0) continue;
        int type = pos.piece[square];
        const uint64_t bit = square_bit(square);
        const bool defended = (own.any & bit) != 0;
        score += ev.piece_square[us][type][square];
        // Defence
        if (!defended)
            score -= 1;
        else if (cheaply_defended[type] & bit)
            score += 1;
        // Attack and hanging pieces
        int enemy_count = 0;
        if (enemy.any & bit) {
            enemy_count = attack_count(enemy, square);
            score -= enemy_count;
            if (!defended || (cheaply_attacked[next_cheaper[type]] & bit)) {
                score -= hanging_penalty[type];
                hanging++;
                if (hanging == 2) score -= 10;
                else if (hanging >= 3) score -= 2;
            }
        }
        // Terms of the piece's type
        if (type == PAWN)
            score = pawn_terms_from_entry(pos, ev, pawns, us, square, score, phase, enemy_count);
        else if (type == KING)
            score += king_safety(pos, ev, us, phase);
        else
            score = piece_terms(pos, ev, us, square, type, score, phase);
    }
    return score;
}

// The full evaluation from white's side: the attack map, then both colours,
// with the pawn terms of the pawns alone from pawns. Kept out of line, so
// that the lazy cut-offs and the cache's answers, most of the calls, do not
// pay for its registers and frame.
__attribute__((noinline)) static int evaluate_for_white(const Position &pos, EvalState &ev, const PawnEntry &pawns) {
    build_attack_map(pos, ev);
    int total[2];
    for (int colour = WHITE; colour <= BLACK; colour++) {
        double phase = opponent_phase(pos, colour);
        int score = evaluate_colour(pos, ev, pawns, colour, phase);
        // Per-colour finish: the pawn endgame term and the pawnless penalty
        int pawns = pos.piece_count[colour][PAWN];
        int positional = int(pawns * (1 - phase) + score);
        if (pawns == 0) positional -= 16;
        total[colour] = pos.material[colour] + positional;
    }
    return total[WHITE] - total[BLACK];
}

// The draw test and the lazy cut-off, which need no attack map: true with the
// score in *score when one of them settles the position.
static bool evaluate_early_exit(const Position &pos, int alpha, int beta, int *score) {
    // Insufficient material
    if (insufficient_material(pos)) {
        *score = 0;
        return true;
    }
    // Lazy cut-off on material alone
    int balance = pos.material[pos.side] - pos.material[pos.opponent];
    if (alpha >= balance + LAZY_MARGIN || beta <= balance - LAZY_MARGIN) {
        *score = balance;
        return true;
    }
    return false;
}

// The checking build computes every score that the cache answers and stops
// at the first that differs.
#ifdef PELGRIN_CHECKS
constexpr bool CHECK_CACHED_SCORES = true;
#else
constexpr bool CHECK_CACHED_SCORES = false;
#endif

// The full evaluation with the pawns' entry from the table, out of line like
// evaluate_for_white: the probe's registers stay off evaluate's fast paths.
__attribute__((noinline)) static int evaluate_probed(const Position &pos, EvalState &ev) {
    return evaluate_for_white(pos, ev, pawn_entry_probe(pos, ev));
}

int evaluate(const Position &pos, EvalState &ev, int alpha, int beta) {
    int score;
    if (evaluate_early_exit(pos, alpha, beta, &score)) return score;
    uint64_t key = eval_cache_key(pos);
    int white;
    if (eval_cache_probe(ev, key, &white)) {
        if (CHECK_CACHED_SCORES) ensure(white == evaluate_probed(pos, ev));
    } else {
        white = evaluate_probed(pos, ev);
        eval_cache_store(ev, key, white);
    }
    return pos.side == WHITE ? white : -white;
}

int evaluate_without_cache(const Position &pos, EvalState &ev, int alpha, int beta) {
    int score;
    if (evaluate_early_exit(pos, alpha, beta, &score)) return score;
    PawnEntry pawns;
    pawn_entry_fill(pos.piece_bits[WHITE][PAWN], pos.piece_bits[BLACK][PAWN], pawns);
    int white = evaluate_for_white(pos, ev, pawns);
    return pos.side == WHITE ? white : -white;
}

// The evaluation driver: the static score of the position for the side to
// move, as the difference of two per-colour totals of material plus a
// positional sum built piece by piece.
#include "board/board.h"
#include "eval/eval.h"

// Defenders at most as valuable as the piece: the attacker bits at and above its defence bit.
constexpr uint32_t cheap_defender_mask[8] = {
    0, 0x8000, 0xC000, 0xC000, 0xF000, 0xF800, 0xFC00, 0};
// Attackers cheaper than the piece: the bits strictly above its defence bit.
constexpr uint32_t cheaper_attacker_mask[8] = {
    0, 0, 0x8000, 0x8000, 0xE000, 0xF000, 0xF800, 0};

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
    int score = 0;
    int hanging = 0;
    for (int slot = pos.first_slot[us]; slot <= pos.last_slot[us]; slot++) {
        int square = pos.square_of[slot];
        if (square < 0) continue;
        int type = pos.piece[square];
        score += ev.piece_square[us][type][square];
        uint32_t own = attack_fold(ev.attack_map[us][square]);
        uint32_t enemy = attack_fold(ev.attack_map[us ^ 1][square]);
        // Defence
        if (own == 0)
            score -= 1;
        else if (own & cheap_defender_mask[type])
            score += 1;
        // Attack and hanging pieces
        if (enemy != 0) {
            score -= int(enemy & ATTACK_COUNT_MASK);
            if (own == 0 || (enemy & cheaper_attacker_mask[type])) {
                score -= hanging_penalty[type];
                hanging++;
                if (hanging == 2) score -= 10;
                else if (hanging >= 3) score -= 2;
            }
        }
        // Terms of the piece's type
        if (type == PAWN)
            score = pawn_terms_from_entry(pos, ev, pawns, us, square, score, phase, int(enemy & ATTACK_COUNT_MASK));
        else if (type == KING)
            score += king_safety(pos, ev, us, phase);
        else
            score = piece_terms(pos, ev, us, square, type, score, phase, own);
    }
    return score;
}

// The full evaluation from white's side: the attack map, then both colours,
// with the pawn terms of the pawns alone from pawns.
static int evaluate_for_white(const Position &pos, EvalState &ev, const PawnEntry &pawns) {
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

int evaluate(const Position &pos, EvalState &ev, int alpha, int beta) {
    int score;
    if (evaluate_early_exit(pos, alpha, beta, &score)) return score;
    uint64_t key = eval_cache_key(pos);
    int white;
    if (eval_cache_probe(ev, key, &white)) {
        if (CHECK_CACHED_SCORES) ensure(white == evaluate_for_white(pos, ev, pawn_entry_probe(pos, ev)));
    } else {
        white = evaluate_for_white(pos, ev, pawn_entry_probe(pos, ev));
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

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

double opponent_phase(int colour) {
    const int32_t *count = pos.piece_count[colour ^ 1];
    int u = 14 * count[QUEEN] + 6 * count[ROOK] + 4 * count[BISHOP] + 3 * count[KNIGHT];
    if (u <= 4) u = 0;
    if (u > 40) u = 40;
    return u / 40.0;
}

// Neither side has a pawn, rook or queen, and each has at most two knights or
// one minor piece.
static bool insufficient_material() {
    for (int v = WHITE; v <= BLACK; v++) {
        const int32_t *count = pos.piece_count[v];
        if (count[PAWN] || count[ROOK] || count[QUEEN]) return false;
        if (4 * count[BISHOP] + 3 * count[KNIGHT] > 6) return false;
    }
    return true;
}

// Positional sum of one colour, before its per-colour finish.
static int evaluate_colour(int v, double x) {
    int s = 0;
    int hanging = 0;
    for (int slot = pos.first_slot[v]; slot <= pos.last_slot[v]; slot++) {
        int q = pos.square_of[slot];
        if (q < 0) continue;
        int type = pos.piece[q];
        s += piece_square[v][type][q];
        uint32_t own = attack_fold(attack_map[v][q]);
        uint32_t enemy = attack_fold(attack_map[v ^ 1][q]);
        // Defence
        if (own == 0)
            s -= 1;
        else if (own & cheap_defender_mask[type])
            s += 1;
        // Attack and hanging pieces
        if (enemy != 0) {
            s -= int(enemy & ATTACK_COUNT_MASK);
            if (own == 0 || (enemy & cheaper_attacker_mask[type])) {
                s -= hanging_penalty[type];
                hanging++;
                if (hanging == 2) s -= 10;
                else if (hanging >= 3) s -= 2;
            }
        }
        // Terms of the piece's type
        if (type == PAWN)
            s = pawn_terms(v, q, s, x, int(enemy & ATTACK_COUNT_MASK));
        else if (type == KING)
            s += king_safety(v);
        else
            s = piece_terms(v, q, type, s, x, own);
    }
    return s;
}

// The full evaluation from white's side: the attack map, then both colours.
static int evaluate_for_white() {
    build_attack_map();
    int score[2];
    for (int v = WHITE; v <= BLACK; v++) {
        double x = opponent_phase(v);
        int s = evaluate_colour(v, x);
        // Per-colour finish: the pawn endgame term and the pawnless penalty
        int n = pos.piece_count[v][PAWN];
        int t = int(n * (1 - x) + s);
        if (n == 0) t -= 16;
        score[v] = pos.material[v] + t;
    }
    return score[WHITE] - score[BLACK];
}

// The draw test and the lazy cut-off, which need no attack map: true with the
// score in *score when one of them settles the position.
static bool evaluate_early_exit(int alpha, int beta, int *score) {
    // Insufficient material
    if (insufficient_material()) {
        *score = 0;
        return true;
    }
    // Lazy cut-off on material alone
    int d = pos.material[pos.side] - pos.material[pos.opponent];
    if (alpha >= d + 500 || beta <= d - 500) {
        *score = d;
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

int evaluate(int alpha, int beta) {
    int score;
    if (evaluate_early_exit(alpha, beta, &score)) return score;
    uint64_t key = eval_cache_key();
    int white;
    if (eval_cache_probe(key, &white)) {
        if (CHECK_CACHED_SCORES) ensure(white == evaluate_for_white());
    } else {
        white = evaluate_for_white();
        eval_cache_store(key, white);
    }
    return pos.side == WHITE ? white : -white;
}

int evaluate_without_cache(int alpha, int beta) {
    int score;
    if (evaluate_early_exit(alpha, beta, &score)) return score;
    int white = evaluate_for_white();
    return pos.side == WHITE ? white : -white;
}

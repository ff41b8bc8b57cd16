// Attack and check tests. The tables indexed by the 0x88 difference of two
// squares tell whether a piece type can reach one square from the other; the
// attack tests ask the same question of all pieces of a colour at once, on bit
// sets of squares (bit s for square s) kept by the Position, with the sliders'
// attacks from the lookup tables built here.
#include "movegen/movegen.h"

int32_t attack_mask[239];
int32_t attack_step[239];

constexpr int DIFF_OFFSET = 119;

// The squares strictly between two squares on one line, and the direction
// from one square to another.
uint64_t squares_between[64][64];
int8_t step_direction[64][64];

// The lookup factors of the rook and the bishop on each square, found by
// trying sparse random numbers until no two blocker sets with different
// attacks share an index (init_slider_lookups checks this again).
constexpr uint64_t rook_factor[64] = {
    0x1080004008801020ull, 0x0840092002c03000ull, 0x1900200010400900ull, 0x0880100008000480ull,
    0x4200100420080200ull, 0x8100020100080400ull, 0x0200040110886200ull, 0x0200008040220411ull,
    0x0404800084400220ull, 0x0000401000402000ull, 0x0086001081220440ull, 0x0408800800100280ull,
    0x000a001201040820ull, 0x8848800200840080ull, 0x4001000100040200ull, 0x0442000102105084ull,
    0x9080010020804100ull, 0x0040404000201009ull, 0x0000808010002009ull, 0x2200090021d00100ull,
    0x0008008008040080ull, 0x0004004002010040ull, 0x0011040008015042ull, 0x00000a0001768104ull,
    0x0000800080204009ull, 0x2010004140002001ull, 0x9800200280100080ull, 0x1000100080080080ull,
    0x0442000a00049020ull, 0x2100040080020080ull, 0x0800120400900148ull, 0x0010040a00128541ull,
    0x2800804000800030ull, 0x1010002000400041ull, 0x4000200011004100ull, 0x0610008410800800ull,
    0x0400802402800800ull, 0xc100020080800400ull, 0x0002000802000401ull, 0x0182085882000401ull,
    0x0220204000808000ull, 0x2860100040024022ull, 0x0001002004110040ull, 0x99101042000a0020ull,
    0x0004080004008080ull, 0x0010040002008080ull, 0x2012004881020004ull, 0x8300842444820011ull,
    0x0088403882010200ull, 0x0820400080210100ull, 0x0110910040a00300ull, 0x0801100280080480ull,
    0x0242009008200600ull, 0x1002000489500200ull, 0x0040800200010080ull, 0x0091800041000080ull,
    0x0000209300488001ull, 0x04c1002414824001ull, 0x020020000b001041ull, 0x7000100004200901ull,
    0x8002002004100802ull, 0x30010002084c0007ull, 0x0888221800813004ull, 0x4000002840840112ull,
};
constexpr uint64_t bishop_factor[64] = {
    0xa010041108003100ull, 0x006082020a002900ull, 0x6810010619200000ull, 0x08281a0520000408ull,
    0x0001104001000400ull, 0x0018901008048400ull, 0x00040a0210245280ull, 0x000200210808a402ull,
    0x9140048410821200ull, 0x0800091010820041ull, 0x20504804832202c0ull, 0x0100091401081000ull,
    0x8021011140000012ull, 0x0810020804450400ull, 0x208b0542109008a2ull, 0x0080084a08040204ull,
    0x0040e2a80811244cull, 0x2505022008008108ull, 0x0430220100420040ull, 0x010a040420220040ull,
    0x1105000290400000ull, 0x0093001200822120ull, 0x4000a62048043004ull, 0x280120048a015004ull,
    0x006090002a020814ull, 0x44042000240800d0ull, 0x01102800040a4400ull, 0x1004080080220040ull,
    0x0001001011004024ull, 0x0010044000805040ull, 0x0914041200820100ull, 0x0004821012821480ull,
    0x0024040500c05021ull, 0x0088611002080200ull, 0x0116080a00040020ull, 0x4000020080080080ull,
    0x2450450140840040ull, 0x0000880201484100ull, 0x0222020404020092ull, 0x8081110600002e00ull,
    0x2842101105000801ull, 0x1100809008001025ull, 0x00020202221c0400ull, 0x0422014022009020ull,
    0x0210046102100c00ull, 0xc004008082029102ull, 0x00aa461801101200ull, 0x0404080080201108ull,
    0x020542108c205002ull, 0x0410544804100100ull, 0x0040910841100000ull, 0x0400200042021100ull,
    0x00004204850400c0ull, 0x0200100410a42102ull, 0x1040020801210102ull, 0x0805040410420000ull,
    0x2884804130100200ull, 0x800c262201242000ull, 0x1058000194108800ull, 0x0014221054420204ull,
    0x0104000012a02200ull, 0x0200881003300100ull, 0x0140400202840100ull, 0x0402020801010201ull,
};

// The attack sets of all squares, the rook's blocks (2^10 to 2^12 sets each)
// and then the bishop's (2^5 to 2^9).
constexpr int ROOK_ATTACK_SETS = 102400, BISHOP_ATTACK_SETS = 5248;
static uint64_t slider_attack_sets[ROOK_ATTACK_SETS + BISHOP_ATTACK_SETS];
SliderLookup rook_lookup[64], bishop_lookup[64];

// The squares reached along the rays first..last (0-3 for the rook, 4-7 for
// the bishop) up to and including the first piece of occupied.
static uint64_t ray_walk_attacks(int square, int first, int last, uint64_t occupied) {
    uint64_t attacks = 0;
    for (int i = first; i <= last; i++)
        for (const int8_t *ray = square_rays.square[square][i]; *ray >= 0; ray++) {
            attacks |= square_bit(*ray);
            if (occupied & square_bit(*ray)) break;
        }
    return attacks;
}

// Fills each square's block, visiting every subset of its mask; returns the
// next free entry of the store.
static uint64_t *init_slider_lookups(SliderLookup *lookup, const uint64_t *factor, int first, int last,
                                     uint64_t *store) {
    for (int square = 0; square < 64; square++) {
        uint64_t mask = 0;
        for (int i = first; i <= last; i++) {
            const int8_t *ray = square_rays.square[square][i];
            for (int k = 0; k < 7 && ray[k + 1] >= 0; k++) mask |= square_bit(ray[k]);
        }
        int bits = __builtin_popcountll(mask);
        lookup[square] = SliderLookup{mask, factor[square], store, 64 - bits};
        for (int k = 0; k < 1 << bits; k++) store[k] = 0;
        uint64_t subset = 0;
        do {
            uint64_t attacks = ray_walk_attacks(square, first, last, subset);
            uint64_t &entry = store[(subset * factor[square]) >> (64 - bits)];
            ensure(entry == 0 || entry == attacks);
            entry = attacks;
            subset = (subset - mask) & mask;
        } while (subset);
        store += uint64_t(1) << bits;
    }
    return store;
}

static void init_attack_bits() {
    for (int sq = 0; sq < 64; sq++) {
        int x = to_0x88(sq);
        for (int t = 0; t < 64; t++) step_direction[sq][t] = -1;
        for (int i = 0; i < 16; i++)
            for (int y = x + direction[i]; !off_board_0x88(y); y += direction[i]) {
                step_direction[sq][from_0x88(y)] = int8_t(i);
                if (i >= 8) break;
            }
        for (int i = direction_first[KING]; i <= direction_last[KING]; i++) {
            int d = direction[i];
            if (off_board_0x88(x + d)) continue;
            uint64_t between = 0;
            for (int y = x + d; !off_board_0x88(y); y += d) {
                int t = from_0x88(y);
                squares_between[sq][t] = between;
                between |= square_bit(t);
            }
        }
    }
}

void init_attack_tables() {
    init_attack_bits();
    uint64_t *end = init_slider_lookups(rook_lookup, rook_factor, 0, 3, slider_attack_sets);
    end = init_slider_lookups(bishop_lookup, bishop_factor, 4, 7, end);
    ensure(end == slider_attack_sets + ROOK_ATTACK_SETS + BISHOP_ATTACK_SETS);
    for (int type = KNIGHT; type <= KING; type++)
        for (int i = direction_first[type]; i <= direction_last[type]; i++) {
            int d = direction[i];
            for (int k = 1; k <= 7; k++) {
                int x = k * d + DIFF_OFFSET;
                attack_mask[x] |= 1 << type;
                // The bishop's first diagonal step is also a pawn capture; the
                // rows decide which colour's pawn it is.
                if (type == BISHOP && k == 1) attack_mask[x] |= 1 << PAWN;
                if (!piece_slides[type]) break;
                attack_step[x] = d;
            }
        }
}

// The attack test on a board changed by a move not yet made: occupied is the
// changed occupancy, taken the square of a captured piece (0 when none), which
// no longer attacks.
static bool square_attacked_on(const Position &pos, int square, int colour, uint64_t occupied, uint64_t taken) {
    const uint64_t *own = pos.piece_bits[colour];
    if ((pawn_attack_origins.square[colour][square] & own[PAWN] & ~taken) ||
        (reach_bits.piece[KNIGHT][square] & own[KNIGHT] & ~taken) || (reach_bits.piece[KING][square] & own[KING]))
        return true;
    const uint64_t straight = (own[ROOK] | own[QUEEN]) & ~taken, diagonal = (own[BISHOP] | own[QUEEN]) & ~taken;
    return (rook_attacks(square, occupied) & straight) || (bishop_attacks(square, occupied) & diagonal);
}

bool move_leaves_king_attacked(const Position &pos, Move m) {
    const int us = pos.side, from = move_from(m), to = move_to(m);
    uint64_t occupied = (pos.occupied_bits & ~square_bit(from)) | square_bit(to);
    uint64_t taken = 0;
    if (move_is_capture(m)) {
        int victim = move_is_en_passant(m) ? to - pawn_step[us] : to;
        taken = square_bit(victim);
        if (victim != to) occupied &= ~taken;
    }
    int king = move_placed(m) == KING && !move_is_promotion(m) ? to : pos.king_square[us];
    return square_attacked_on(pos, king, pos.opponent, occupied, taken);
}

KingSafety king_safety_of(const Position &pos) {
    const int us = pos.side, them = pos.opponent, king = pos.king_square[us];
    const uint64_t *their = pos.piece_bits[them], *own = pos.piece_bits[us];
    const uint64_t occupied = pos.occupied_bits;
    const uint64_t straight = their[ROOK] | their[QUEEN], diagonal = their[BISHOP] | their[QUEEN];
    uint64_t checkers = (pawn_attack_origins.square[them][king] & their[PAWN]) |
                        (reach_bits.piece[KNIGHT][king] & their[KNIGHT]) | (rook_attacks(king, occupied) & straight) |
                        (bishop_attacks(king, occupied) & diagonal);
    KingSafety safety{king, ~uint64_t(0), 0};
    if (checkers) {
        int checker = square_first(checkers);
        safety.evasions = checkers & (checkers - 1) ? 0 : checkers | squares_between[king][checker];
    }
    const uint64_t mine = own[PAWN] | own[KNIGHT] | own[BISHOP] | own[ROOK] | own[QUEEN];
    uint64_t pinners = (reach_bits.piece[ROOK][king] & straight) | (reach_bits.piece[BISHOP][king] & diagonal);
    for (; pinners; pinners &= pinners - 1) {
        uint64_t between = squares_between[king][square_first(pinners)] & occupied;
        if (between && !(between & (between - 1)) && (between & mine)) safety.pinned |= between;
    }
    return safety;
}

// A king's step and en passant (which empties two squares) take the full
// test; any other move must reach an evasion square and, when pinned, stay on
// its line from the king.
bool move_exposes_king(const Position &pos, const KingSafety &safety, Move m) {
    if (move_placed(m) == KING || move_is_en_passant(m)) return move_leaves_king_attacked(pos, m);
    const int from = move_from(m), to = move_to(m);
    if (!(safety.evasions & square_bit(to))) return true;
    return (safety.pinned & square_bit(from)) && step_direction[safety.king][to] != step_direction[safety.king][from];
}

bool castling_is_legal(const Position &pos, Move m) {
    if (!move_is_castling(m)) return false;
    const int s = pos.side, e = pos.opponent, king = pos.king_square[s];
    const bool kingside = (m & MOVE_KINGSIDE) != 0;
    const CastlingRule &rule = pos.castling_rule[castling_rule_index(s, kingside)];
    const CastlingHome &home = castling_home[s];
    if (king != pos.castling_king[s] || move_from(m) != king || move_to(m) != rule.word_to ||
        !castling_is_open(pos, s, rule, kingside ? home.kingside_right : home.queenside_right))
        return false;
    // In standard chess the b-file square must be empty but may be attacked.
    for (uint64_t safe = rule.safe; safe; safe &= safe - 1)
        if (square_attacked(pos, square_first(safe), e)) return false;
    return true;
}

// Evaluation: the static score of a position and the tables prepared for it
// before each search, kept in the evaluator's own EvalState.
#pragma once

#include <cstdint>

#include "board/board.h"

// The attack word of a square, the attack map's answer in one number: the
// count of attacks (mod 16) in the low bits, and a bit for each piece type
// that attacks the square directly.
constexpr uint32_t ATTACK_COUNT_MASK = 0xF;
constexpr uint32_t ATTACK_KING = 0x400, ATTACK_QUEEN = 0x800, ATTACK_ROOK = 0x1000;
constexpr uint32_t ATTACK_BISHOP = 0x2000, ATTACK_KNIGHT = 0x4000, ATTACK_PAWN = 0x8000;
constexpr uint32_t attack_bit[8] = {0, ATTACK_PAWN, ATTACK_KNIGHT, ATTACK_BISHOP, ATTACK_ROOK, ATTACK_QUEEN, ATTACK_KING, 0};

// The attacks of one colour as bit sets (bit s for square s): the squares
// that each piece type attacks directly (PAWN..KING), all of them, and the
// number of attacks on every square in four bit planes (plane k holds bit k
// of the count, mod 16). A slider's x-ray through an own slider moving along
// the same line adds to the counts only. pieces is the colour's own pieces.
struct AttackSets {
    uint64_t by_type[8];
    uint64_t any;
    uint64_t count[4];
    uint64_t pieces;
};

inline int attack_count(const AttackSets &sets, int square) {
    return int((sets.count[0] >> square & 1) | (sets.count[1] >> square & 1) << 1 |
               (sets.count[2] >> square & 1) << 2 | (sets.count[3] >> square & 1) << 3);
}

// The number of squares of a set; the engine is built for processors
// without a population count instruction, so the bits are added in place.
inline int bits_count(uint64_t bits) {
    bits -= (bits >> 1) & 0x5555555555555555ull;
    bits = (bits & 0x3333333333333333ull) + ((bits >> 2) & 0x3333333333333333ull);
    bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Full;
#if defined(__i386__)
    // 32-bit x86 multiplies 64-bit words in three steps: the halves' byte
    // counts (8 at most each) are added first, then summed by one multiply.
    const uint32_t halves = uint32_t(bits) + uint32_t(bits >> 32);
    return int((halves * 0x01010101u) >> 24);
#else
    return int((bits * 0x0101010101010101ull) >> 56);
#endif
}

// The same for a set that is mostly empty: one step per square.
inline int bits_count_few(uint64_t bits) {
    int n = 0;
    for (; bits; bits &= bits - 1) n++;
    return n;
}

// The sum of the attack counts (each mod 16) over the squares of a set.
inline int attack_count_sum(const AttackSets &sets, uint64_t squares) {
    return bits_count(sets.count[0] & squares) + 2 * bits_count(sets.count[1] & squares) +
           4 * bits_count(sets.count[2] & squares) + 8 * bits_count(sets.count[3] & squares);
}

// The colour for which each row (0 is rank 8) lies in the opponent's half.
constexpr int far_half[8] = {0, 0, 0, 0, 1, 1, 1, 1};

// The squares of a square's file ahead of it for each colour (toward the
// colour's last row), the square itself left out.
struct FileFronts {
    uint64_t squares[2][64];
};

constexpr FileFronts build_file_fronts() {
    FileFronts fronts{};
    for (int square = 0; square < 64; square++)
        for (int ahead = square - 8; ahead >= 0; ahead -= 8) fronts.squares[WHITE][square] |= uint64_t(1) << ahead;
    for (int square = 0; square < 64; square++)
        for (int ahead = square + 8; ahead < 64; ahead += 8) fronts.squares[BLACK][square] |= uint64_t(1) << ahead;
    return fronts;
}

inline constexpr FileFronts file_fronts = build_file_fronts();

// A line term of a slider that holds only when the enemy does not guard its
// target: the attack map's build waits for the enemy's attacks to decide it.
struct PendingLine {
    int8_t slider, target, value, colour;
};

// The lines through each square without the square itself: its file, its
// diagonal (along the a8-h1 direction) and its anti-diagonal; and for each
// file and each occupancy of the six inner squares of a rank, the squares of
// the rank that a slider on that file reaches.
struct SliderLines {
    uint64_t file[64], diagonal[64], anti_diagonal[64];
    uint8_t rank_reach[8][64];
};

constexpr SliderLines build_slider_lines() {
    SliderLines lines{};
    for (int square = 0; square < 64; square++)
        for (int other = 0; other < 64; other++) {
            const int rows = (other >> 3) - (square >> 3), files = (other & 7) - (square & 7);
            if (other == square) continue;
            if (files == 0) lines.file[square] |= uint64_t(1) << other;
            if (rows == files) lines.diagonal[square] |= uint64_t(1) << other;
            if (rows == -files) lines.anti_diagonal[square] |= uint64_t(1) << other;
        }
    for (int file = 0; file < 8; file++)
        for (int inner = 0; inner < 64; inner++) {
            const int occupied = inner << 1;
            int reach = 0;
            for (int f = file + 1; f < 8; f++) {
                reach |= 1 << f;
                if (occupied & (1 << f)) break;
            }
            for (int f = file - 1; f >= 0; f--) {
                reach |= 1 << f;
                if (occupied & (1 << f)) break;
            }
            lines.rank_reach[file][inner] = uint8_t(reach);
        }
    return lines;
}

inline constexpr SliderLines slider_lines = build_slider_lines();

// The squares of one line through square (its file or a diagonal, whose
// squares the byte swap puts in reverse order) that a slider on square
// reaches, up to and including the first occupied square each way: the
// borrow of subtracting the slider's bit runs up to the nearest blocker
// above it, and the same on the reversed board finds the nearest one below.
inline uint64_t line_reach(int square, uint64_t line, uint64_t occupied) {
    uint64_t forward = occupied & line, reverse = __builtin_bswap64(forward);
    forward -= square_bit(square);
    reverse -= square_bit(square ^ 56);
    return (forward ^ __builtin_bswap64(reverse)) & line;
}

inline uint64_t rank_reach(int square, uint64_t occupied) {
    const int row_start = square & 56;
#if defined(__i386__)
    // 32-bit x86 shifts 64-bit words by a variable count in several steps
    // and branches: the row lies in one half, which is shifted alone.
    const bool high = (row_start & 32) != 0;
    const uint32_t half = high ? uint32_t(occupied >> 32) : uint32_t(occupied);
    const uint32_t reach = uint32_t(slider_lines.rank_reach[square & 7][(half >> ((row_start & 24) + 1)) & 63])
                           << (row_start & 24);
    return high ? uint64_t(reach) << 32 : uint64_t(reach);
#else
    return uint64_t(slider_lines.rank_reach[square & 7][(occupied >> (row_start + 1)) & 63]) << row_start;
#endif
}

// The squares that a slider on origin reaches along its file and rank, and
// along its diagonals: each line up to and including its first occupied square.
inline uint64_t straight_reach(int origin, uint64_t occupied) {
    return line_reach(origin, slider_lines.file[origin], occupied) | rank_reach(origin, occupied);
}

inline uint64_t diagonal_reach(int origin, uint64_t occupied) {
    return line_reach(origin, slider_lines.diagonal[origin], occupied) |
           line_reach(origin, slider_lines.anti_diagonal[origin], occupied);
}

// What one evaluator writes: the attack map of the position evaluated last,
// the piece-square tables prepared for one search, and the cache of full
// scores under those tables. Each search worker has its own.
struct EvalCacheEntry;
struct PawnEntry;
struct EvalState {
    AttackSets attacks[2];
    int16_t activity[64];        // slider_activity of the slider on each square, from the attack map's build
    int32_t pending_line_count;  // the build's line terms that hold only on an unguarded target
    PendingLine pending_lines[2 * 16 * 8];
    int32_t piece_square[2][8][64];
    EvalCacheEntry *cache;       // null until the first prepare_evaluation
    uint32_t cache_generation;   // entries of other generations never answer
    PawnEntry *pawn_table;       // allocated with the cache
};

// The pawn terms that read the two colours' pawns and nothing else, per pawn,
// for one placement of the pawns: the sum of the open-file, front-support,
// doubled, isolated and backward terms, and which pawns take the further
// terms that depend on other pieces (an enemy piece in front, pressure) or
// may be passed. Each pawn's sum is still added where the pawn is walked, so
// the running sum is the same at every step.
constexpr int PAWN_TABLE_BITS = 10;   // 1024 entries of 160 bytes
struct PawnEntry {
    uint64_t pawns[2];            // the placement it describes: exact, no key
    uint64_t front_sensitive[2];  // isolated or unsupported: 2 less with an enemy piece in front
    uint64_t pressured[2];        // unguarded by own pawns: 3 less per enemy attack
    uint64_t unstopped[2];        // no enemy pawn on or guarding the path
    int8_t base[2][64];
};

// attack_map.cpp
void build_attack_map(const Position &pos, EvalState &ev);
// The attack word of a square from the sets.
uint32_t attack_word(const EvalState &ev, int colour, int square);


// piece_tables.cpp
void build_piece_table(int type, int colour, int scale, int out[64]);
// The piece-square tables for a search of pos (and a new cache generation);
// the first call allocates the cache.
void prepare_evaluation(const Position &pos, EvalState &ev);

// evaluate.cpp
double opponent_phase(const Position &pos, int colour);
// The static score for the side to move. alpha and beta are the lazy cut-off
// window, not a search window: when the material balance lies 500 or more
// outside it, the balance itself is returned without the positional terms.
// Pass the full window for an exact score. Repeated positions are answered
// from the evaluation cache; evaluate_without_cache always computes and gives
// the same value.
int evaluate(const Position &pos, EvalState &ev, int alpha, int beta);
int evaluate_without_cache(const Position &pos, EvalState &ev, int alpha, int beta);

// eval_cache.cpp: full scores by a key of everything the full evaluation reads
void eval_cache_allocate(EvalState &ev);            // once per EvalState; prepare_evaluation calls it
void eval_cache_clear(EvalState &ev);               // the piece-square tables have changed
uint64_t eval_cache_key(const Position &pos);
bool eval_cache_probe(const EvalState &ev, uint64_t key, int *white_score);
void eval_cache_store(EvalState &ev, uint64_t key, int white_score);

// The terms of one piece of colour take the phase of the game for that colour,
// opponent_phase(colour), and the pawn and piece terms return the running
// positional sum score with their own terms added.

// pawns.cpp
void pawn_entry_fill(uint64_t white_pawns, uint64_t black_pawns, PawnEntry &entry);
// The entry of the position's pawns from the table, filled on a miss (the
// checking build recomputes every entry that answers).
const PawnEntry &pawn_entry_probe(const Position &pos, EvalState &ev);
int pawn_terms_from_entry(const Position &pos, const EvalState &ev, const PawnEntry &entry, int colour,
                          int square, int score, double phase, int enemy_count);
// The same terms with the entry computed afresh.
int pawn_terms(const Position &pos, const EvalState &ev, int colour, int square, int score, double phase,
               int enemy_count);

// king_safety.cpp: 0 once the phase is 0
int king_safety(const Position &pos, const EvalState &ev, int colour, double phase);
bool can_castle_kingside(const Position &pos, int colour);
bool can_castle_queenside(const Position &pos, int colour);

// pieces.cpp: knight, bishop, rook and queen terms
int piece_terms(const Position &pos, const EvalState &ev, int colour, int square, int type, int score,
                double phase);
// Slider mobility and the line terms of its rays, computed afresh; the full
// evaluation reads the same value from the attack map's build (activity).
int slider_activity(const Position &pos, const EvalState &ev, int square, int type, int colour);
// The line term of a slider of colour and type on origin whose ray meets
// first and then second, an enemy piece, behind it: returned, or kept in
// the pending lines when it depends on the enemy's guard of second.
int slider_line_term(const Position &pos, EvalState &ev, int colour, int origin, int type, int first, int second);
int square_distance(int a, int b);

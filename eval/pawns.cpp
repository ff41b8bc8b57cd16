// Pawn terms: the pawn's file, its neighbours, blockage, enemy pressure and
// passed pawns, with a pawn race when the opponent has only king and pawns.
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "eval/eval.h"

constexpr int passed_bonus[2][8] = {
    {0, 64, 32, 16, 8, 4, 2, 0},
    {0, 2, 4, 8, 16, 32, 64, 0},
};

// The colour whose pawns start on each row.
constexpr int initial_row[8] = {NO_COLOUR, BLACK, NO_COLOUR, NO_COLOUR, NO_COLOUR, NO_COLOUR, WHITE, NO_COLOUR};

// The home squares of each colour's d- and e-pawns (d2 and e2, d7 and e7):
// a pawn blocked there also shuts in its own pieces.
constexpr int centre_pawn_home[2][2] = {{51, 52}, {11, 12}};

// For a pawn of each colour on each square, as bit sets: the enemy pawns that
// stand on or guard a square of its path to the last row (the pawn is passed
// when there is none), and the own pawns that guard the square in front of it
// or a square behind that on its file (the pawn is supported when there is one).
struct PawnSpans {
    uint64_t stoppers[2][64];
    uint64_t supporters[2][64];
};

// The squares from which a pawn of colour guards square: one row behind it
// (for that colour) on a neighbouring file.
static constexpr uint64_t pawn_guard_origins(int colour, int square) {
    uint64_t origins = 0;
    int behind = square - pawn_step[colour];
    if (behind < 0 || behind >= 64) return 0;
    if ((square & 7) > 0) origins |= uint64_t(1) << (behind - 1);
    if ((square & 7) < 7) origins |= uint64_t(1) << (behind + 1);
    return origins;
}

static constexpr PawnSpans build_pawn_spans() {
    PawnSpans spans{};
    for (int us = WHITE; us <= BLACK; us++)
        for (int square = 0; square < 64; square++) {
            const int step = pawn_step[us], front = square + step;
            for (int ahead = front; ahead >= 0 && ahead < 64; ahead += step)
                spans.stoppers[us][square] |= uint64_t(1) << ahead | pawn_guard_origins(us ^ 1, ahead);
            for (int behind = front; behind >= 0 && behind < 64; behind -= step)
                spans.supporters[us][square] |= pawn_guard_origins(us, behind);
        }
    return spans;
}

static constexpr PawnSpans pawn_spans = build_pawn_spans();

// The path of the pawn on square, from the square in front of it to the
// last row: false when an enemy pawn stands on or guards it, else true with
// the obstruction count (the enemy pieces on it and the enemy attacks on its
// squares) in *obstruction.
static bool pawn_path_is_free(const Position &pos, const EvalState &ev, int us, int square, int *obstruction) {
    const AttackSets &enemy = ev.attacks[us ^ 1];
    const uint64_t path = file_fronts.squares[us][square];
    if ((enemy.by_type[PAWN] | pos.piece_bits[us ^ 1][PAWN]) & path) return false;
    *obstruction = bits_count(enemy.pieces & path) + attack_count_sum(enemy, path);
    return true;
}

void pawn_entry_fill(uint64_t white_pawns, uint64_t black_pawns, PawnEntry &entry) {
    entry = PawnEntry{};
    entry.pawns[WHITE] = white_pawns;
    entry.pawns[BLACK] = black_pawns;
    for (int us = WHITE; us <= BLACK; us++) {
        const uint64_t own_pawns = entry.pawns[us], their_pawns = entry.pawns[us ^ 1];
        for (uint64_t bits = own_pawns; bits; bits &= bits - 1) {
            const int square = square_first(bits);
            const int row = square_row(square), file = square_file(square);
            const int front = square + pawn_step[us];
            const uint64_t file_bits = FILE_A_BITS << file, bit = square_bit(square);
            const bool guarded_front = (pawn_guard_origins(us, front) & own_pawns) != 0;
            int base = 0, open = 0;
            // Open file
            if (!(their_pawns & file_bits)) {
                base += 1;
                if (far_half[row] == us) base += 2;
                open = 1;
            }
            // Front support
            if (!guarded_front) base -= 1;
            // Doubled
            const uint64_t on_file = own_pawns & file_bits;
            if (on_file & (on_file - 1)) base -= 6;
            // Isolated or backward
            const uint64_t neighbours = (file > 0 ? file_bits >> 1 : 0) | (file < 7 ? file_bits << 1 : 0);
            if (!(own_pawns & neighbours)) {
                base -= 12;
                entry.front_sensitive[us] |= bit;
            } else if (!(own_pawns & pawn_spans.supporters[us][square])) {
                base -= open ? 4 : 2;
                entry.front_sensitive[us] |= bit;
            }
            // Pressure applies to a pawn that no own pawn guards, unless it
            // stands on its first row with its front square guarded.
            if (!(pawn_guard_origins(us, square) & own_pawns) && !(initial_row[row] == us && guarded_front))
                entry.pressured[us] |= bit;
            // Passed pawn candidates
            if (!(their_pawns & pawn_spans.stoppers[us][square])) entry.unstopped[us] |= bit;
            entry.base[us][square] = int8_t(base);
        }
    }
}

#ifdef PELGRIN_CHECKS
constexpr bool CHECK_PAWN_ENTRIES = true;
#else
constexpr bool CHECK_PAWN_ENTRIES = false;
#endif

const PawnEntry &pawn_entry_probe(const Position &pos, EvalState &ev) {
    const uint64_t white = pos.piece_bits[WHITE][PAWN], black = pos.piece_bits[BLACK][PAWN];
    const uint64_t mixed = white * 0x9E3779B97F4A7C15ull ^ black * 0xC2B2AE3D27D4EB4Full;
    PawnEntry &entry = ev.pawn_table[mixed >> (64 - PAWN_TABLE_BITS)];
    if (entry.pawns[WHITE] != white || entry.pawns[BLACK] != black) {
        pawn_entry_fill(white, black, entry);
    } else if (CHECK_PAWN_ENTRIES) {
        PawnEntry fresh;
        pawn_entry_fill(white, black, fresh);
        ensure(memcmp(&fresh, &entry, sizeof fresh) == 0);
    }
    return entry;
}

int pawn_terms_from_entry(const Position &pos, const EvalState &ev, const PawnEntry &entry, int colour,
                          int square, int score, double phase, int enemy_count) {
    const int us = colour, them = colour ^ 1;
    const int row = square_row(square), file = square_file(square);
    const int step = pawn_step[us];
    const int front = square + step;
    const uint64_t bit = square_bit(square);
    const bool enemy_in_front = pos.colour[front] == them;

    // Open file, front support, doubled, isolated or backward
    score += entry.base[us][square];
    if ((entry.front_sensitive[us] & bit) && enemy_in_front) score -= 2;
    // Pressure
    if (entry.pressured[us] & bit) score -= 3 * enemy_count;
    // Blocked
    if (pos.piece[front] != NO_PIECE) {
        score -= 1;
        if (square == centre_pawn_home[us][0] || square == centre_pawn_home[us][1]) score -= 2;
    }
    // Passed pawn
    int obstruction;
    if (!(entry.unstopped[us] & bit) || !pawn_path_is_free(pos, ev, us, square, &obstruction))
        return score;
    const uint64_t own_pawn_guards = ev.attacks[us].by_type[PAWN], own_king = ev.attacks[us].by_type[KING];
    const uint64_t front_bit = square_bit(front);
    int bonus = passed_bonus[us][row];
    score += bonus - (obstruction < 4 ? obstruction : 4) + (enemy_in_front ? 24 : 26);
    if (own_pawn_guards & (bit | front_bit)) score += bonus / 2 + 2;
    // Pawn race against a lone king (and pawns)
    const int32_t *enemy = pos.piece_count[them];
    if (phase == 0.0 && enemy[KNIGHT] == 0 && enemy[BISHOP] == 0 && enemy[ROOK] == 0) {
        int queening = us == WHITE ? file : 56 + file;
        int enemy_king = pos.king_square[them];
        int pawn_distance = std::abs(row - square_row(queening));
        int king_distance = square_distance(enemy_king, queening);
        bool rook_file = file == 0 || file == 7;
        if (pawn_distance < king_distance) {
            score += 8 * bonus;
        } else if (own_king & front_bit) {
            score += 2;
            if (rook_file) {
                if (enemy_king == queening) score -= 4;
            } else if (far_half[row] == us) {
                score += 8;
            }
        } else if (rook_file && enemy_king == queening) {
            score -= 4;
        }
    }
    return score;
}

int pawn_terms(const Position &pos, const EvalState &ev, int colour, int square, int score, double phase,
               int enemy_count) {
    PawnEntry entry;
    pawn_entry_fill(pos.piece_bits[WHITE][PAWN], pos.piece_bits[BLACK][PAWN], entry);
    return pawn_terms_from_entry(pos, ev, entry, colour, square, score, phase, enemy_count);
}

// Pawn terms: the pawn's file, its neighbours, blockage, enemy pressure and
// passed pawns, with a pawn race when the opponent has only king and pawns.
#include <cstdlib>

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

static inline bool on_board(int square) { return square >= 0 && square < 64; }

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

// Runs from the square in front of the pawn to the last row; false when an
// enemy pawn stands on or guards the path, else true with the obstruction
// count in *obstruction.
static bool pawn_path_is_free(const Position &pos, const EvalState &ev, int them, int front, int step,
                              int *obstruction) {
    int count = 0;
    for (int square = front; on_board(square); square += step) {
        uint32_t attacks = ev.attack_map[them][square];
        if (attacks & ATTACK_PAWN) return false;
        if (pos.colour[square] == them) {
            if (pos.piece[square] == PAWN) return false;
            count++;
        }
        count += int(attacks & ATTACK_COUNT_MASK);
    }
    *obstruction = count;
    return true;
}

int pawn_terms(const Position &pos, const EvalState &ev, int colour, int square, int score, double phase,
               int enemy_count) {
    const int us = colour, them = colour ^ 1;
    const int row = square_row(square), file = square_file(square);
    const int step = pawn_step[us];
    const int front = square + step;
    const uint32_t own = ev.attack_map[us][square];
    const uint32_t own_front = ev.attack_map[us][front];
    const bool enemy_in_front = pos.colour[front] == them;

    // Open file
    int open = 0;
    if (pos.pawns_on_file[them][file] == 0) {
        score += 1;
        if (far_half[row] == us) score += 2;
        open = 1;
    }
    // Front support
    if (!(own_front & ATTACK_PAWN)) score -= 1;
    // Doubled
    if (pos.pawns_on_file[us][file] > 1) score -= 6;
    // Isolated or backward
    bool isolated = (file == 0 || pos.pawns_on_file[us][file - 1] == 0) &&
                    (file == 7 || pos.pawns_on_file[us][file + 1] == 0);
    if (isolated) {
        score -= enemy_in_front ? 14 : 12;
    } else {
        // An own pawn guarding the front square or one behind it on the file
        bool supported = (pos.piece_bits[us][PAWN] & pawn_spans.supporters[us][square]) != 0;
        if (!supported) {
            score -= open ? 4 : 2;
            if (enemy_in_front) score -= 2;
        }
    }
    // Pressure
    if (!(own & ATTACK_PAWN) && !(initial_row[row] == us && (own_front & ATTACK_PAWN))) score -= 3 * enemy_count;
    // Blocked
    if (pos.piece[front] != NO_PIECE) {
        score -= 1;
        if (square == centre_pawn_home[us][0] || square == centre_pawn_home[us][1]) score -= 2;
    }
    // Passed pawn
    int obstruction;
    if ((pos.piece_bits[them][PAWN] & pawn_spans.stoppers[us][square]) ||
        !pawn_path_is_free(pos, ev, them, front, step, &obstruction))
        return score;
    int bonus = passed_bonus[us][row];
    score += bonus - (obstruction < 4 ? obstruction : 4) + (enemy_in_front ? 24 : 26);
    if ((own | own_front) & ATTACK_PAWN) score += bonus / 2 + 2;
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
        } else if (own_front & ATTACK_KING) {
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

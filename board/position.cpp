// The Position's set-up primitive, the consistency check and the
// Zobrist keys.
#include "board/board.h"

#include <cstdlib>

#include "platform/platform.h"

// Holds the random key tables and square names, and rebuilds from the board arrays what a Position
// otherwise carries along as running values. init_zobrist must fill the keys before a hash is
// formed, since both the evaluation key and the consistency check XOR them together. The check
// recounts pieces, material, bitboards and hash square by square, then compares them with the
// stored fields and changes nothing.
uint64_t zobrist[2][8][64];

const char *const square_name[64] = {
    "a8", "b8", "c8", "d8", "e8", "f8", "g8", "h8",
    "a7", "b7", "c7", "d7", "e7", "f7", "g7", "h7",
    "a6", "b6", "c6", "d6", "e6", "f6", "g6", "h6",
    "a5", "b5", "c5", "d5", "e5", "f5", "g5", "h5",
    "a4", "b4", "c4", "d4", "e4", "f4", "g4", "h4",
    "a3", "b3", "c3", "d3", "e3", "f3", "g3", "h3",
    "a2", "b2", "c2", "d2", "e2", "f2", "g2", "h2",
    "a1", "b1", "c1", "d1", "e1", "f1", "g1", "h1",
};

// Unlike assert, this still stops the program when NDEBUG is defined.
void ensure(bool condition) {
    if (condition) return;
    abort();
}

// Square and slot must both be free, or two slots would claim one square and the piece lists would
// no longer mirror the board.
void put_piece(Position &pos, int type, int colour, int square, int slot) {
    ensure(pos.piece[square] == NO_PIECE && pos.slot_of[square] == -1 && pos.square_of[slot] == -1);
    drop_piece(pos, type, colour, square, slot);
}

// Index 0 is a8 and rows run downwards, so "e4" gives 4 * 8 + 4 = 36. Text after the second
// character is ignored; empty or unknown text gives -1.
int square_from_text(const char *text) {
    // The second character is read only when the first one matched, so a
    // one-character text is never read past its end.
    for (int sq = 0; sq < 64; sq++)
        if (text[0] == square_name[sq][0] && text[1] == square_name[sq][1]) return sq;
    return -1;
}

// The line is indexed from 1, so 0 means either that nothing has been played or that the last move
// was a null move.
Move last_move(const Position &pos) {
    int k = pos.game_ply + pos.ply;
    return k >= 1 ? pos.line[k] : 0;
}

void init_zobrist() {
    // The keys must not depend on whatever used the generator before: the
    // learn file stores positions with their hash.
    platform_srand(1);
    // The loop order is part of the result: drawing the same sequence in another order would give
    // each piece and square a different key.
    for (int colour = WHITE; colour <= BLACK; colour++)
        for (int type = PAWN; type <= KING; type++)
            for (int sq = 0; sq < 64; sq++) zobrist[colour][type][sq] = platform_rand64();
}

// Castling rights are left out; the caller XORs castling_key in before comparing with eval_key.
uint64_t eval_key_of_pieces(const Position &pos) {
    uint64_t key = 0;
    for (int colour = WHITE; colour <= BLACK; colour++)
        for (int slot = pos.first_slot[colour]; slot <= pos.last_slot[colour]; slot++) {
            int square = pos.square_of[slot];
            if (square < 0) continue;
            key ^= zobrist[colour][pos.piece[square]][square] ^ eval_keys.slot_square[slot][square];
        }
    return key;
}

bool board_is_consistent(const Position &p) {
    if (p.side != WHITE && p.side != BLACK) return false;
    if (p.opponent != (p.side ^ 1)) return false;
    if (p.first_slot[WHITE] != 0 || p.first_slot[BLACK] != 16) return false;

    int count[2][8] = {};
    int material[2] = {};
    int on_file[2][8] = {};
    int king[2] = {-1, -1};
    uint64_t hash = 0;
    uint64_t bits[2][8] = {}, occupied = 0;
    for (int sq = 0; sq < 64; sq++) {
        int type = p.piece[sq], colour = p.colour[sq], slot = p.slot_of[sq];
        if (type == NO_PIECE) {
            if (colour != NO_COLOUR || slot != -1) return false;
            continue;
        }
        if (type < PAWN || type > KING || (colour != WHITE && colour != BLACK)) return false;
        if (slot < p.first_slot[colour] || slot > p.last_slot[colour]) return false;
        // The slot must also lie in its colour's block of 16, which keeps the square_of lookup
        // below in range even if last_slot is wrong.
        if (slot < colour * 16 || slot >= colour * 16 + 16) return false;
        if (p.square_of[slot] != sq) return false;
        count[colour][type]++;
        material[colour] += piece_value[type];
        if (type == PAWN) {
            if (square_row(sq) == 0 || square_row(sq) == 7) return false;
            on_file[colour][square_file(sq)]++;
        }
        if (type == KING) king[colour] = sq;
        hash ^= zobrist[colour][type][sq];
        bits[colour][type] |= square_bit(sq);
        occupied |= square_bit(sq);
    }
    if (p.occupied_bits != occupied) return false;
    if (p.eval_key != (eval_key_of_pieces(p) ^ p.castling_key)) return false;
    // The reverse direction: a slot still pointing at a square that is empty or held by another
    // slot fails here, which the board scan cannot notice.
    for (int slot = 0; slot < 32; slot++) {
        int sq = p.square_of[slot];
        if (sq == -1) continue;
        if (sq < 0 || sq > 63 || p.slot_of[sq] != slot) return false;
    }
    for (int colour = WHITE; colour <= BLACK; colour++) {
        if (p.material[colour] != material[colour]) return false;
        if (count[colour][KING] == 1 && p.king_square[colour] != king[colour]) return false;
        for (int i = 0; i < 8; i++)
            if (p.piece_count[colour][i] != count[colour][i] || p.pawns_on_file[colour][i] != on_file[colour][i] ||
                p.piece_bits[colour][i] != bits[colour][i])
                return false;
    }
    // A null move on the line leaves the key of its side's pawn on a8 in the hash.
    int current = p.game_ply + p.ply;
    // With current 5 and White to move, a null at k = 5 gives (5 - 5 + 1) & 1 = 1, so Black's key;
    // at k = 4 it gives 0, White's. Pawns on that row were rejected above, so the key cannot stand
    // for a real pawn.
    for (int k = 1; k <= current && k < LINE_SIZE; k++)
        if (p.line[k] == 0) hash ^= zobrist[p.side ^ ((current - k + 1) & 1)][PAWN][0];
    return p.hash == (hash ^ p.castling_key);
}

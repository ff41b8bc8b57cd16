// Board: the Position record and the game's position, the Move word, Zobrist
// keys, make/unmake, FEN reading and writing, the coordinate text of a move.
#pragma once

#include <cstdint>

// A function kept out of line: a short common path split from a long rare
// one pays only while the compiler does not merge the two back together.
#define OUT_OF_LINE __attribute__((noinline))

typedef int Square;        // 0 = a8 ... 7 = h8 ... 56 = a1 ... 63 = h1
typedef uint32_t Move;     // 0 is the null move and "no move"

// Piece types
constexpr int NO_PIECE = 0, PAWN = 1, KNIGHT = 2, BISHOP = 3, ROOK = 4, QUEEN = 5, KING = 6;
// Colours
constexpr int WHITE = 0, BLACK = 1, NO_COLOUR = 2;

// Castling-rights bits
constexpr int CASTLE_WHITE_QUEENSIDE = 1, CASTLE_WHITE_KINGSIDE = 2;
constexpr int CASTLE_BLACK_QUEENSIDE = 4, CASTLE_BLACK_KINGSIDE = 8;

// Each colour's castling geometry: the king's home square and, for castling
// toward the h-file (kingside) and toward the a-file (queenside), the right
// and the rook's home corner. The king goes two squares toward the rook.
struct CastlingHome {
    int king;
    int kingside_right, queenside_right;
    int kingside_rook, queenside_rook;
};
constexpr CastlingHome castling_home[2] = {
    {60, CASTLE_WHITE_KINGSIDE, CASTLE_WHITE_QUEENSIDE, 63, 56},
    {4, CASTLE_BLACK_KINGSIDE, CASTLE_BLACK_QUEENSIDE, 7, 0},
};
inline int castling_rights_of(int colour) {
    return castling_home[colour].kingside_right | castling_home[colour].queenside_right;
}

// How one castling right is played in the position at hand, set up with it
// (read_fen): standard chess has the corners' rooks and the king on the
// e-file; Chess960 any king between its two rooks on the back rank. Either
// way the king ends on the g- or c-file and the rook on the f- or d-file.
// The table is indexed by the right's bit number: 0 white toward the a-file,
// 1 white toward the h-file, 2 and 3 black's.
struct CastlingRule {
    uint64_t empty;   // squares that must be empty: all the king and rook cross or land on, less their own
    uint64_t safe;    // squares no enemy may attack: the king's, those it crosses, its target
    int8_t rook;      // the rook's square
    int8_t rook_to;
    int8_t king_to;
    // The move word's destination: the king's target in standard chess, the
    // rook's square in Chess960, whose move text is the king taking its rook.
    int8_t word_to;
};
inline int castling_rule_index(int colour, bool kingside) { return colour * 2 + (kingside ? 1 : 0); }

// Move word flags
constexpr Move MOVE_KINGSIDE = 0x08000000u;
constexpr Move MOVE_QUEENSIDE = 0x10000000u;
constexpr Move MOVE_EN_PASSANT = 0x20000000u;
constexpr Move MOVE_CAPTURE = 0x40000000u;
constexpr Move MOVE_PROMOTION = 0x80000000u;
constexpr Move MOVE_CASTLING = MOVE_KINGSIDE | MOVE_QUEENSIDE;

inline int move_to(Move m) { return int(m & 63); }
inline int move_from(Move m) { return int((m >> 6) & 63); }
inline int move_placed(Move m) { return int((m >> 12) & 7); }
inline bool move_is_capture(Move m) { return (m & MOVE_CAPTURE) != 0; }
inline bool move_is_promotion(Move m) { return int32_t(m) < 0; }
inline bool move_is_castling(Move m) { return (m & MOVE_CASTLING) != 0; }
inline bool move_is_en_passant(Move m) { return (m & MOVE_EN_PASSANT) != 0; }
inline Move move_make(int from, int to, int placed) { return Move(from << 6 | to | placed << 12); }

inline int square_row(int sq) { return sq >> 3; }   // row 0 is rank 8
inline int square_file(int sq) { return sq & 7; }   // file 0 is the a-file
#if defined(__i386__)
// 32-bit x86 shifts a 64-bit word by a variable count in several steps and
// branches; a table of the 64 bits is one load there.
struct SquareBits {
    uint64_t bit[64];
};
constexpr SquareBits build_square_bits() {
    SquareBits bits{};
    for (int sq = 0; sq < 64; sq++) bits.bit[sq] = uint64_t(1) << sq;
    return bits;
}
inline constexpr SquareBits square_bits = build_square_bits();
constexpr uint64_t square_bit(int sq) { return square_bits.bit[sq]; }
#else
constexpr uint64_t square_bit(int sq) { return uint64_t(1) << sq; }
#endif
// Bit sets of the a- and h-files.
constexpr uint64_t FILE_A_BITS = 0x0101010101010101ull;
constexpr uint64_t FILE_H_BITS = FILE_A_BITS << 7;
// The lowest square of a non-empty bit set. The 32-bit x86 compiler would
// call a library routine for the 64-bit scan, so there it scans the halves.
inline int square_first(uint64_t bits) {
#if defined(__i386__)
    const uint32_t low = uint32_t(bits);
    return low ? __builtin_ctz(low) : 32 + __builtin_ctz(uint32_t(bits >> 32));
#else
    return __builtin_ctzll(bits);
#endif
}

constexpr int piece_value[8] = {0, 1000, 3000, 3000, 5000, 10000, 1000000, 0};
constexpr int pawn_step[2] = {-8, 8};
extern const char *const square_name[64];

// Capacities of the game line and of the search below it, kept together:
// every array indexed by search ply, or by game ply plus search ply, is sized
// from these.
// - The search: nodes deeper than MAX_SEARCH_PLY only evaluate, so moves are
//   made and lists generated at plies up to MAX_SEARCH_PLY; arrays indexed by
//   ply (lines, killers, the move lists' starts) have MAX_PLY entries.
// - The game line holds MAX_GAME_MOVES game moves (play_move refuses one more;
//   an interface keeps games of up to 1000 half-moves) and below them a search
//   line: positions 0 .. LINE_SIZE - 1. A front end that takes longer games
//   makes room with forget_oldest_game_moves.
constexpr int MAX_SEARCH_PLY = 96;
constexpr int MAX_PLY = 100;
constexpr int MAX_GAME_MOVES = 1000;
constexpr int LINE_SIZE = MAX_GAME_MOVES + MAX_SEARCH_PLY + 3;
constexpr int UNDO_SIZE = LINE_SIZE + 2;

// What unmake_move needs beyond the move word: the keys before the move,
// which it puts back rather than undoing each piece's part of them, and the
// captured piece and the castling rights.
struct UndoRecord {
    uint64_t hash;
    uint64_t eval_key;
    int8_t captured_square;
    int8_t captured_piece;
    int8_t captured_slot;
    int8_t castling_before;
};

struct Position {
    int32_t piece[64];
    int32_t colour[64];
    int32_t slot_of[64];
    int32_t square_of[32];
    int32_t first_slot[2];
    int32_t last_slot[2];
    int32_t piece_count[2][8];
    int32_t material[2];
    int32_t pawns_on_file[2][8];
    int32_t castling;
    int32_t side;
    int32_t opponent;
    int32_t castlings_made[2];
    int32_t king_square[2];
    int32_t fen_ep_square;
    uint64_t hash;
    // The pieces' part of the evaluation cache's key: for every piece its
    // Zobrist key and the key of its slot on its square (eval_keys).
    uint64_t eval_key;
    // The placement once more as bit sets (bit s for square s), by colour and
    // type and of all pieces, for the attack tests.
    uint64_t piece_bits[2][8];
    uint64_t occupied_bits;
    // GameLine
    int32_t game_ply;
    int32_t ply;                    // depth below the game position, 0 outside a search
    int32_t line_length;
    Move line[LINE_SIZE];           // entry 0 unused
    uint64_t line_hash[LINE_SIZE];  // entry 0 never written
    UndoRecord undo[UNDO_SIZE];
    int32_t learning_done;
    // Castling as the position was set up: the rules of the four rights, the
    // king's home square of each colour, for each square the rights that a
    // rook leaving it or taken on it gives up, whether the game is Chess960,
    // whether its rights were read as Shredder-FEN file letters, and the key
    // that tells its castling apart in hash and eval_key (0 in standard chess,
    // where the rules are always the same).
    CastlingRule castling_rule[4];
    int8_t castling_king[2];
    int8_t rook_rights[64];
    int32_t chess960;
    int32_t shredder_letters;
    uint64_t castling_key;
};

extern uint64_t zobrist[2][8][64];

// The keys of the evaluation cache's key beside the Zobrist keys: one for
// each slot on each square (the evaluation walks the pieces in slot order)
// and one for each castling state (the rights bits, then 16 and 32 for white
// and black having castled). Fixed numbers, the same in every build.
struct EvalKeys {
    uint64_t slot_square[32][64];
    uint64_t castling_state[64];
};

constexpr uint64_t splitmix_next(uint64_t *state) {
    uint64_t z = (*state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

constexpr EvalKeys build_eval_keys() {
    EvalKeys keys{};
    uint64_t state = 0x5EED0F5105C0DEull;
    for (int slot = 0; slot < 32; slot++)
        for (int sq = 0; sq < 64; sq++) keys.slot_square[slot][sq] = splitmix_next(&state);
    for (int c = 0; c < 64; c++) keys.castling_state[c] = splitmix_next(&state);
    return keys;
}

inline constexpr EvalKeys eval_keys = build_eval_keys();

// The keys of a Chess960 position's castling: one for the game being
// Chess960 and one for each square a castling right's rook stands on.
struct CastlingKeys {
    uint64_t chess960;
    uint64_t rook[64];
};

constexpr CastlingKeys build_castling_keys() {
    CastlingKeys keys{};
    uint64_t state = 0x960C0A571E5ull;
    keys.chess960 = splitmix_next(&state);
    for (int sq = 0; sq < 64; sq++) keys.rook[sq] = splitmix_next(&state);
    return keys;
}

inline constexpr CastlingKeys castling_keys = build_castling_keys();

// Incremental removal and placement of one piece, shared by the set-up and
// by make/unmake, in two layers: the placement (squares, slot, counters and
// bit sets) and the piece's keys (hash and eval_key). Unmake moves pieces by
// their placement alone: it puts back the keys that make saved.
// Removes the piece on square (whose slot is slot) with all its counters.
inline void lift_placement(Position &pos, int type, int colour, int square, int slot) {
    pos.piece[square] = NO_PIECE;
    pos.colour[square] = NO_COLOUR;
    pos.slot_of[square] = -1;
    pos.square_of[slot] = -1;
    pos.material[colour] -= piece_value[type];
    pos.piece_count[colour][type]--;
    if (type == PAWN) pos.pawns_on_file[colour][square_file(square)]--;
    pos.piece_bits[colour][type] ^= square_bit(square);
    pos.occupied_bits ^= square_bit(square);
}

// Places a piece on an empty square with the given slot and all its counters.
inline void drop_placement(Position &pos, int type, int colour, int square, int slot) {
    pos.piece[square] = type;
    pos.colour[square] = colour;
    pos.slot_of[square] = slot;
    pos.square_of[slot] = square;
    pos.material[colour] += piece_value[type];
    pos.piece_count[colour][type]++;
    if (type == PAWN) pos.pawns_on_file[colour][square_file(square)]++;
    else if (type == KING) pos.king_square[colour] = square;
    pos.piece_bits[colour][type] ^= square_bit(square);
    pos.occupied_bits ^= square_bit(square);
}

// Moves a piece from one square to an empty one, keeping its slot: a lift and
// a drop of the same piece, without the counters that they would change and
// change back.
inline void shift_placement(Position &pos, int type, int colour, int from, int to, int slot) {
    pos.piece[from] = NO_PIECE;
    pos.colour[from] = NO_COLOUR;
    pos.slot_of[from] = -1;
    pos.piece[to] = type;
    pos.colour[to] = colour;
    pos.slot_of[to] = slot;
    pos.square_of[slot] = to;
    if (type == PAWN) {
        pos.pawns_on_file[colour][square_file(from)]--;
        pos.pawns_on_file[colour][square_file(to)]++;
    } else if (type == KING) {
        pos.king_square[colour] = to;
    }
    uint64_t bits = square_bit(from) | square_bit(to);
    pos.piece_bits[colour][type] ^= bits;
    pos.occupied_bits ^= bits;
}

// The keys of a piece in slot on square, in or out of both keys.
inline void toggle_piece_keys(Position &pos, int type, int colour, int square, int slot) {
    pos.hash ^= zobrist[colour][type][square];
    pos.eval_key ^= zobrist[colour][type][square] ^ eval_keys.slot_square[slot][square];
}

inline void lift_piece(Position &pos, int type, int colour, int square, int slot) {
    lift_placement(pos, type, colour, square, slot);
    toggle_piece_keys(pos, type, colour, square, slot);
}

inline void drop_piece(Position &pos, int type, int colour, int square, int slot) {
    drop_placement(pos, type, colour, square, slot);
    toggle_piece_keys(pos, type, colour, square, slot);
}

inline void shift_piece(Position &pos, int type, int colour, int from, int to, int slot) {
    shift_placement(pos, type, colour, from, to, slot);
    uint64_t z = zobrist[colour][type][from] ^ zobrist[colour][type][to];
    pos.hash ^= z;
    pos.eval_key ^= z ^ eval_keys.slot_square[slot][from] ^ eval_keys.slot_square[slot][to];
}

// position.cpp
void ensure(bool condition);                      // aborts the process when false
void put_piece(Position &pos, int type, int colour, int square, int slot);
int square_from_text(const char *text);           // -1 when the first two characters name no square
Move last_move(const Position &pos);
void init_zobrist();                              // the keys, the same in every run
// Recounts everything that make_move and unmake_move keep incrementally. The
// checking build (PELGRIN_CHECKS) runs it after every make and unmake.
bool board_is_consistent(const Position &pos);
// The evaluation key of the pieces computed afresh, which make and unmake keep in eval_key.
uint64_t eval_key_of_pieces(const Position &pos);

// make_move.cpp. Neither tests legality; both abort through ensure when they
// find the Position inconsistent.
void make_move(Position &pos, Move m);     // m = 0 is the null move
void unmake_move(Position &pos, Move m);   // m is the word given to the matching make_move
bool play_move(Position &pos, Move m);
// Drops the first count game moves (0 < count < game_ply, outside the search)
// so that a longer game fits: the moves, keys and undo records after them
// move down, and the game goes on as if it had started count plies later,
// with game_ply and line_length count lower. The draw test reads at most the
// last 50 positions and the game learning's score test the last 20 or so, so
// a line that keeps a few hundred plays on as before; only the weights that
// the game learning adjusts are then those of the positions kept.
void forget_oldest_game_moves(Position &pos, int count);

// fen.cpp
constexpr int FEN_BUFFER_SIZE = 256;
extern const char *const start_fen;
// With chess960 the castling rights are read as Shredder-FEN (the rooks' file
// letters, "HAha") or X-FEN ("KQkq", the outermost rook on that side, a file
// letter for an inner one), each naming a rook on its back rank with the
// king between; the castling moves' words then name the rook's square.
bool read_fen(Position &pos, const char *text, bool chess960 = false);
// A Chess960 position's rights come out in the form they were read in
// (shredder_letters), kingside before queenside.
void write_fen(const Position &pos, char *out);   // out holds at least 82 characters
void new_game(Position &pos);

// move_text.cpp
char *move_text(Move m, char *out);               // out holds at least 6 characters

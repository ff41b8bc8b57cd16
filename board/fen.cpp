// Reading a position from FEN text and writing the short FEN-like key text.
#include "board/board.h"
#include "platform/platform.h"

#include <cstring>

// Turns FEN text into a Position and a Position back into a short text key. Reading works on a
// private copy of the text: the copy is cut into up to four fields, and each field has its own
// reader, which fills the cleared Position or refuses. The readers run in field order because the
// en passant test looks at the pieces and the side already read. A refusal in any of them makes
// read_fen put the previous Position back. Writing walks the board from a8 to h1 and drops
// trailing dashes, so its text can have fewer fields than a full FEN.
const char *const start_fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

struct FenCharacter {
    char letter;
    int colour;
    int type;
    // Squares to move on after this character: 1 for a piece, the digit's value for a run of empty
    // squares, 0 for the slash.
    int advance;
};

constexpr FenCharacter fen_characters[21] = {
    {'p', BLACK, PAWN, 1}, {'n', BLACK, KNIGHT, 1}, {'b', BLACK, BISHOP, 1},
    {'r', BLACK, ROOK, 1}, {'q', BLACK, QUEEN, 1},  {'k', BLACK, KING, 1},
    {'P', WHITE, PAWN, 1}, {'N', WHITE, KNIGHT, 1}, {'B', WHITE, BISHOP, 1},
    {'R', WHITE, ROOK, 1}, {'Q', WHITE, QUEEN, 1},  {'K', WHITE, KING, 1},
    {'1', NO_COLOUR, NO_PIECE, 1}, {'2', NO_COLOUR, NO_PIECE, 2}, {'3', NO_COLOUR, NO_PIECE, 3},
    {'4', NO_COLOUR, NO_PIECE, 4}, {'5', NO_COLOUR, NO_PIECE, 5}, {'6', NO_COLOUR, NO_PIECE, 6},
    {'7', NO_COLOUR, NO_PIECE, 7}, {'8', NO_COLOUR, NO_PIECE, 8}, {'/', NO_COLOUR, NO_PIECE, 0},
};

constexpr char piece_letter[2][8] = {{0, 'P', 'N', 'B', 'R', 'Q', 'K', 0}, {0, 'p', 'n', 'b', 'r', 'q', 'k', 0}};
// One past each colour's last slot: white has slots 0 to 15, black 16 to 31, so a seventeenth
// piece of a colour is refused.
constexpr int slot_limit[2] = {16, 32};

// Castling letters in the order write_fen gives them: right, letter, king and
// rook home squares, colour.
struct CastlingLetter {
    int right;
    char letter;
    int king;
    int rook;
    int colour;
};
constexpr CastlingLetter castling_letters[4] = {
    {castling_home[WHITE].queenside_right, 'Q', castling_home[WHITE].king, castling_home[WHITE].queenside_rook, WHITE},
    {castling_home[WHITE].kingside_right, 'K', castling_home[WHITE].king, castling_home[WHITE].kingside_rook, WHITE},
    {castling_home[BLACK].queenside_right, 'q', castling_home[BLACK].king, castling_home[BLACK].queenside_rook, BLACK},
    {castling_home[BLACK].kingside_right, 'k', castling_home[BLACK].king, castling_home[BLACK].kingside_rook, BLACK},
};

constexpr int MAX_FEN_TOKENS = 4;

static const FenCharacter *fen_character(char c) {
    for (const FenCharacter &f : fen_characters)
        if (f.letter == c) return &f;
    return nullptr;
}

// The squares of one row from a to b, both included, in either order.
static uint64_t row_span(int a, int b) {
    uint64_t bits = 0;
    for (int sq = a < b ? a : b, last = a < b ? b : a; sq <= last; sq++) bits |= square_bit(sq);
    return bits;
}

// The rule of the right of colour toward kingside with the king on king and
// the rook on rook.
static void castling_rule_set(Position &pos, int colour, bool kingside, int king, int rook) {
    const int row = castling_home[colour].king & ~7;
    CastlingRule &rule = pos.castling_rule[castling_rule_index(colour, kingside)];
    rule.rook = int8_t(rook);
    rule.king_to = int8_t(row + (kingside ? 6 : 2));
    rule.rook_to = int8_t(row + (kingside ? 5 : 3));
    rule.word_to = pos.chess960 ? rule.rook : rule.king_to;
    rule.safe = row_span(king, rule.king_to);
    rule.empty = (rule.safe | row_span(rook, rule.rook_to)) & ~(square_bit(king) | square_bit(rook));
}

// Standard chess: kings on the e-file, rooks in the corners.
static void castling_rules_standard(Position &pos) {
    for (int colour = WHITE; colour <= BLACK; colour++) {
        const CastlingHome &home = castling_home[colour];
        castling_rule_set(pos, colour, true, home.king, home.kingside_rook);
        castling_rule_set(pos, colour, false, home.king, home.queenside_rook);
        pos.castling_king[colour] = int8_t(home.king);
        pos.rook_rights[home.kingside_rook] = int8_t(home.kingside_right);
        pos.rook_rights[home.queenside_rook] = int8_t(home.queenside_right);
    }
}

static void position_clear(Position &pos) {
    memset(&pos, 0, sizeof pos);
    for (int sq = 0; sq < 64; sq++) {
        pos.colour[sq] = NO_COLOUR;
        pos.slot_of[sq] = -1;
    }
    for (int slot = 0; slot < 32; slot++) pos.square_of[slot] = -1;
    pos.side = WHITE;
    pos.opponent = BLACK;
    pos.first_slot[WHITE] = 0;
    pos.first_slot[BLACK] = 16;
    pos.last_slot[WHITE] = 0;   // next free slot while the pieces are placed
    pos.last_slot[BLACK] = 16;
    castling_rules_standard(pos);
}

// Splits buffer in place at blanks and newlines; returns the number of tokens kept.
static int fen_split(char *buffer, char **tokens) {
    int count = 0;
    char *cursor = buffer;
    char *token;
    while (count < MAX_FEN_TOKENS && (token = text_next_token(&cursor))) tokens[count++] = token;
    return count;
}

static bool fen_read_placement(Position &pos, const char *text) {
    int index = 0;
    for (const char *c = text; *c; c++) {
        const FenCharacter *f = fen_character(*c);
        if (!f) return false;
        if (f->type != NO_PIECE) {
            if (index > 63 || pos.last_slot[f->colour] >= slot_limit[f->colour] || pos.piece[index] != NO_PIECE)
                return false;
            // A pawn on the first or last rank would step off the board.
            if (f->type == PAWN && (square_row(index) == 0 || square_row(index) == 7)) return false;
            put_piece(pos, f->type, f->colour, index, pos.last_slot[f->colour]);
            pos.last_slot[f->colour]++;
        }
        index += f->advance;
    }
    // Turns the next free slot into the last one used: 16 white pieces leave 16 here, which
    // becomes 15.
    pos.last_slot[WHITE]--;
    pos.last_slot[BLACK]--;
    return pos.piece_count[WHITE][KING] == 1 && pos.piece_count[BLACK][KING] == 1;
}

static bool fen_read_side(Position &pos, const char *text) {
    if (text[0] == 0 || text[1] != 0) return false;
    if (text[0] == 'b') {
        pos.side = BLACK;
        pos.opponent = WHITE;
    } else if (text[0] != 'w' && text[0] != '-') {
        return false;
    }
    return true;
}

static bool fen_read_castling(Position &pos, const char *text) {
    // position_clear has already left the rights at zero, so a dash needs no work.
    if (strcmp(text, "-") == 0) return true;
    for (const char *c = text; *c; c++) {
        int right = 0;
        for (const CastlingLetter &l : castling_letters)
            if (l.letter == *c) right = l.right;
        if (!right) return false;
        // A repeated letter sets the same bit again and does no harm.
        pos.castling |= right;
    }
    return true;
}

static bool own_rook(const Position &pos, int colour, int sq) {
    return pos.piece[sq] == ROOK && pos.colour[sq] == colour;
}

// The rook of colour on its back rank that a Chess960 castling letter names:
// K and Q the outermost toward the h- and a-file, a file letter the rook on
// that file; -1 when there is none.
static int chess960_letter_rook(const Position &pos, int colour, char letter, int king) {
    const int row = king & ~7;
    const char upper = colour == WHITE ? letter : char(letter - 'a' + 'A');
    if (upper == 'K' || upper == 'Q') {
        const bool kingside = upper == 'K';
        for (int file = kingside ? 7 : 0; file != square_file(king); file += kingside ? -1 : 1)
            if (own_rook(pos, colour, row + file)) return row + file;
        return -1;
    }
    if (upper < 'A' || upper > 'H') return -1;
    return own_rook(pos, colour, row + upper - 'A') ? row + upper - 'A' : -1;
}

// Chess960 rights: each names a rook of its colour on the back rank, the king
// there too, and at most one rook on each side of the king.
static bool fen_read_castling_chess960(Position &pos, const char *text) {
    for (int sq = 0; sq < 64; sq++) pos.rook_rights[sq] = 0;
    pos.shredder_letters = 1;
    if (strcmp(text, "-") == 0) return true;
    for (const char *c = text; *c; c++) {
        const int colour = *c >= 'A' && *c <= 'Z' ? WHITE : BLACK;
        const int king = pos.king_square[colour];
        if ((king & ~7) != (castling_home[colour].king & ~7)) return false;
        const int rook = chess960_letter_rook(pos, colour, *c, king);
        if (rook < 0 || rook == king) return false;
        if (strchr("KQkq", *c)) pos.shredder_letters = 0;
        const bool kingside = square_file(rook) > square_file(king);
        const int index = castling_rule_index(colour, kingside), right = 1 << index;
        if ((pos.castling & right) && pos.castling_rule[index].rook != rook) return false;
        pos.castling |= right;
        pos.castling_king[colour] = int8_t(king);
        pos.rook_rights[rook] = int8_t(right);
        castling_rule_set(pos, colour, kingside, king, rook);
    }
    return true;
}

// The key of a Chess960 position's castling, into both keys.
static void castling_key_set(Position &pos) {
    if (!pos.chess960) return;
    uint64_t key = castling_keys.chess960;
    for (int index = 0; index < 4; index++)
        if (pos.castling & (1 << index)) key ^= castling_keys.rook[pos.castling_rule[index].rook];
    pos.castling_key = key;
    pos.hash ^= key;
    pos.eval_key ^= key;
}

static bool fen_read_en_passant(Position &pos, const char *text) {
    if (strcmp(text, "-") == 0) return true;
    int sq = square_from_text(text);
    if (sq < 0) return false;
    // The square must lie on the rank a double push skips: 16 to 23 with white to move, 40 to 47
    // with black. This also keeps both neighbours below on the board.
    int low = pos.side == WHITE ? 16 : 40;
    if (sq < low || sq > low + 7) return false;
    // With white to move and e6 (20), behind is 28 (e5), which must hold the black pawn, and ahead
    // is 12 (e7), its origin, which must be empty.
    int behind = sq - pawn_step[pos.side], ahead = sq + pawn_step[pos.side];
    if (pos.piece[behind] != PAWN || pos.colour[behind] != pos.opponent) return false;
    if (pos.piece[sq] != NO_PIECE || pos.piece[ahead] != NO_PIECE) return false;
    pos.fen_ep_square = sq;
    return true;
}

static bool fen_parse(Position &pos, char *buffer) {
    char *tokens[MAX_FEN_TOKENS];
    int count = fen_split(buffer, tokens);
    if (count < 1 || !fen_read_placement(pos, tokens[0])) return false;
    if (count >= 2 && !fen_read_side(pos, tokens[1])) return false;
    if (count >= 3 && !(pos.chess960 ? fen_read_castling_chess960(pos, tokens[2]) : fen_read_castling(pos, tokens[2])))
        return false;
    if (count >= 4 && !fen_read_en_passant(pos, tokens[3])) return false;
    castling_key_set(pos);
    return true;
}

bool read_fen(Position &pos, const char *text, bool chess960) {
    if (!text) return false;
    // A text that does not fit the buffer is refused rather than cut short.
    char buffer[FEN_BUFFER_SIZE];
    int length = 0;
    while (length < FEN_BUFFER_SIZE && text[length]) length++;
    if (length >= FEN_BUFFER_SIZE) return false;
    memcpy(buffer, text, size_t(length) + 1);

    static Position saved;
    saved = pos;
    position_clear(pos);
    pos.chess960 = chess960;
    if (chess960) {
        pos.shredder_letters = 1;
        for (int sq = 0; sq < 64; sq++) pos.rook_rights[sq] = 0;
    }
    if (!fen_parse(pos, buffer)) {
        pos = saved;
        return false;
    }
    return true;
}

static char *write_castling(const Position &pos, char *p) {
    for (const CastlingLetter &l : castling_letters)
        if ((pos.castling & l.right) && pos.piece[l.king] == KING && pos.colour[l.king] == l.colour &&
            pos.piece[l.rook] == ROOK && pos.colour[l.rook] == l.colour)
            *p++ = l.letter;
    return p;
}

// Whether no other rook of colour stands beyond rook, away from the king.
static bool outermost_rook(const Position &pos, int colour, int rook, bool kingside) {
    for (int sq = kingside ? rook + 1 : rook - 1; (sq & ~7) == (rook & ~7); sq += kingside ? 1 : -1)
        if (pos.piece[sq] == ROOK && pos.colour[sq] == colour) return false;
    return true;
}

// The rights still playable, white's before black's, kingside first: the
// rook's file letter, or in X-FEN K or Q for the outermost rook.
static char *write_castling_chess960(const Position &pos, char *p) {
    constexpr int order[4] = {1, 0, 3, 2};
    for (int index : order) {
        const int colour = index >> 1, king = pos.castling_king[colour];
        const bool kingside = index & 1;
        const CastlingRule &rule = pos.castling_rule[index];
        if (!(pos.castling & (1 << index)) || pos.piece[king] != KING || pos.colour[king] != colour ||
            pos.piece[rule.rook] != ROOK || pos.colour[rule.rook] != colour)
            continue;
        char letter = char('A' + square_file(rule.rook));
        if (!pos.shredder_letters && outermost_rook(pos, colour, rule.rook, kingside)) letter = kingside ? 'K' : 'Q';
        *p++ = colour == WHITE ? letter : char(letter - 'A' + 'a');
    }
    return p;
}

void write_fen(const Position &pos, char *out) {
    char *p = out;
    for (int row = 0; row < 8; row++) {
        int empty = 0;
        for (int file = 0; file < 8; file++) {
            int sq = row * 8 + file;
            if (pos.piece[sq] == NO_PIECE) {
                empty++;
                continue;
            }
            if (empty) *p++ = char('0' + empty);
            empty = 0;
            *p++ = piece_letter[pos.colour[sq]][pos.piece[sq]];
        }
        if (empty) *p++ = char('0' + empty);
        if (row < 7) *p++ = '/';
    }

    *p++ = ' ';
    *p++ = pos.side == WHITE ? 'w' : 'b';

    *p++ = ' ';
    char *rights = p;
    p = pos.chess960 ? write_castling_chess960(pos, p) : write_castling(pos, p);
    if (p == rights) *p++ = '-';

    // Follows any pawn move, not only a double push, and names the square
    // behind the pawn's origin as seen from the side now to move.
    *p++ = ' ';
    Move m = last_move(pos);
    if (move_placed(m) == PAWN) {
        const char *name = square_name[move_from(m) + pawn_step[pos.side]];
        *p++ = name[0];
        *p++ = name[1];
    } else {
        *p++ = '-';
    }

    while (p > out && (p[-1] == '-' || p[-1] == ' ')) p--;
    *p = 0;
}

void new_game(Position &pos) { read_fen(pos, start_fen); }

// Reading coordinate move text (the interface's and the book's moves) into
// the legal move it names.
#include <cctype>
#include <cstring>

#include "movegen/movegen.h"

// The piece chosen by the fifth character of a promotion text.
static int promotion_piece(const char *text, size_t length) {
    if (length <= 4) return QUEEN;
    switch (tolower(static_cast<unsigned char>(text[4]))) {
    case 'n': return KNIGHT;
    case 'b': return BISHOP;
    case 'r': return ROOK;
    default: return QUEEN;
    }
}

bool parse_move_text(Position &pos, MoveStack &move_stack, const char *text, Move *out) {
    size_t length = strlen(text);
    int from = -1, to = -1;
    if (length >= 4) {
        from = square_from_text(text);
        to = square_from_text(text + 2);
    }
    if (from < 0 || to < 0) {
        // Castling words, lower case only: the words of the castling moves
        // (in Chess960 their destination is the rook's square).
        bool kingside = strcmp(text, "o-o") == 0;
        if (!kingside && strcmp(text, "o-o-o") != 0) return false;
        from = pos.castling_king[pos.side];
        to = pos.castling_rule[castling_rule_index(pos.side, kingside)].word_to;
    }

    generate_moves(pos, move_stack);
    for (int i = move_stack.list_start[pos.ply]; i < move_stack.list_start[pos.ply + 1]; i++) {
        Move m = move_stack.moves[i];
        if (move_from(m) != from || move_to(m) != to) continue;
        // The generator offers only queen and knight promotions; the text may
        // ask for any of the four.
        if (move_is_promotion(m)) m = (m & ~Move(7 << 12)) | Move(promotion_piece(text, length)) << 12;
        *out = m;
        return true;
    }
    return false;
}

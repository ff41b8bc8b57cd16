// Fuzz target: a move text in a position. The first line is a FEN (read as
// a Chess960 FEN when standard chess refuses it, the initial position when
// both do), the rest the move text. A Chess960 FEN written back must read as
// the same rights and keys. An accepted move must be legal, written back as
// text that reads as the same move, and playable.
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/engine.h"
#include "board/board.h"
#include "fuzz_support.h"
#include "movegen/movegen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_init_engine();
    std::string input(reinterpret_cast<const char *>(data), size);
    size_t newline = input.find('\n');
    std::string fen = input.substr(0, newline);
    std::string text = newline == std::string::npos ? "" : input.substr(newline + 1);
    new_game(game);
    game.ply = 0;
    if (!read_fen(game, fen.c_str())) {
        if (read_fen(game, fen.c_str(), true)) {
            const Position read = game;
            char written[FEN_BUFFER_SIZE];
            write_fen(read, written);
            if (!read_fen(game, written, true) || game.castling != read.castling || game.hash != read.hash) abort();
            game = read;
        } else {
            new_game(game);
        }
    }
    Move move;
    if (!parse_move_text(game, game_lists, text.c_str(), &move)) return 0;
    char written[8];
    Move again;
    if (!parse_move_text(game, game_lists, move_text(move, written), &again) || again != move) abort();
    uint64_t hash = game.hash;
    if (!play_move(game, move)) return 0;
    if (game.hash == hash) abort();
    return 0;
}

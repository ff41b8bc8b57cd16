// pelgrin-bookgen: writes an opening book of random legal lines, for
// measuring how the book reader scales with the size of its input.
//   pelgrin-bookgen LINES [PLIES] [SEED]   the book on standard output
// Every line is PLIES moves long (16 by default, fewer where the game ends).
#include <cstdio>
#include <cstdlib>

#include "engine/engine.h"
#include "search/search.h"
#include "movegen/movegen.h"

constexpr int DEFAULT_PLIES = 16;

static uint32_t generator_state;

// A generator of its own, so that a book does not depend on the engine's.
static uint32_t book_gen_next() {
    generator_state ^= generator_state << 13;
    generator_state ^= generator_state >> 17;
    generator_state ^= generator_state << 5;
    return generator_state;
}

static void book_gen_line(int plies) {
    new_game(game);
    for (int i = 0; i < plies; i++) {
        generate_moves(game, game_lists);
        int first = game_lists.list_start[game.ply], count = game_lists.list_start[game.ply + 1] - first;
        if (count == 0) break;
        Move move = game_lists.moves[first + int(book_gen_next() % uint32_t(count))];
        char text[8];
        printf(i ? " %s" : "%s", move_text(move, text));
        if (!play_move(game, move)) break;
    }
    printf("\n");
}

int main(int argc, char **argv) {
    if (argc < 2 || argc > 4) {
        fprintf(stderr, "usage: pelgrin-bookgen LINES [PLIES] [SEED]\n");
        return 2;
    }
    long lines = strtol(argv[1], nullptr, 10);
    int plies = argc > 2 ? atoi(argv[2]) : DEFAULT_PLIES;
    generator_state = argc > 3 ? uint32_t(strtoul(argv[3], nullptr, 10)) : 1u;
    if (generator_state == 0) generator_state = 1;
    if (plies < 1 || plies > 300) plies = DEFAULT_PLIES;
    init_engine();
    for (long i = 0; i < lines; i++) book_gen_line(plies);
    return 0;
}

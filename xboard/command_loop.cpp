// The engine process: start-up, the command loop with its protocol replies,
// and the end, which saves the learn file.
#include <cstdio>
#include <cstring>

#include "book/book.h"
#include "xboard/xboard.h"
#include "eval/eval.h"
#include "movegen/movegen.h"
#include "platform/platform.h"
#include "search/search.h"

int force_mode = 0;
Move redo_moves[LINE_SIZE];
SearchLimits xboard_limits;

// The rest of the line up to the newline, or null when nothing is left.
static char *rest_of_line(char *cursor) {
    char *newline = strchr(cursor, '\n');
    if (newline) *newline = 0;
    return *cursor ? cursor : nullptr;
}

// Thinks and plays the engine's move; false when there is none to play.
static bool engine_move() {
    RootMoveRecord result;
    if (!think(engine_worker(), game, xboard_limits, &result)) return false;
    if (!play_move(game, result.move)) return false;
    char text[8];
    printf("move %s\n", move_text(result.move, text));
    return true;
}

static void command_undo() {
    if (game.game_ply <= 0) return;
    int k = game.game_ply;
    Move m = game.line[k];
    unmake_move(game, m);
    // Move generation at the game position clears this line entry again, so
    // "redo" replays the copy kept here.
    game.line[k] = m;
    redo_moves[k] = m;
    game.game_ply--;
    game.ply = 0;
}

static void command_redo() {
    if (game.game_ply >= game.line_length) return;
    make_move(game, redo_moves[game.game_ply + 1]);
    game.game_ply++;
    game.ply = 0;
}

// Takes back the user's last move and the engine's answer to it.
static void command_remove() {
    command_undo();
    command_undo();
}

static void command_new() {
    new_game(game);
    clock_reset(xboard_limits.clock);
    // The interface starts each game with "new" after "force" and then sends
    // only the user's first move, which the engine must answer.
    force_mode = 0;
    engine_new_game_save();
}

static void command_deb(char *token) {
    int64_t n = token ? parse_number(token) : 0;
    const char *fen = n >= 1 && n <= 10 ? deb_positions[n - 1] : "";
    if (read_fen(game, fen)) clock_reset(xboard_limits.clock);
    else fputs("#error\n", stderr);
}

int command_execute(char *line) {
    char *cursor = line;
    char *token = text_next_token(&cursor);
    if (!token) return 1;
    if (!strcmp(token, "quit")) return 0;
    if (!strcmp(token, "st")) {
        clock_command_st(xboard_limits.clock, text_next_token(&cursor));
        return 1;
    }
    if (!strcmp(token, "time")) {
        if (!clock_command_time(xboard_limits.clock, text_next_token(&cursor))) fputs("#error time value\n", stderr);
        return 1;
    }
    if (!strcmp(token, "score")) {
        // Tables of its own: the command runs outside any search.
        static EvalState score_tables;
        prepare_evaluation(game, score_tables);
        printf("# %d\n", evaluate(game, score_tables, -SCORE_INFINITE, SCORE_INFINITE));
        return 1;
    }
    if (!strcmp(token, "force")) {
        force_mode = 1;
        return 1;
    }
    if (!strcmp(token, "undo")) {
        command_undo();
        return 1;
    }
    if (!strcmp(token, "redo")) {
        command_redo();
        return 1;
    }
    if (!strcmp(token, "remove")) {
        command_remove();
        return 1;
    }
    if (!strcmp(token, "new")) {
        command_new();
        return 1;
    }
    if (!strcmp(token, "protover")) {
        printf("feature done=1\n");
        return 1;
    }
    if (!strcmp(token, "deb")) {
        command_deb(text_next_token(&cursor));
        return 1;
    }
    if (!strcmp(token, "setboard")) {
        // A refused position goes on like any other token and ends in the
        // error line below.
        char *fen = rest_of_line(cursor);
        if (fen && read_fen(game, fen)) {
            clock_reset(xboard_limits.clock);
            return 1;
        }
    }
    Move m;
    if (parse_move_text(game, game_lists, token, &m) && play_move(game, m)) {
        if (!force_mode) engine_move();
        return 1;
    }
    if (!strcmp(token, "go") && engine_move()) {
        force_mode = 0;
        return 1;
    }
    fprintf(stderr, "#error: %s\n", token);
    return 1;
}

// A carriage return before the newline (or at the end of a piece of a long
// line) belongs to the line ending, not to the last token.
static void strip_carriage_return(char *line) {
    size_t length = strlen(line);
    if (length > 0 && line[length - 1] == '\n') length--;
    if (length > 0 && line[length - 1] == '\r') memmove(line + length - 1, line + length, strlen(line + length) + 1);
}

int command_loop(const char *prefix) {
    front_end_start_process();
    EngineFiles files;
    engine_files_locate(prefix, &files);
    engine_open(&files, "pelgrin");
    printf("feature setboard=1\n");
    printf("feature name=\"%s\"\n", ENGINE_NAME);
    printf("feature done=1\n");

    char line[INPUT_LINE_SIZE];
    while (read_input_line(line, INPUT_LINE_SIZE)) {
        strip_carriage_return(line);
        if (!command_execute(line)) break;
        // Nobody is left to send "quit": end as at the end of input.
        if (parent_gone(clock_reading())) break;
    }
    return engine_close();
}

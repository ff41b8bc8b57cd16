// Whole games: two engine processes play each other over pipes while this
// process keeps its own copy of the game and checks every move and every
// thinking line against the rules.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "movegen/movegen.h"
#include "support/engine_fixture.h"
#include "support/engine_process.h"

namespace {

constexpr int MOVE_TIMEOUT_MS = 30000;   // a hang, not a slow search
constexpr int QUIET_MS = 300;            // silence expected after a move that needs no answer

struct SelfplayGame {
    const char *name;
    const char *fen;        // nullptr: the start position of "new"
    const char *budget;     // clock command before the game; nullptr: "time" before every move
    bool with_book;
    bool force_and_go;      // the mover gets the move in force mode, then "go"
    int ply_limit;
    const char *ending;     // "mate", or nullptr when any ending will do
};

void PrintTo(const SelfplayGame &game, std::ostream *out) { *out << game.name; }

enum Ending { LIMIT, MATE, STALEMATE };

long long now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int legal_move_count() {
    game.ply = 0;
    if (!generate_moves(game, game_lists)) return 0;
    return game_lists.list_start[1] - game_lists.list_start[0];
}

// A thinking line: depth, score, time and nodes, each followed by a blank, then
// the pv, whose first move must be legal in the current position.
void check_thinking_line(const std::string &line) {
    std::istringstream fields(line);
    int depth = 0;
    long long score = 0, elapsed = -1, node_count = -1;
    std::string root_move;
    fields >> depth >> score >> elapsed >> node_count >> root_move;
    ASSERT_FALSE(fields.fail()) << "not a thinking line: " << line;
    EXPECT_EQ(line.back(), ' ') << line;
    EXPECT_GE(depth, 2) << line;
    EXPECT_GE(elapsed, 0) << line;
    EXPECT_GT(node_count, 0) << line;
    Move m;
    EXPECT_TRUE(parse_move_text(game, game_lists, root_move.c_str(), &m)) << "thinking line names an illegal move: " << line;
}

// Waits for the engine's move, checking the thinking lines before it.
bool read_engine_move(EngineProcess *engine, std::string *move) {
    long long deadline = now_ms() + MOVE_TIMEOUT_MS;
    std::string line;
    while (now_ms() < deadline) {
        if (!engine_read_line(engine, &line, int(deadline - now_ms()))) return false;
        if (line.compare(0, 5, "move ") == 0) {
            *move = line.substr(5);
            return true;
        }
        check_thinking_line(line);
    }
    return false;
}

void expect_silence(EngineProcess *engine, const std::string &after) {
    EXPECT_TRUE(engine_drain(engine, QUIET_MS).empty()) << "output after " << after;
    EXPECT_TRUE(engine_drain_errors(engine, 10).empty()) << "error after " << after;
}

void start_side(EngineProcess *engine, const std::string &directory, const SelfplayGame &game) {
    ASSERT_TRUE(engine_start(engine, directory + "/pelgrin", directory));
    ASSERT_TRUE(engine_wait_for(engine, "feature done=1", 10000));
    engine_send(engine, "new");
    if (game.fen) engine_send(engine, std::string("setboard ") + game.fen);
    if (game.budget) engine_send(engine, game.budget);
}

Ending play_game(const SelfplayGame &game, std::vector<std::string> *moves) {
    if (game.fen) set_position(game.fen);
    else set_position(start_fen);
    std::string directory = make_engine_directory(game.with_book);
    EngineProcess side[2];
    start_side(&side[0], directory, game);
    start_side(&side[1], directory, game);
    int64_t clock[2] = {6000, 6000};   // centiseconds left, for the "time" games

    Ending ending = LIMIT;
    int mover = 0;
    long long started = now_ms();
    for (int plies = 0; plies < game.ply_limit && !testing::Test::HasFatalFailure(); plies++) {
        EngineProcess *engine = &side[mover];
        if (plies == 0 || game.force_and_go) {
            if (plies == 0 && !game.budget) engine_send(engine, "time " + std::to_string(clock[mover]));
            engine_send(engine, "go");
            started = now_ms();
        }
        std::string move;
        if (!read_engine_move(engine, &move)) {
            ADD_FAILURE() << game.name << ": no move within the time limit after " << moves->size() << " plies";
            break;
        }
        clock[mover] -= (now_ms() - started) / 10;
        EXPECT_TRUE(engine_drain_errors(engine, 5).empty()) << game.name << ": error line before " << move;
        Move m;
        if (!parse_move_text(::game, game_lists, move.c_str(), &m) || !play_move(::game, m)) {
            ADD_FAILURE() << game.name << ": illegal move " << move << " after " << moves->size() << " plies";
            break;
        }
        moves->push_back(move);

        // The other engine takes the move: silently in force mode or at the end
        // of the game, otherwise with its answer (read at the top of the loop).
        // As an interface does, the clock reading comes before the move.
        EngineProcess *other = &side[mover ^ 1];
        int replies = legal_move_count();
        if (!game.budget) engine_send(other, "time " + std::to_string(clock[mover ^ 1]));
        if (game.force_and_go) engine_send(other, "force");
        engine_send(other, move);
        started = now_ms();
        if (replies == 0) {
            ending = in_check(::game) ? MATE : STALEMATE;
            expect_silence(other, move);
            engine_send(other, "go");   // nothing to play: only the go error line
            EXPECT_EQ(engine_drain_errors(other, QUIET_MS), std::vector<std::string>({"#error: go"})) << game.name;
            EXPECT_TRUE(engine_drain(other, 10).empty()) << game.name;
            break;
        }
        if (game.force_and_go) expect_silence(other, move);
        mover ^= 1;
    }
    for (EngineProcess &engine : side) {
        engine_send(&engine, "quit");
        EXPECT_EQ(engine_wait_exit(&engine, 10000), 0) << game.name << ": exit status";
    }
    remove_directory(directory);
    return ending;
}

std::string game_record(const std::vector<std::string> &moves) {
    std::string text;
    for (const std::string &m : moves) text += m + " ";
    return text;
}

class Selfplay : public ::testing::TestWithParam<SelfplayGame> {};

TEST_P(Selfplay, PlaysLegalGameToItsEnd) {
    const SelfplayGame &game = GetParam();
    std::vector<std::string> moves;
    Ending ending = play_game(game, &moves);
    EXPECT_FALSE(moves.empty());
    if (game.ending) {
        EXPECT_EQ(ending, MATE) << game_record(moves);
    }
    if (ending == LIMIT) {
        EXPECT_EQ(int(moves.size()), game.ply_limit) << game_record(moves);
    }
}

const SelfplayGame GAMES[] = {
    // From the start with the book: book moves first, then one-second searches.
    {"book_and_st", nullptr, "st 1", true, false, 24, nullptr},
    // The interface's clock reading before every move.
    {"time_clock", "r1bq1r1k/ppp2pp1/2nbp2p/6NQ/3P4/2PB4/P1P2PPP/R1B2RK1 b - - 0 12", nullptr, false, false, 8,
     nullptr},
    // Every move given in force mode and answered on "go".
    {"force_and_go", "2r2b1r/p1qk1ppp/2p1pn2/1B6/Pp6/4PP2/1PQB1P1P/2R2RK1 w - - 0 16", "st 1", false, true, 16,
     nullptr},
    // Two rooks mate in two: the game ends on the board.
    {"rook_mate", "7k/8/8/8/8/8/R7/1R4K1 w - - 0 1", "st 1", false, false, 20, "mate"},
    {"queen_mate_force_and_go", "6k1/5ppp/8/8/8/8/5PPP/3Q2K1 w - - 0 1", "st 1", false, true, 20, "mate"},
};

INSTANTIATE_TEST_SUITE_P(Games, Selfplay, ::testing::ValuesIn(GAMES),
                         [](const testing::TestParamInfo<SelfplayGame> &info) { return std::string(info.param.name); });

}   // namespace

// The generators and attack tests against a plain square-by-square reference
// over many positions: the lists must hold the same moves in the same order,
// since the order of every list shapes the search tree.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "movegen/movegen.h"
#include "support/engine_fixture.h"

namespace {

// Steps as (file, row) pairs, in the generators' order for each piece: the
// rook's four lines, the bishop's four diagonals, the knight's eight jumps.
struct Step {
    int file, row;
};
constexpr Step straight_steps[4] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
constexpr Step diagonal_steps[4] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
constexpr Step knight_steps[8] = {{-2, 1}, {2, -1}, {2, 1}, {-2, -1}, {-1, 2}, {1, -2}, {1, 2}, {-1, -2}};

bool on_board(int file, int row) { return file >= 0 && file < 8 && row >= 0 && row < 8; }

std::vector<Step> piece_steps(int type) {
    std::vector<Step> steps;
    if (type == KNIGHT) return std::vector<Step>(knight_steps, knight_steps + 8);
    if (type == ROOK || type == QUEEN || type == KING) steps.insert(steps.end(), straight_steps, straight_steps + 4);
    if (type == BISHOP || type == QUEEN || type == KING) steps.insert(steps.end(), diagonal_steps, diagonal_steps + 4);
    return steps;
}

// Whether a piece of colour attacks square, by walking out from the square.
bool reference_attacked(const Position &pos, int square, int colour) {
    const int file = square_file(square), row = square_row(square);
    for (int type = KNIGHT; type <= KING; type++) {
        bool slides = type == BISHOP || type == ROOK || type == QUEEN;
        for (Step s : piece_steps(type))
            for (int f = file + s.file, r = row + s.row; on_board(f, r); f += s.file, r += s.row) {
                int sq = r * 8 + f;
                if (pos.piece[sq] == type && pos.colour[sq] == colour) return true;
                if (pos.piece[sq] != NO_PIECE || !slides) break;
            }
    }
    // A white pawn stands one row below (higher row number) the square it attacks.
    int pawn_row = colour == WHITE ? row + 1 : row - 1;
    for (int side = -1; side <= 1; side += 2) {
        int f = file + side;
        if (on_board(f, pawn_row) && pos.piece[pawn_row * 8 + f] == PAWN && pos.colour[pawn_row * 8 + f] == colour)
            return true;
    }
    return false;
}

void add_pawn_move(std::vector<Move> &out, int from, int to, Move capture, bool promotes) {
    if (promotes) {
        out.push_back(Move(from << 6 | to) | capture | MOVE_PROMOTION | Move(QUEEN) << 12);
        out.push_back(Move(from << 6 | to) | capture | MOVE_PROMOTION | Move(KNIGHT) << 12);
    } else {
        out.push_back(move_make(from, to, PAWN) | capture);
    }
}

// The pseudo-legal list as the search expects it: en passant (higher file
// first), then every piece in slot order (a pawn's pushes, then its captures
// toward the a-file and the h-file; a piece's steps ray by ray, nearest
// first), then castling, kingside first. false when a move takes the king.
bool reference_pseudo_moves(const Position &pos, std::vector<Move> &out) {
    const int us = pos.side, them = pos.opponent, forward = us == WHITE ? -1 : 1;
    out.clear();
    int ep = 0;
    Move last = last_move(pos);
    if (pos.game_ply + pos.ply == 0) ep = pos.fen_ep_square;
    else if (last && move_placed(last) == PAWN && !move_is_promotion(last) &&
             (move_to(last) - move_from(last) == 16 || move_from(last) - move_to(last) == 16))
        ep = (move_to(last) + move_from(last)) / 2;
    if (ep) {
        int victim = ep - 8 * forward;
        for (int side = 1; side >= -1; side -= 2) {
            int from = victim + side;
            if (square_file(victim) + side < 0 || square_file(victim) + side > 7) continue;
            if (pos.piece[from] == PAWN && pos.colour[from] == us)
                out.push_back(move_make(from, ep, PAWN) | MOVE_CAPTURE | MOVE_EN_PASSANT);
        }
    }
    for (int slot = pos.first_slot[us]; slot <= pos.last_slot[us]; slot++) {
        int from = pos.square_of[slot];
        if (from < 0) continue;
        int type = pos.piece[from], file = square_file(from), row = square_row(from);
        if (type == PAWN) {
            int ahead = from + 8 * forward;
            bool promotes = square_row(ahead) == (us == WHITE ? 0 : 7);
            if (pos.piece[ahead] == NO_PIECE) {
                add_pawn_move(out, from, ahead, 0, promotes);
                int two = ahead + 8 * forward;
                if (row == (us == WHITE ? 6 : 1) && pos.piece[two] == NO_PIECE)
                    out.push_back(move_make(from, two, PAWN));
            }
            for (int side = -1; side <= 1; side += 2)
                if (on_board(file + side, row + forward) && pos.colour[ahead + side] == them)
                    add_pawn_move(out, from, ahead + side, MOVE_CAPTURE, promotes);
            continue;
        }
        bool slides = type == BISHOP || type == ROOK || type == QUEEN;
        for (Step s : piece_steps(type))
            for (int f = file + s.file, r = row + s.row; on_board(f, r); f += s.file, r += s.row) {
                int sq = r * 8 + f;
                if (pos.colour[sq] == us) break;
                if (pos.colour[sq] == them) {
                    out.push_back(move_make(from, sq, type) | MOVE_CAPTURE);
                    break;
                }
                out.push_back(move_make(from, sq, type));
                if (!slides) break;
            }
    }
    const int home = castling_home[us].king;
    if (pos.king_square[us] == home) {
        if ((pos.castling & castling_home[us].kingside_right) && pos.piece[home + 1] == NO_PIECE &&
            pos.piece[home + 2] == NO_PIECE && pos.piece[home + 3] == ROOK && pos.colour[home + 3] == us)
            out.push_back(move_make(home, home + 2, KING) | MOVE_KINGSIDE);
        if ((pos.castling & castling_home[us].queenside_right) && pos.piece[home - 1] == NO_PIECE &&
            pos.piece[home - 2] == NO_PIECE && pos.piece[home - 3] == NO_PIECE && pos.piece[home - 4] == ROOK &&
            pos.colour[home - 4] == us)
            out.push_back(move_make(home, home - 2, KING) | MOVE_QUEENSIDE);
    }
    for (Move m : out)
        if (move_is_capture(m) && move_to(m) == pos.king_square[them]) {
            out.clear();
            return false;
        }
    return true;
}

bool reference_is_legal(Position &pos, Move m) {
    const int us = pos.side, them = pos.opponent;
    if (move_is_castling(m)) {
        int step = (m & MOVE_KINGSIDE) ? 1 : -1, k = pos.king_square[us];
        for (int i = 0; i <= 2; i++)
            if (reference_attacked(pos, k + i * step, them)) return false;
    }
    make_move(pos, m);
    bool legal = !reference_attacked(pos, pos.king_square[us], them);
    unmake_move(pos, m);
    return legal;
}

std::vector<Move> list_at_ply(const Position &pos) {
    return std::vector<Move>(game_lists.moves + game_lists.list_start[pos.ply],
                             game_lists.moves + game_lists.list_start[pos.ply + 1]);
}

std::string describe(const Position &pos) {
    char fen[FEN_BUFFER_SIZE];
    write_fen(pos, fen);
    return fen;
}

// Every generator and attack test of the current node against the reference;
// the failures name the position.
void expect_node_matches(Position &pos) {
    SCOPED_TRACE(describe(pos));
    std::vector<Move> pseudo;
    bool found = reference_pseudo_moves(pos, pseudo);
    ASSERT_EQ(generate_pseudo_moves(pos, game_lists), found);
    EXPECT_EQ(list_at_ply(pos), pseudo);

    std::vector<Move> captures;
    for (Move m : pseudo)
        if ((move_is_capture(m) && !move_is_en_passant(m)) || move_is_promotion(m)) captures.push_back(m);
    ASSERT_EQ(generate_captures(pos, game_lists), found);
    EXPECT_EQ(list_at_ply(pos), captures);

    for (int colour = WHITE; colour <= BLACK; colour++)
        for (int sq = 0; sq < 64; sq++)
            if (square_attacked(pos, sq, colour) != reference_attacked(pos, sq, colour))
                ADD_FAILURE() << "square " << square_name[sq] << " attacked by colour " << colour;
    EXPECT_EQ(in_check(pos), reference_attacked(pos, pos.king_square[pos.side], pos.opponent));
    if (!found) return;

    std::vector<Move> legal;
    for (Move m : pseudo)
        if (reference_is_legal(pos, m)) legal.push_back(m);
    ASSERT_EQ(generate_moves(pos, game_lists), true);
    EXPECT_EQ(list_at_ply(pos), legal);
}

// The squares a slider on square reaches over occupied, walked step by step.
uint64_t reference_slider_attacks(int square, uint64_t occupied, const Step *steps) {
    uint64_t attacks = 0;
    for (int d = 0; d < 4; d++)
        for (int f = square_file(square) + steps[d].file, r = square_row(square) + steps[d].row; on_board(f, r);
             f += steps[d].file, r += steps[d].row) {
            attacks |= square_bit(r * 8 + f);
            if (occupied & square_bit(r * 8 + f)) break;
        }
    return attacks;
}

// Every square under sparse and dense random occupancies, the edges and the
// slider's own square included.
TEST(MovegenReference, SliderLookupsMatchRayWalks) {
    engine_init_once();
    uint64_t state = 0x9E3779B97F4A7C15ull;
    for (int square = 0; square < 64; square++)
        for (int trial = 0; trial < 400; trial++) {
            uint64_t a = splitmix_next(&state), b = splitmix_next(&state);
            uint64_t occupied = trial % 3 == 0 ? a & b : trial % 3 == 1 ? a : a | b;
            if (trial == 0) occupied = 0;
            if (trial == 1) occupied = ~uint64_t(0);
            ASSERT_EQ(rook_attacks(square, occupied), reference_slider_attacks(square, occupied, straight_steps))
                << square_name[square] << " " << std::hex << occupied;
            ASSERT_EQ(bishop_attacks(square, occupied), reference_slider_attacks(square, occupied, diagonal_steps))
                << square_name[square] << " " << std::hex << occupied;
        }
}

// Random legal games from each start, checking every node and, one ply down,
// the children reached by the illegal moves of the pseudo-legal list (where
// the side to move can take the king). Several starts are in check, where the
// legal list is built from the evasions alone.
TEST(MovegenReference, GeneratorsMatchTheReferenceAlongRandomGames) {
    engine_init_once();
    const char *starts[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
        "4k3/1P6/8/2pP4/8/8/6p1/4K2R w K c6 0 1",
        "7k/8/8/8/3Q4/8/8/K7 b - - 0 1",
        // In check: en passant takes the checker; mate with castling rights
        // left; double check; a pinned knight that could block; blocks by a
        // single and a double push; a block by promotion.
        "4k3/8/8/3pP3/4K3/8/8/8 w - d6 0 1",
        "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3",
        "4k3/8/8/8/8/5n2/8/r3K3 w - - 0 1",
        "4k3/8/8/b7/8/8/3N4/r3K3 w - - 0 1",
        "4k3/8/8/q7/8/8/1PP5/4K3 w - - 0 1",
        "K6r/1P6/8/8/8/8/8/7k w - - 0 1",
    };
    uint64_t state = 0x2545F4914F6CDD1Dull;
    int nodes = 0;
    for (const char *fen : starts)
        for (int game_number = 0; game_number < 12; game_number++) {
            ASSERT_TRUE(read_fen(game, fen)) << fen;
            for (int move_number = 0; move_number < 120; move_number++) {
                expect_node_matches(game);
                nodes++;
                if (::testing::Test::HasFatalFailure() || ::testing::Test::HasNonfatalFailure()) return;
                std::vector<Move> pseudo;
                if (!reference_pseudo_moves(game, pseudo)) break;
                std::vector<Move> legal;
                for (Move m : pseudo) {
                    if (reference_is_legal(game, m)) {
                        legal.push_back(m);
                    } else if (!move_is_castling(m)) {
                        make_move(game, m);
                        expect_node_matches(game);
                        unmake_move(game, m);
                    }
                }
                if (legal.empty()) break;
                state = splitmix_next(&state);
                ASSERT_TRUE(play_move(game, legal[state % legal.size()]));
            }
        }
    EXPECT_GT(nodes, 4000);
}

}  // namespace

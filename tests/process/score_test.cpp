// The "score" command of the real executable: the static evaluation of the
// current position, prepared for that position, printed as "# value".
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "search/search.h"
#include "support/engine_process.h"

namespace {

// Sends the lines to an engine in a private directory and returns its "# "
// replies in order.
std::vector<std::string> score_replies(const std::vector<std::string> &lines) {
    std::string input;
    for (const std::string &line : lines) input += line + "\n";
    input += "quit\n";
    std::string directory = make_engine_directory(false);
    EngineRun run = engine_run_script(input, directory + "/pelgrin", directory, 30000);
    remove_directory(directory);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.err.empty()) << run.err[0];
    std::vector<std::string> scores;
    for (const std::string &line : run.out)
        if (line.compare(0, 2, "# ") == 0) scores.push_back(line);
    return scores;
}

// The colour-flipped mirror of a FEN: ranks reversed, colours and castling
// rights swapped, the other side to move.
std::string mirror_fen(const std::string &fen) {
    size_t space = fen.find(' ');
    std::string board = fen.substr(0, space), rest = fen.substr(space + 1);
    std::vector<std::string> ranks;
    size_t start = 0;
    for (size_t slash; (slash = board.find('/', start)) != std::string::npos; start = slash + 1)
        ranks.push_back(board.substr(start, slash - start));
    ranks.push_back(board.substr(start));
    std::string mirrored;
    for (size_t i = ranks.size(); i-- > 0;) {
        for (char c : ranks[i]) mirrored += isupper(c) ? char(tolower(c)) : char(toupper(c));
        if (i > 0) mirrored += '/';
    }
    std::string rights;
    size_t rights_end = rest.find(' ', 2);
    std::string old_rights = rest.substr(2, rights_end - 2);
    for (char c : std::string("kqKQ"))
        if (old_rights.find(c) != std::string::npos) rights += char(isupper(c) ? tolower(c) : toupper(c));
    if (rights.empty()) rights = "-";
    return mirrored + (rest[0] == 'w' ? " b " : " w ") + rights + " - 0 1";
}

TEST(Score, HandScoredPositions) {
    std::vector<std::string> scores = score_replies({
        "score",                                                 // start position
        "setboard 4k3/8/8/8/8/8/8/R3K3 w - - 0 1",               // rook and king against king
        "score",
        "setboard 4k3/8/8/8/8/8/8/R3K3 b - - 0 1",
        "score",
        "setboard 7k/2n1n3/1n6/3N4/4P3/8/8/6K1 w - - 0 1",       // three hanging knights
        "score",
        "setboard 3bk3/8/8/8/8/8/8/3NK3 w - - 0 1",              // insufficient material
        "score",
        "setboard 6k1/8/8/1q6/3N4/8/8/3R2K1 b - - 0 1",          // hanging queen, exposed king
        "score",
        "setboard 4k3/8/8/8/8/8/8/R3K3 w - - 0 1",               // prepared again for this position
        "score",
    });
    const std::vector<std::string> expected = {"# 0", "# 5088", "# -5088", "# -5022", "# 0", "# 1989", "# 5088"};
    EXPECT_EQ(scores, expected);
}

// Each test position scores the same as its mirror set up by FEN.
TEST(Score, TestPositionsMatchTheirMirrors) {
    std::vector<std::string> lines;
    for (int n = 1; n <= 10; n++) {
        lines.push_back("deb " + std::to_string(n));
        lines.push_back("score");
        lines.push_back("setboard " + mirror_fen(deb_positions[n - 1]));
        lines.push_back("score");
    }
    std::vector<std::string> scores = score_replies(lines);
    ASSERT_EQ(scores.size(), 20u);
    for (int n = 0; n < 10; n++) EXPECT_EQ(scores[2 * n], scores[2 * n + 1]) << "test position " << n + 1;
    // The first test position is not scored as level.
    EXPECT_NE(scores[0], "# 0");
}

}  // namespace

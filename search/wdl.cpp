// The win/draw/loss chances of a score: a logistic model fitted to
// Pelgrin's own games (tools/match/fit_wdl.py, which states the games and
// prints these constants). The chance of a win rises with the score along
// a logistic curve centred at win_centre, of width spread; the chance of a
// loss is the same curve of the score's negative, and the draw the rest.
#include <cmath>

#include "search/search.h"

struct WdlModel {
    double win_centre;   // centipawns at which a win is as likely as not
    double spread;       // centipawns per unit of the logistic's argument
};

constexpr WdlModel wdl_model = {109.3, 122.9};

WinDrawLoss wdl_from_score(int score) {
    if (score > SCORE_MATE_BOUND) return {1000, 0, 0};
    if (score < -SCORE_MATE_BOUND) return {0, 0, 1000};
    double cp = score / 10.0;
    double win = 1.0 / (1.0 + std::exp((wdl_model.win_centre - cp) / wdl_model.spread));
    double loss = 1.0 / (1.0 + std::exp((wdl_model.win_centre + cp) / wdl_model.spread));
    WinDrawLoss chances;
    chances.win = int(std::lround(1000.0 * win));
    chances.loss = int(std::lround(1000.0 * loss));
    chances.draw = 1000 - chances.win - chances.loss;
    return chances;
}

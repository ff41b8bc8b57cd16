// Info lines, scores as shown, the draw rule and the review's marks.
import {test} from "node:test"
import assert from "node:assert/strict"
import {parseInfo, formatScore, learnedInfo, acceptsDraw, reviewMarks, scoreOf} from "../../src/score.js"

test("info lines are read; strings and lines without a score are not", () => {
    const info = parseInfo("info depth 12 seldepth 20 multipv 2 score cp -35 upperbound nodes 123456 nps 900000 time 137 pv e2e4 e7e5")
    assert.deepEqual(info, {pv: ["e2e4", "e7e5"], multipv: 2, depth: 12, seldepth: 20, scoreKind: "cp", score: -35,
        bound: "upperbound", nodes: 123456, nps: 900000, time: 137})
    assert.equal(parseInfo("info depth 3 score mate -2 pv h7h8").score, -2)
    assert.equal(parseInfo("info string learning starts from the book"), null)
    assert.equal(parseInfo("info depth 5 nodes 100"), null)
    assert.equal(parseInfo("bestmove e2e4"), null)
})

test("scores are shown from White's side, mates as M-n", () => {
    const cases = [
        [{scoreKind: "cp", score: 35}, "w", "+0.35"], [{scoreKind: "cp", score: 35}, "b", "-0.35"],
        [{scoreKind: "cp", score: 0}, "w", "0.00"], [{scoreKind: "mate", score: 3}, "w", "M3"],
        [{scoreKind: "mate", score: 3}, "b", "-M3"], [{scoreKind: "mate", score: -2}, "w", "-M2"],
        [{scoreKind: "mate", score: 0}, "w", "-M0"],
    ]
    for (const [info, turn, text] of cases) assert.equal(formatScore(info, turn), text, JSON.stringify(info) + turn)
    // The learn file's mates (the engine's ±999999 less the plies) show as mates, not as -9999.82.
    assert.equal(formatScore(learnedInfo(-999982), "w"), "-M9")
    assert.equal(formatScore(learnedInfo(999998), "w"), "M1")
    assert.equal(formatScore(learnedInfo(-982), "w"), "-9.82")
    assert.equal(scoreOf({scoreKind: "mate", score: -4}), -1000)
    assert.equal(scoreOf({scoreKind: "cp", score: 5000}), 1000)
})

test("the engine takes a draw only when clearly worse, or drawn by rule", () => {
    const cases = [
        [{ownScore: 0}, false], [{ownScore: 3}, false], [{ownScore: -3}, false], [{ownScore: -49}, false],
        [{ownScore: -50}, true], [{ownScore: -400}, true], [{ownScore: undefined}, false],
        [{ownScore: 200, drawnByRule: true}, true],
    ]
    for (const [offer, taken] of cases) assert.equal(acceptsDraw(offer), taken, JSON.stringify(offer))
})

test("the review marks a move by what its mover loses", () => {
    // White: +0.20 -> -0.40 (a loss of 60: inaccuracy); Black: -0.40 -> +2.00 (240: blunder); White keeps +2.00.
    const {marks, counts} = reviewMarks([20, -40, 200, 200], ["w", "b", "w", "b"])
    assert.equal(marks[1], "inaccuracy")
    assert.equal(marks[2], "blunder")
    assert.equal(marks[3], undefined)
    assert.equal(counts.w.inaccuracy, 1)
    assert.equal(counts.b.blunder, 1)
})

// The rules module: FEN checks, move reading, endings by rule, Chess960 starts.
import {test} from "node:test"
import assert from "node:assert/strict"
import {Position} from "kokopu"
import {STANDARD_START, chess960Start, chess960NumberOf, fenProblem, positionOf, readMove, ruleEnding, uciOf,
    coordinateMove, sanLine} from "../../src/rules.js"

test("positions that cannot arise in a game are refused, with the reason", () => {
    const cases = [
        // fen, variant, what the reason says (null: accepted)
        [STANDARD_START, "standard", null],
        ["rnbqkbnr/pppppppp/8/8/8/P7/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "standard", /9 pawns/],
        ["rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN1 w KQkq - 0 1", "standard", /rook is not on its square/],
        ["rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQ1BNR w KQkq - 0 1", "standard", /one king/],
        ["rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1".replace("RNBQKBNR w", "RNBQKBNR w"), "standard", null],
        ["4k3/8/8/3q4/8/8/8/3K4 b - - 0 1", "standard", /not to move is in check/],
        ["4k3/8/8/8/8/8/PPPPPPPP/QQ2K3 w - - 0 1", "standard", /promoted pieces/],
        ["4k3/8/8/8/8/8/8/4K3 w - e3 0 1", "standard", /double step/],
        ["rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3", "standard", null],
        ["r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1", "standard", /Chess960|K`, `Q`/],
        ["bqnrknrb/pppppppp/8/8/8/8/PPPPPPPP/BQNRKNRB w KQkq - 0 1", "chess960", null],
        ["bqnrknrb/pppppppp/8/8/8/8/PPPPPPPP/BQNRKNRB w GDgd - 0 1", "chess960", null],
        ["bqnrknrb/pppppppp/8/8/8/8/PPPPPPPP/BQNRKNRB w CDgd - 0 1", "chess960", /rook is not on its square/],
        ["not a fen", "standard", /at least four fields|not a FEN/],
    ]
    for (const [fen, variant, reason] of cases) {
        const problem = fenProblem(fen, variant)
        if (reason === null) assert.equal(problem, null, fen)
        else assert.match(problem || "", reason, fen)
    }
})

test("move text is read as a person types it", () => {
    const start = positionOf(STANDARD_START).position
    const cases = [
        ["nf3", "Nf3"], ["Nf3", "Nf3"], ["e4", "e4"], ["e2e4", "e4"], ["g1f3", "Nf3"], ["b3", "b3"], ["b4", "b4"],
        ["Qh9", null], ["ke2", null], ["", null],
    ]
    for (const [text, san] of cases) {
        const move = readMove(start, text)
        assert.equal(move ? start.notation(move) : null, san, text)
    }
    // "b" stays a pawn's file where a pawn move fits, and a bishop where none does.
    const bishop = new Position("4k3/8/8/8/8/8/1P6/2B1K3 w - - 0 1")
    assert.equal(bishop.notation(readMove(bishop, "bd2")), "Bd2")
    assert.equal(bishop.notation(readMove(bishop, "b3")), "b3")
    const castle = new Position("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1")
    for (const text of ["O-O", "0-0", "o-o", "e1g1", "e1h1"]) assert.equal(castle.notation(readMove(castle, text)), "O-O", text)
})

test("Chess960: numbered starts, castling by the king onto its rook or its target square, moves in UCI as king takes rook", () => {
    assert.equal(chess960Start(518), STANDARD_START)
    assert.equal(chess960Start(0).split(" ")[0], "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR")
    assert.equal(chess960NumberOf(chess960Start(195)), 195)
    // Position 195 with f1, c1 cleared: the king on e1, rooks on d1 and g1.
    const position = positionOf("bqnrknrb/pppppppp/8/8/8/1N2N3/PPPPPPPP/BQ1RK1RB w KQkq - 0 1", "chess960").position
    for (const [text, san, uci] of [["e1g1", "O-O", "e1g1"], ["e1c1", "O-O-O", "e1d1"], ["e1d1", "O-O-O", "e1d1"]]) {
        const move = coordinateMove(position, text)
        assert.ok(move, text)
        assert.equal(position.notation(move), san, text)
        assert.equal(uciOf(position, move), uci, text)
    }
    assert.deepEqual(sanLine(position, ["e1g1", "e8g8"]), ["O-O"])   // e8g8 is no move of Black's there
})

test("games end by rule: mate, stalemate, material, repetition, fifty moves", () => {
    const at = (fen) => positionOf(fen).position
    assert.equal(ruleEnding(at("R6k/6pp/8/8/8/8/8/6K1 b - - 0 1"), ["x"], 0).result, "1-0")
    assert.match(ruleEnding(at("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"), ["x"], 0).reason, /stalemate/)
    assert.match(ruleEnding(at("7k/8/6K1/8/8/8/8/5B2 b - - 0 1"), ["x"], 0).reason, /insufficient/)
    const open = at(STANDARD_START)
    assert.equal(ruleEnding(open, ["a", "b", "a", "b", "a"], 0).reason, "Draw by repetition")
    assert.equal(ruleEnding(open, ["a", "b", "a"], 0), null)
    assert.equal(ruleEnding(open, ["a"], 100).reason, "Draw by the fifty-move rule")
    assert.equal(ruleEnding(open, ["a"], 99), null)
})

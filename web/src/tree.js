// The move tree: a game as the rules library keeps it (its main line, each
// move's alternatives as variations, comments and NAGs), with the place on
// it that the board shows. A move at that place steps on where the tree
// already has it; else it starts a variation (in a game it then becomes the
// main line, the old continuation a variation), so that nothing is lost.
// PGN in and out through the library's reader and writer. No DOM here.
import {Game, Position, pgnRead, pgnWrite} from "kokopu"
import {STANDARD_START, fenProblem, positionKey} from "./rules.js"

export class MoveTree {
    // fen: the start position; variant: "standard" or "chess960".
    constructor(fen = STANDARD_START, variant = "standard", game = null) {
        this.variant = variant
        if (game) {
            this.game = game
        } else {
            this.game = new Game()
            const fields = fen.split(/\s+/)
            const start = new Position(variant === "chess960" ? "chess960" : "regular", fields.slice(0, 4).join(" ") + " " +
                (fields[4] || "0") + " 1")
            this.game.initialPosition(start, Number(fields[5]) || 1)
            this.startHalfmove = Number(fields[4]) || 0
        }
        this.startHalfmove = this.startHalfmove || 0
        this.currentId = "start"   // the node of the last move shown, or "start"
    }

    // The node shown, or null at the start.
    get current() {
        return this.currentId === "start" ? null : this.game.findById(this.currentId) || null
    }

    // The position shown (a copy: it may be changed by whoever asks).
    position() {
        const node = this.current
        return new Position(node ? node.position() : this.game.initialPosition())
    }

    fen(node = this.current) {
        if (!node) return startFen(this.game, this.startHalfmove)
        return node.fen()
    }

    halfmove(node = this.current) {
        return node ? node.fiftyMoveClock() : this.startHalfmove
    }

    // The moves from the start to the node shown, oldest first.
    path(node = this.current) {
        const moves = []
        for (let at = node; at; at = previousOf(at)) moves.unshift(at)
        return moves
    }

    // The FEN of the start and of each position on the path; kept until the
    // place or the tree changes (the library plays a line out for each FEN).
    fens() {
        if (this.cached && this.cached.id === this.currentId) return this.cached.fens
        const fens = [this.fen(null), ...this.path().map((node) => node.fen())]
        this.cached = {id: this.currentId, fens}
        return fens
    }

    changed() {
        this.cached = null
    }

    // Repetition keys of the path's positions, the start first.
    keys() {
        return this.fens().map(positionKey)
    }

    // The moves that may follow the node shown: the line's next one first.
    nextChoices(node = this.current) {
        const next = node ? node.next() : this.game.mainVariation().first()
        if (!next) return []
        return [next, ...next.variations().map((variation) => variation.first()).filter(Boolean)]
    }

    // Plays a move (the library's move from position()) at the place shown.
    // asMainLine: a new move becomes the line's move there and the old one a
    // variation (a game's moves); else it starts a variation (analysis).
    play(move, {asMainLine = false} = {}) {
        const position = this.position()
        const san = position.notation(move)
        const node = this.current
        const choices = this.nextChoices(node)
        const known = choices.find((choice) => choice.notation() === san)
        if (known) {
            this.currentId = known.id()
            if (asMainLine && known !== choices[0]) this.promote()
            return this.current
        }
        this.changed()
        if (choices.length === 0) {
            const added = node ? node.play(san) : this.game.mainVariation().play(san)
            this.currentId = added.id()
            return added
        }
        const next = choices[0]
        const variation = next.addVariation()
        const added = variation.play(san)
        this.currentId = added.id()
        if (asMainLine) this.promote()
        return this.current
    }

    // Makes the variation that holds the node shown the line of its branch
    // point, and so on up to the main line (whole) or one level only.
    promote(whole = true) {
        let node = this.current
        let promoted = false
        while (node) {
            const variation = node.parentVariation()
            const branch = variation.parentNode()
            if (!branch) break
            const steps = variation.nodes().findIndex((n) => n.id() === node.id())
            const index = branch.variations().findIndex((v) => v.id() === variation.id())
            const place = branch.id()
            branch.promoteVariation(index)
            this.changed()
            promoted = true
            // The promoted moves now stand where the branch's move stood.
            node = this.game.findById(place)
            for (let i = 0; i < steps; i++) node = node.next()
            if (!whole) break
        }
        if (node) this.currentId = node.id()
        return promoted
    }

    // Deletes the variation that holds the node shown; the place moves to
    // the move before it.
    deleteVariation() {
        const node = this.current
        if (!node) return false
        const variation = node.parentVariation()
        const branch = variation.parentNode()
        if (!branch) return false
        const index = branch.variations().findIndex((v) => v.id() === variation.id())
        const before = previousOf(branch)
        branch.removeVariation(index)
        this.changed()
        this.currentId = before ? before.id() : "start"
        return true
    }

    // Whether the node shown lies on the main line.
    onMainLine(node = this.current) {
        return !node || !/-v\d/.test(node.id())
    }

    // The main line's moves, oldest first.
    mainLine() {
        return this.game.mainVariation().nodes()
    }

    goTo(node) {
        this.currentId = node ? node.id() : "start"
    }

    // One step towards the start, or along the line (the main continuation).
    back() {
        const node = this.current
        if (!node) return false
        const before = previousOf(node)
        this.currentId = before ? before.id() : "start"
        return true
    }

    forward() {
        const [next] = this.nextChoices()
        if (!next) return false
        this.currentId = next.id()
        return true
    }

    // Drops every move after the node shown on its line (what a game does
    // not keep, such as a move that was refused).
    truncate() {
        this.changed()
        const node = this.current
        if (node) node.removeFollowingMoves()
        else this.game.mainVariation().clearMoves()
    }

    headers(values) {
        const game = this.game
        for (const [key, value] of Object.entries(values)) {
            if (key === "White") game.playerName("w", value)
            else if (key === "Black") game.playerName("b", value)
            else if (key === "Event") game.event(value)
            else if (key === "Site") game.site(value)
            else if (key === "Date") game.date(value)
            else if (key === "Result") game.result(value)
        }
    }

    // The PGN, with the variant named "Chess960" as interfaces write it.
    pgn() {
        return pgnWrite(this.game).replace(/^\[Variant "Fischerandom"\]$/m, '[Variant "Chess960"]').trimEnd() + "\n"
    }
}

function startFen(game, halfmove) {
    const fields = game.initialFEN().split(" ")
    fields[4] = String(halfmove)
    return game.initialPosition().fen({fiftyMoveClock: halfmove, fullMoveNumber: game.initialFullMoveNumber(),
        regularFENIfPossible: true})
}

// The move before a node, on its line or, at a variation's start, the move
// before the one it replaces.
export function previousOf(node) {
    const before = node.previous()
    if (before) return before
    const branch = node.parentVariation().parentNode()
    return branch ? previousOf(branch) : null
}

// A game read from PGN text: {tree} or {problem}. The start position must
// pass the page's checks; a Chess960 game names its variant.
export function readPgn(text) {
    let game
    try {
        game = pgnRead(text, 0)
    } catch (error) {
        return {problem: (error.message || "unreadable") + (error.lineNumber ? ` (line ${error.lineNumber})` : "")}
    }
    const variant = game.variant() === "chess960" ? "chess960" : game.variant() === "regular" ? "standard" : null
    if (!variant) return {problem: `the variant ${game.variant()} is not played here`}
    const fen = game.initialFEN()
    const problem = fenProblem(fen, variant)
    if (problem) return {problem: "its start position: " + problem}
    const tree = new MoveTree(fen, variant, game)
    tree.startHalfmove = Number(fen.split(" ")[4]) || 0
    return {tree}
}

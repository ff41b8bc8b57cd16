// Scores as the engine reports them and as the page shows them, the rule by
// which the engine answers a draw offer, and the review's marks. No DOM here.

export const SCORE_CAP = 1000            // centipawns; mates count as this
export const MATE_SCORE = 999999         // the engine's learned score of a side mated at once
export const MATE_BOUND = 999900         // beyond this a learned score is a mate
export const DRAW_ACCEPT_BELOW = -50     // the engine's own score (centipawns) at which it takes a draw
export const DROPS = [["blunder", 200], ["mistake", 100], ["inaccuracy", 50]]   // from the mover's side

// One "info" line of the engine: depth, score (centipawns or mate in moves,
// from the side to move), the line's number among several (multipv, 1 when
// not given), nodes, nps, time in ms and the PV in coordinates.
export function parseInfo(line) {
    const words = line.trim().split(/\s+/)
    if (words[0] !== "info") return null
    const info = {pv: [], multipv: 1}
    for (let i = 1; i < words.length; i++) {
        const word = words[i]
        if (word === "pv") {
            info.pv = words.slice(i + 1)
            break
        }
        if (word === "string") return null
        if (word === "score") {
            info.scoreKind = words[i + 1]
            info.score = Number(words[i + 2])
            i += 2
            if (words[i + 1] === "lowerbound" || words[i + 1] === "upperbound") info.bound = words[++i]
        } else if (["depth", "nodes", "nps", "time", "seldepth", "multipv"].includes(word)) {
            info[word] = Number(words[++i])
        }
    }
    return info.depth === undefined || info.score === undefined || Number.isNaN(info.score) ? null : info
}

// A score of the side to move (turn) shown from White's side: "+0.35",
// "-1.20", "0.00", mates as "M3" (White mates in 3) or "-M3".
export function formatScore(info, turn) {
    const sign = turn === "w" ? 1 : -1
    if (info.scoreKind === "mate") {
        const white = sign * info.score
        // "mate 0": the side to move is mated.
        if (info.score === 0) return turn === "w" ? "-M0" : "M0"
        return (white < 0 ? "-M" : "M") + Math.abs(info.score)
    }
    const pawns = (sign * info.score) / 100
    return (pawns > 0 ? "+" : "") + pawns.toFixed(2)
}

// A learned score (centipawns of the side to move, mates near ±MATE_SCORE
// counted in plies) as info for formatScore: a mate in n moves.
export function learnedInfo(score) {
    if (Math.abs(score) >= MATE_BOUND) {
        const plies = MATE_SCORE - Math.abs(score)
        return {scoreKind: "mate", score: Math.sign(score) * Math.max(1, Math.ceil(plies / 2))}
    }
    return {scoreKind: "cp", score}
}

// Centipawns of the side to move, mates as the cap.
export function scoreOf(info) {
    if (info.scoreKind === "mate") return info.score > 0 ? SCORE_CAP : -SCORE_CAP
    return Math.max(-SCORE_CAP, Math.min(SCORE_CAP, info.score))
}

// The engine takes a draw when the position is drawn by rule or material,
// or when its own score after its search (centipawns, from its side) is
// clearly below zero: at most DRAW_ACCEPT_BELOW. A level position (0.00, or
// a few hundredths either way) is declined.
export function acceptsDraw({ownScore, drawnByRule = false}) {
    if (drawnByRule) return true
    return typeof ownScore === "number" && ownScore <= DRAW_ACCEPT_BELOW
}

// The review's marks: scores from White's side of each position (the start
// first), turns the side to move in each. Returns the marks by ply (1 for
// the first move) and the counts for each side.
export function reviewMarks(scores, turns) {
    const marks = []
    const counts = {w: {inaccuracy: 0, mistake: 0, blunder: 0}, b: {inaccuracy: 0, mistake: 0, blunder: 0}}
    for (let ply = 1; ply < scores.length; ply++) {
        const mover = turns[ply - 1]
        const sign = mover === "w" ? 1 : -1
        const drop = sign * (scores[ply - 1] - scores[ply])
        const mark = DROPS.find(([, size]) => drop >= size)
        if (mark) {
            marks[ply] = mark[0]
            counts[mover][mark[0]]++
        }
    }
    return {marks, counts}
}

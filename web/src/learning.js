// The learned panel: what the engine's learn file holds for the position on
// the board. DOM only; the table comes from the engine's "learned" lines.
import {formatScore, learnedInfo} from "./score.js"
import {sanLine} from "./rules.js"

const $ = (id) => document.getElementById(id)

// Reads one "learned ..." line into the table being filled.
export function addLearnedLine(table, line) {
    const words = line.split(" ")
    if (words[1] === "position") {
        table.position = {score: Number(words[2]), depth: Number(words[3]), weight: Number(words[4]), book: words[5] === "1"}
    } else if (words[1] === "move") {
        table.moves.push({move: words[2], weight: Number(words[3]), book: words[4] === "1",
            score: Number(words[5]), depth: Number(words[6])})
    }
    return words[1] === "end"
}

// position: the library's position the table belongs to.
export function showLearned(table, position) {
    const turn = position.turn()
    const body = $("learned").tBodies[0]
    body.replaceChildren()
    table.moves.sort((a, b) => b.weight - a.weight)
    for (const entry of table.moves) {
        const row = document.createElement("tr")
        const san = sanLine(position, [entry.move])[0] || entry.move
        const change = entry.weight - 16
        // A move's learned score is that of the position after it: the other side to move.
        const score = entry.depth > 0 || !entry.book
            ? `${formatScore(learnedInfo(entry.score), turn === "w" ? "b" : "w")} at depth ${entry.depth}` : "—"
        for (const text of [san, entry.book ? "book" : "learned", String(entry.weight),
            change === 0 ? "none" : (change > 0 ? "+" : "") + change, score]) {
            const cell = document.createElement("td")
            cell.textContent = text
            row.append(cell)
        }
        body.append(row)
    }
    const here = table.position
    $("learned-position").textContent = table.moves.length === 0 && !here
        ? "Pelgrin knows nothing about this position yet."
        : here && (here.depth > 0 || !here.book)
            ? `Learned score of this position: ${formatScore(learnedInfo(here.score), turn)} at depth ${here.depth}.`
            : `${table.moves.length} known move${table.moves.length === 1 ? "" : "s"} from here; no learned score for the position itself.`
}

export function clearLearned() {
    $("learned").tBodies[0].replaceChildren()
    $("learned-position").textContent = ""
}

export function downloadLearnFile(bytes) {
    const url = URL.createObjectURL(new Blob([bytes], {type: "application/octet-stream"}))
    const link = document.createElement("a")
    link.href = url
    link.download = "learnch12.dat"
    link.click()
    setTimeout(() => URL.revokeObjectURL(url), 1000)
}

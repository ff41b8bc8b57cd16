// What the analysis shows: the lines table and the evaluation bar. DOM only;
// the lines come as {info, position, turn} by their number.
import {formatScore} from "./score.js"
import {sanLine} from "./rules.js"

const $ = (id) => document.getElementById(id)

export function showLines(lines) {
    const body = $("thinking").tBodies[0]
    body.replaceChildren()
    for (const number of [...lines.keys()].sort((a, b) => a - b)) {
        const {info, position, turn} = lines.get(number)
        const row = document.createElement("tr")
        row.dataset.line = String(number)
        const san = sanLine(position, info.pv)
        for (const text of [String(info.depth), formatScore(info, turn), info.nodes !== undefined ? String(info.nodes) : ""]) {
            const cell = document.createElement("td")
            cell.textContent = text
            row.append(cell)
        }
        const cell = document.createElement("td")
        cell.className = "line"
        san.forEach((move, index) => {
            const button = document.createElement("button")
            button.type = "button"
            button.textContent = move
            button.title = "Play the line up to " + move
            button.dataset.line = String(number)
            button.dataset.index = String(index)
            cell.append(button, " ")
        })
        row.append(cell)
        body.append(row)
    }
}

export function clearLinesShown() {
    $("thinking").tBodies[0].replaceChildren()
}

// The evaluation bar: White's share from a score of the side to move.
export function whiteShare(cp) {
    return 1 / (1 + Math.exp(-cp / 250))
}

export function showEvalBar(info, turn) {
    const sign = turn === "w" ? 1 : -1
    let share, label
    if (info.scoreKind === "mate") {
        share = sign * info.score > 0 ? 1 : 0
        if (info.score === 0) share = turn === "w" ? 0 : 1
        label = "M" + Math.abs(info.score)
    } else {
        share = whiteShare(sign * info.score)
        label = (Math.abs(info.score) / 100).toFixed(1)
    }
    $("eval-white").style.height = (share * 100).toFixed(1) + "%"
    $("eval-label").textContent = (share >= 0.5 ? "" : "−") + label
    $("eval-bar").setAttribute("aria-valuenow", String(Math.round(share * 100)))
    $("eval-bar").setAttribute("aria-valuetext", "White " + formatScore(info, turn))
}

export function resetEvalBar() {
    $("eval-white").style.height = "50%"
    $("eval-label").textContent = "0.0"
    $("eval-bar").setAttribute("aria-valuenow", "50")
    $("eval-bar").removeAttribute("aria-valuetext")
}

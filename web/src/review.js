// The review's graph and summary. DOM only (uPlot); the marks come from
// reviewMarks in score.js.
import uPlot from "uplot"

const $ = (id) => document.getElementById(id)

export function reviewSummary(review) {
    const counts = review.counts
    const line = (color) => `${color === "w" ? "White" : "Black"}: ${counts[color].inaccuracy} inaccuracies, ` +
        `${counts[color].mistake} mistakes, ${counts[color].blunder} blunders`
    return `${line("w")}. ${line("b")}. (${review.fens.length - 1} moves reviewed in ${review.seconds.toFixed(1)} s)`
}

// onPick(ply) is called for a click on the graph.
export function drawGraph(review, onPick) {
    const plies = review.scores.map((_, index) => index)
    const pawns = review.scores.map((score) => score / 100)
    const marked = (kind) => pawns.map((value, ply) => review.marks[ply] === kind ? value : null)
    const container = $("review-graph")
    container.replaceChildren()
    const width = Math.max(260, container.clientWidth || 360)
    const point = (color) => ({show: true, size: 9, fill: color, stroke: color})
    const ink = getComputedStyle(document.documentElement).getPropertyValue("--ink").trim() || "#222"
    const chart = new uPlot({
        width, height: 160,
        scales: {x: {time: false}, y: {range: [-10, 10]}},
        // Ticks on even plies only, so that each move number is written once.
        axes: [{label: "move", stroke: ink, incrs: [2, 4, 10, 20, 40, 100],
            values: (u, values) => values.map((v) => String(Math.ceil(v / 2)))},
        {label: "pawns", stroke: ink}],
        legend: {show: false},
        cursor: {drag: {x: false, y: false}},
        series: [
            {},
            {label: "White's score", stroke: ink, width: 2, fill: "rgba(255,255,255,0.6)", points: {show: false}},
            {label: "inaccuracy", stroke: "transparent", paths: () => null, points: point("#d9a400")},
            {label: "mistake", stroke: "transparent", paths: () => null, points: point("#e06c00")},
            {label: "blunder", stroke: "transparent", paths: () => null, points: point("#c8102e")},
        ],
    }, [plies, pawns, marked("inaccuracy"), marked("mistake"), marked("blunder")], container)
    chart.over.addEventListener("click", () => {
        const index = chart.cursor.idx
        if (index !== null && index !== undefined) onPick(index)
    })
    container.dataset.marks = String(review.marks.filter(Boolean).length)
    return chart
}

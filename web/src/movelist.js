// The move list: the main line numbered by moves, each move's variations
// in brackets after it (nested), comments and NAGs. DOM only; the tree is
// src/tree.js's.

const NAGS = {1: "!", 2: "?", 3: "!!", 4: "??", 5: "!?", 6: "?!"}
function nagText(nag) {
    return NAGS[nag] || ` $${nag}`
}

function moveButton(node, className, currentId) {
    const button = document.createElement("button")
    button.type = "button"
    button.className = className + (node.id() === currentId ? " current" : "")
    button.dataset.node = node.id()
    button.textContent = node.notation() + node.nags().map(nagText).join("")
    return button
}

function moveNumber(node, force) {
    const white = node.moveColor() === "w"
    if (!white && !force) return null
    const label = document.createElement("span")
    label.className = "number"
    label.textContent = node.fullMoveNumber() + (white ? "." : "…")
    return label
}

function commentElement(text) {
    const span = document.createElement("span")
    span.className = "comment"
    span.textContent = text
    return span
}

// The variations of a node, each in brackets, nested as deep as they go.
function variationElements(node, currentId) {
    return node.variations().map((variation) => {
        const box = document.createElement("span")
        box.className = "variation"
        box.append("(")
        variation.nodes().forEach((child, index) => {
            const number = moveNumber(child, index === 0)
            if (number) box.append(number)
            box.append(moveButton(child, "varmove", currentId))
            if (child.comment()) box.append(commentElement(child.comment()))
            box.append(...variationElements(child, currentId))
        })
        box.append(")")
        return box
    })
}

// Draws the tree into the list element; marks: the review's marks of the
// main line by ply (1 for its first move), or none.
export function showMoveList(list, tree, marks = []) {
    list.replaceChildren()
    const currentId = tree.currentId
    let row = null
    let afterBreak = true
    tree.mainLine().forEach((node, index) => {
        if (node.moveColor() === "w" || !row) {
            row = document.createElement("li")
            row.value = node.fullMoveNumber()
            list.append(row)
            afterBreak = true
        }
        const number = moveNumber(node, afterBreak)
        if (number) row.append(number)
        afterBreak = false
        const button = moveButton(node, "move", currentId)
        button.dataset.ply = String(index + 1)
        const mark = marks[index + 1]
        if (mark) {
            button.classList.add(mark)
            button.title = mark
        }
        row.append(button)
        if (node.comment()) {
            row.append(commentElement(node.comment()))
            afterBreak = true
        }
        const variations = variationElements(node, currentId)
        if (variations.length) {
            row.append(...variations)
            afterBreak = true
        }
    })
    const current = list.querySelector(".current")
    if (current) current.scrollIntoView({block: "nearest"})
}

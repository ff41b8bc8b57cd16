// What the page says and sounds: announcements for screen readers, moves
// in words, and the short sounds of a move and a capture. DOM only.

export function announce(text) {
    const region = document.getElementById("announce")
    region.textContent = ""
    setTimeout(() => { region.textContent = text }, 30)
}

const PIECE_NAMES = {K: "king", Q: "queen", R: "rook", B: "bishop", N: "knight"}
export function spoken(san) {
    if (san.startsWith("O-O-O")) return "castles queen side"
    if (san.startsWith("O-O")) return "castles king side"
    return san.replace(/^([KQRBN])/, (piece) => PIECE_NAMES[piece] + " ").replace("x", " takes ")
        .replace(/=([QRBN])/, (_, piece) => " promotes to " + PIECE_NAMES[piece]).replace("+", " check").replace("#", " mate")
        .replace(/\s+/g, " ").trim()
}

let audio = null
let soundBroken = false
export function sound(kind, enabled = true) {
    if (!enabled || soundBroken) return
    try {
        audio = audio || new AudioContext()
        if (audio.state === "suspended") audio.resume().catch(() => {})
        const now = audio.currentTime
        const oscillator = audio.createOscillator()
        const gain = audio.createGain()
        oscillator.type = kind === "capture" ? "square" : "triangle"
        oscillator.frequency.setValueAtTime(kind === "capture" ? 220 : 520, now)
        oscillator.frequency.exponentialRampToValueAtTime(kind === "capture" ? 90 : 300, now + 0.09)
        gain.gain.setValueAtTime(kind === "capture" ? 0.18 : 0.12, now)
        gain.gain.exponentialRampToValueAtTime(0.001, now + (kind === "capture" ? 0.16 : 0.09))
        oscillator.connect(gain).connect(audio.destination)
        oscillator.start(now)
        oscillator.stop(now + 0.2)
    } catch (error) {
        soundBroken = true
    }
}


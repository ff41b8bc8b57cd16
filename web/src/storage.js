// The person's choices kept in the browser (localStorage) between visits.
const KEY = "pelgrin."

const DEFAULTS = {elo: "full", threads: "1", clock: "move:1000", sound: "on", theme: "default", pieces: "standard",
    variant: "standard"}

export function loadSettings(store = globalThis.localStorage) {
    const read = (name) => (store && store.getItem(KEY + name)) || DEFAULTS[name]
    return {
        elo: read("elo"),
        threads: Number(read("threads")) || 1,
        clock: read("clock"),
        sound: read("sound") !== "off",
        theme: read("theme"),
        pieces: read("pieces"),
        variant: read("variant") === "chess960" ? "chess960" : "standard",
    }
}

export function saveSetting(name, value, store = globalThis.localStorage) {
    if (!store) return
    const text = typeof value === "boolean" ? (value ? "on" : "off") : String(value)
    try {
        store.setItem(KEY + name, text)
    } catch (error) {
        // a private window may refuse: the choice holds for this visit
    }
}

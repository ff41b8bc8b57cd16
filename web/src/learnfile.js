// A check of a file the person offers as a learn file before the engine is
// given it: a sequence of records, each a header of 40 bytes (score,
// weight, side, depth, length, book as 32-bit little-endian numbers, then
// 16 bytes of link and key), then its position's FEN, ended by a zero byte
// within the record's length. What the engine's reader would stop at is
// refused here, with the reason. No DOM here.
const HEADER = 48          // the smallest record's length is more than this
const FEN_OFFSET = 40
const MAX_FEN = 255

export function learnFileProblem(bytes) {
    const data = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes)
    const view = new DataView(data.buffer, data.byteOffset, data.byteLength)
    let offset = 0, records = 0
    while (offset < data.length) {
        const remaining = data.length - offset
        if (remaining < HEADER) return `it ends in the middle of a record (record ${records + 1})`
        const side = view.getInt32(offset + 8, true)
        const length = view.getInt32(offset + 16, true)
        if (length <= HEADER || length > remaining) return `record ${records + 1} has a length of ${length} bytes`
        if (side !== 0 && side !== 1) return `record ${records + 1} names no side to move`
        const fenBytes = data.subarray(offset + FEN_OFFSET, offset + length)
        const end = fenBytes.indexOf(0)
        if (end < 0 || end > MAX_FEN) return `record ${records + 1} holds no position`
        const fen = new TextDecoder().decode(fenBytes.subarray(0, end))
        if (!/^([pnbrqkPNBRQK1-8]+\/){7}[pnbrqkPNBRQK1-8]+( |$)/.test(fen)) return `record ${records + 1} holds no position`
        offset += length
        records++
    }
    return null
}

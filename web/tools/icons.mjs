// The page's icons, drawn here: a white pawn on a green square, as an SVG and
// as PNGs of 192 and 512 pixels (for the web app manifest).
//   node tools/icons.mjs OUTPUT_DIRECTORY
import {writeFileSync} from "node:fs"
import {join} from "node:path"
import {deflateSync} from "node:zlib"

const out = process.argv[2] || "."
const GREEN = [59, 91, 63], WHITE = [250, 248, 240]

// The pawn in a unit square: a head, a neck, a flared body and a base.
function inPawn(x, y) {
    if ((x - 0.5) ** 2 + (y - 0.3) ** 2 < 0.115 ** 2) return true
    if (y > 0.4 && y < 0.46 && Math.abs(x - 0.5) < 0.12) return true
    if (y >= 0.46 && y < 0.74) return Math.abs(x - 0.5) < 0.07 + (y - 0.46) * 0.55
    return y >= 0.74 && y < 0.84 && Math.abs(x - 0.5) < 0.27
}

function crc32(bytes) {
    let crc = -1
    for (const byte of bytes) {
        crc ^= byte
        for (let k = 0; k < 8; k++) crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1))
    }
    return (crc ^ -1) >>> 0
}

function chunk(type, data) {
    const head = Buffer.alloc(8)
    head.writeUInt32BE(data.length, 0)
    head.write(type, 4, "ascii")
    const crc = Buffer.alloc(4)
    crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0)
    return Buffer.concat([head, data, crc])
}

function png(size) {
    const rows = Buffer.alloc(size * (size * 3 + 1))
    const samples = 3   // 3 × 3 samples a pixel smooth the edges
    for (let y = 0; y < size; y++) {
        rows[y * (size * 3 + 1)] = 0
        for (let x = 0; x < size; x++) {
            let hits = 0
            for (let i = 0; i < samples; i++)
                for (let j = 0; j < samples; j++)
                    if (inPawn((x + (i + 0.5) / samples) / size, (y + (j + 0.5) / samples) / size)) hits++
            const share = hits / (samples * samples)
            for (let c = 0; c < 3; c++)
                rows[y * (size * 3 + 1) + 1 + x * 3 + c] = Math.round(GREEN[c] * (1 - share) + WHITE[c] * share)
        }
    }
    const header = Buffer.alloc(13)
    header.writeUInt32BE(size, 0)
    header.writeUInt32BE(size, 4)
    header[8] = 8
    header[9] = 2   // truecolour
    return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk("IHDR", header),
        chunk("IDAT", deflateSync(rows)), chunk("IEND", Buffer.alloc(0))])
}

for (const size of [192, 512]) writeFileSync(join(out, `icon-${size}.png`), png(size))
writeFileSync(join(out, "icon.svg"), `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100">
<rect width="100" height="100" fill="rgb(${GREEN})"/>
<g fill="rgb(${WHITE})"><circle cx="50" cy="30" r="11.5"/><rect x="38" y="40" width="24" height="6"/>
<path d="M43 46 H57 L65.4 74 H34.6 Z"/><rect x="23" y="74" width="54" height="10"/></g>
</svg>
`)

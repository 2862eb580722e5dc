// PNG files of a given size for the clipboard tests and the paste benchmark: stored
// (uncompressed) deflate blocks, so the file is about as large as its pixels.
import { crc32, deflateSync } from 'node:zlib';

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])) >>> 0, 0);
  return Buffer.concat([head, data, crc]);
}

/**
 * An RGB PNG of at least `bytes` bytes; `pixel(i)` gives byte i of the pixel data
 * (deterministic patterns or a seeded generator).
 */
export function pngOfSize(bytes, pixel = (i) => (i * 31 + (i >> 11)) & 255) {
  const width = 1024;
  const rowBytes = 1 + width * 3;
  const height = Math.max(1, Math.ceil(bytes / rowBytes));
  const raw = Buffer.alloc(rowBytes * height);
  for (let y = 0, k = 0; y < height; y++) {
    raw[y * rowBytes] = 0;
    for (let x = 1; x < rowBytes; x++) raw[y * rowBytes + x] = pixel(k++);
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = 2; // RGB
  return Buffer.concat([
    Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]),
    chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(raw, { level: 0 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

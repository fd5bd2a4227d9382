// Where the lines of a listing's bytes start.

// Looks at four bytes at a time: a word holds a line feed exactly when
// the word XOR 0A0A0A0Ah has a zero byte. Blocks start at offset 0 of their
// own buffers, so the word view is aligned. Gives, for each line feed, the
// offset just after it.
export function lineFeedsIn(bytes) {
  let ends = new Uint32Array(Math.max(16, bytes.length >>> 4));
  let count = 0;
  const add = (offset) => {
    if (count === ends.length) {
      const larger = new Uint32Array(ends.length * 2);
      larger.set(ends);
      ends = larger;
    }
    ends[count++] = offset;
  };
  const words = new Int32Array(bytes.buffer, bytes.byteOffset, bytes.length >>> 2);
  const wordCount = words.length;
  for (let w = 0; w < wordCount; ++w) {
    const x = words[w] ^ 0x0a0a0a0a;
    if (((x - 0x01010101) & ~x & 0x80808080) !== 0) {
      const at = w << 2;
      if (bytes[at] === 10) add(at + 1);
      if (bytes[at + 1] === 10) add(at + 2);
      if (bytes[at + 2] === 10) add(at + 3);
      if (bytes[at + 3] === 10) add(at + 4);
    }
  }
  for (let at = wordCount << 2; at < bytes.length; ++at)
    if (bytes[at] === 10) add(at + 1);
  return ends.slice(0, count);
}

// Finds where each line of a listing starts while the tool is still
// writing it: blocks come from the tool's worker through a port, and go on
// to the page with the line starts found in them. One worker per listing.
'use strict';

// Line starts are kept in pages of this many entries, each handed to the
// page when full, so no array is ever copied to grow.
const indexPageSize = 1 << 20;

let index = new Uint32Array(indexPageSize);
let filled = 0;
let lineCount = 0;
let total = 0;  // bytes of the listing so far
let lastStart = -1;

function addLineStart(offset) {
  index[filled++] = offset;
  lastStart = offset;
  ++lineCount;
  if (filled === indexPageSize) {
    self.postMessage({ type: 'index', starts: index }, [index.buffer]);
    index = new Uint32Array(indexPageSize);
    filled = 0;
  }
}

// Looks at four bytes at a time: a word holds a line feed exactly when
// the word XOR 0A0A0A0Ah has a zero byte. Blocks start at offset 0 of their
// own buffers, so the word view is aligned.
function scanBlock(bytes, base) {
  const words = new Int32Array(bytes.buffer, bytes.byteOffset, bytes.length >>> 2);
  const wordCount = words.length;
  for (let w = 0; w < wordCount; ++w) {
    const x = words[w] ^ 0x0a0a0a0a;
    if (((x - 0x01010101) & ~x & 0x80808080) !== 0) {
      const at = w << 2;
      if (bytes[at] === 10) addLineStart(base + at + 1);
      if (bytes[at + 1] === 10) addLineStart(base + at + 2);
      if (bytes[at + 2] === 10) addLineStart(base + at + 3);
      if (bytes[at + 3] === 10) addLineStart(base + at + 4);
    }
  }
  for (let at = wordCount << 2; at < bytes.length; ++at)
    if (bytes[at] === 10) addLineStart(base + at + 1);
}

function onToolMessage(event) {
  const message = event.data;
  if (message.type === 'block') {
    const bytes = message.bytes;
    if (total === 0 && bytes.length > 0) addLineStart(0);
    if (total + bytes.length > 0xffffffff) {
      self.postMessage({ type: 'failed', message: 'The listing is too large for this page (4 GiB at most)' });
      self.close();
      return;
    }
    scanBlock(bytes, total);
    total += bytes.length;
    self.postMessage({ type: 'block', bytes, read: message.read, size: message.size, lines: lineCount },
                     [bytes.buffer]);
  } else if (message.type === 'end') {
    // A line feed at the very end starts no line.
    const lines = lastStart === total ? lineCount - 1 : lineCount;
    const starts = index.slice(0, filled);
    self.postMessage({ type: 'index', starts }, [starts.buffer]);
    self.postMessage({ type: 'end', status: message.status, stderr: message.stderr, lines, total },
                     [message.stderr.buffer]);
  } else {
    self.postMessage(message);
  }
}

self.onmessage = (event) => {
  event.data.port.onmessage = onToolMessage;
};

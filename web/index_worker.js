// Finds the line feeds in blocks of a listing while the tool is still
// writing it. The page runs a few of these workers side by side and deals
// the blocks that the tool's worker writes out to them; each block goes
// back to the page with the places of its line feeds. They also ready the
// memory that the listing is written into.
import { protocol } from './page/protocol.js';
import { lineFeedsIn } from './line_feeds.js';

// Fresh blocks of `size` bytes with a byte written in each 4 KiB page, so
// that the page faults of their first writes are taken here, not in the
// tool's worker (readiedBlocks in tool_worker.js).
function touchedBlocks(count, size) {
  const blocks = [];
  for (let b = 0; b < count; ++b) {
    const block = new Uint8Array(size);
    for (let at = 0; at < size; at += 4096) block[at] = 0;
    blocks.push(block);
  }
  return blocks;
}

self.onmessage = (event) => protocol.dispatch(event.data, {
  touch({ run, count, size }) {
    const blocks = touchedBlocks(count, size);
    self.postMessage(protocol.touched({ run, blocks }), blocks.map((b) => b.buffer));
  },
  indexBlock({ run, sequence, bytes, read, size }) {
    const lineFeeds = lineFeedsIn(bytes);
    self.postMessage(protocol.indexedBlock({ run, sequence, bytes, lineFeeds, read, size }), [bytes.buffer, lineFeeds.buffer]);
  },
});

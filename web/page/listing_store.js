// The listing as the tool wrote it: its bytes in blocks, and for each block
// the offsets just after its line feeds, where the next lines start. Blocks
// may come in out of order; the store is complete when all have come.
import { textDecoder } from './formats.js';
import { vespinTables } from './vespin_tables.js';
export const listingStore = (() => {
  let runs = 0;
  // The listing that the page shows, complete, and the one being made,
  // which takes its place once it is complete; until then, and when it is
  // cancelled or fails, the one before stays.
  let shown = null;
  let making = null;

  // A new, empty listing of the image `name`, read from `file`.
  function start(name, file, intelHex) {
    making = {
      name, file, intelHex, run: ++runs, blocks: [], lineFeeds: [], received: 0, expected: -1, lineFeedCount: 0,
      status: 0, stderr: new Uint8Array(0), blockStarts: [], feedsBefore: [], total: 0, lines: 0, complete: false,
      hexImageSize: -1,
    };
    return making;
  }
  const current = () => shown;
  const pending = () => making;
  // Lets go of the listing being made.
  const drop = () => { making = null; };

  // Takes a block of the listing being made; true when it is complete.
  function addBlock(block) {
    making.blocks[block.sequence] = block.bytes;
    making.lineFeeds[block.sequence] = block.lineFeeds;
    making.received += 1;
    making.lineFeedCount += block.lineFeeds.length;
    return making.received === making.expected;
  }

  // The tool has ended after `blocks` blocks; true when all are in.
  function toolEnded(status, stderr, blocks) {
    Object.assign(making, { status, stderr, expected: blocks });
    return making.received === making.expected;
  }

  // Sums the blocks of the listing being made up: where each starts, how
  // many line feeds come before it, and the number of lines (the last may
  // lack its line feed). It is then the listing shown; the one before is
  // let go.
  function complete() {
    const listing = making;
    let total = 0;
    let feeds = 0;
    for (let b = 0; b < listing.blocks.length; ++b) {
      listing.blockStarts.push(total);
      listing.feedsBefore.push(feeds);
      total += listing.blocks[b].length;
      feeds += listing.lineFeeds[b].length;
    }
    listing.total = total;
    const endsInLineFeed = total > 0 && listing.blocks[listing.blocks.length - 1].at(-1) === 10;
    listing.lines = total === 0 ? 0 : feeds + (endsInLineFeed ? 0 : 1);
    listing.complete = true;
    shown = listing;
    making = null;
  }

  const lineCount = () => (shown ? shown.lines : 0);

  // The last index of `starts` whose value is at most `value`.
  function lastAtMost(starts, value) {
    let low = 0;
    let high = starts.length - 1;
    while (low < high) {
      const mid = (low + high + 1) >> 1;
      if (starts[mid] <= value) low = mid; else high = mid - 1;
    }
    return low;
  }

  // Line 0 starts the listing, line n follows the n-th line feed.
  function lineStart(line) {
    if (line === 0) return 0;
    const feed = line - 1;
    const b = lastAtMost(shown.feedsBefore, feed);
    return shown.blockStarts[b] + shown.lineFeeds[b][feed - shown.feedsBefore[b]];
  }
  const lineEnd = (line) => (line + 1 < shown.lines ? lineStart(line + 1) : shown.total);

  function bytesBetween(start, end) {
    const { blocks, blockStarts } = shown;
    const low = lastAtMost(blockStarts, start);
    const first = start - blockStarts[low];
    if (end - blockStarts[low] <= blocks[low].length) return blocks[low].subarray(first, end - blockStarts[low]);
    const bytes = new Uint8Array(end - start);
    let at = 0;
    for (let b = low; at < bytes.length; ++b) {
      const part = blocks[b].subarray(b === low ? first : 0, Math.min(blocks[b].length, end - blockStarts[b]));
      bytes.set(part, at);
      at += part.length;
    }
    return bytes;
  }

  // A line without its line end.
  function lineBytes(line) {
    const bytes = bytesBetween(lineStart(line), lineEnd(line));
    let end = bytes.length;
    if (end > 0 && bytes[end - 1] === 10) --end;
    if (end > 0 && bytes[end - 1] === 13) --end;
    return bytes.subarray(0, end);
  }
  const lineText = (line) => textDecoder.decode(lineBytes(line));

  // The instruction that a listing line shows, with what its operands
  // mean, or null for the banner and the other lines around the listing.
  const instructionOf = (line) => vespinTables.lineFacts(lineBytes(line));

  // The operands of `instruction` that name a register or a bit: where each
  // stands in its line as printed, and the name.
  function namedOperands(instruction) {
    const named = [];
    for (const operand of instruction ? instruction.operands : []) {
      const name = vespinTables.registerName(operand.role, operand.address);
      if (name) named.push({ from: operand.shownFrom, to: operand.shownTo, name });
    }
    return named;
  }

  // The address of a listing line, or -1 for the lines around the listing.
  function lineAddress(line) {
    const instruction = instructionOf(line);
    return instruction ? instruction.address : -1;
  }

  return {
    start, current, pending, drop, addBlock, toolEnded, complete, lineCount, lineStart, lineEnd, bytesBetween,
    lineBytes, lineText, instructionOf, namedOperands, lineAddress,
  };
})();

// The listing as the tool wrote it: its bytes in blocks, and for each block
// the offsets just after its line feeds, where the next lines start. Blocks
// may come in out of order; the lines of the blocks that have come in order
// from the first can be shown while the rest are still coming, and the
// listing is complete when all have come.
import { textDecoder } from './formats.js';
import { vespinTables } from './vespin_tables.js';
import { workers } from './workers.js';
export const listingStore = (() => {
  let runs = 0;
  // The listing that the page shows, and the one being made. The one being
  // made is shown from its first lines on (display); until it is complete
  // the one shown before is kept, and is shown again when the one being
  // made is dropped.
  let shown = null;
  let making = null;
  let kept = null;

  // A new, empty listing of the image `name`, read from `file`.
  function start(name, file, intelHex) {
    making = {
      name, file, intelHex, run: ++runs, blocks: [], lineFeeds: [], received: 0, expected: -1, lineFeedCount: 0,
      status: 0, stderr: new Uint8Array(0), blockStarts: [], feedsBefore: [], ready: 0, feedsReady: 0, total: 0,
      lines: 0, complete: false, previewed: false, hexImageSize: -1,
    };
    return making;
  }
  const current = () => shown;
  const pending = () => making;
  const displayed = (listing) => listing === shown;

  // The listing shown before is kept, to be shown again if the one being
  // made is dropped, only up to this many bytes: two listings of the
  // largest images would not fit a browser tab's memory.
  const largestKept = 1 << 30;

  // Shows the listing being made, as far as it is ready. Gives the listing
  // shown before when it is too large to keep, and is let go.
  function display() {
    if (shown === making) return null;
    const before = shown;
    const tooLarge = before && before.total > largestKept;
    if (tooLarge) letGo(before);
    kept = tooLarge ? null : before;
    shown = making;
    return tooLarge ? before : null;
  }

  // The memory of a listing that is let go is freed at once.
  function letGo(listing) {
    if (listing) workers.discard([...listing.blocks, ...listing.lineFeeds].filter(Boolean).map((part) => part.buffer));
  }

  // Lets go of the listing being made; true when it was shown, and the one
  // kept is shown again.
  function drop() {
    const wasShown = shown !== null && shown === making;
    if (wasShown) shown = kept;
    letGo(making);
    kept = null;
    making = null;
    return wasShown;
  }

  // Takes the first lines of the listing being made, which stand for its
  // block 0 until that comes, and begins with the same lines.
  function addPreview(preview) {
    const listing = making;
    if (listing.blocks[0]) return;
    listing.blocks[0] = preview.bytes;
    listing.lineFeeds[0] = preview.lineFeeds;
    listing.previewed = true;
    readyFrom(listing, 0);
  }

  // The blocks from block `first` on that follow each other without a gap
  // become ready: their whole lines can be shown.
  function readyFrom(listing, first) {
    if (listing.ready > first) {
      listing.blockStarts.length = listing.feedsBefore.length = first;
      listing.ready = first;
      listing.total = listing.feedsReady = 0;
    }
    while (listing.ready < listing.blocks.length && listing.blocks[listing.ready]) {
      listing.blockStarts.push(listing.total);
      listing.feedsBefore.push(listing.feedsReady);
      listing.total += listing.blocks[listing.ready].length;
      listing.feedsReady += listing.lineFeeds[listing.ready].length;
      listing.ready += 1;
    }
    listing.lines = listing.feedsReady;
  }

  // Takes a block of the listing being made; true when it is complete.
  function addBlock(block) {
    const listing = making;
    const replacesPreview = listing.previewed && block.sequence === 0;
    listing.previewed = listing.previewed && !replacesPreview;
    listing.blocks[block.sequence] = block.bytes;
    listing.lineFeeds[block.sequence] = block.lineFeeds;
    listing.received += 1;
    listing.lineFeedCount += block.lineFeeds.length;
    readyFrom(listing, replacesPreview ? 0 : listing.ready);
    return listing.received === listing.expected;
  }

  // The tool has ended after `blocks` blocks; true when all are in.
  function toolEnded(status, stderr, blocks) {
    Object.assign(making, { status, stderr, expected: blocks });
    return making.received === making.expected;
  }

  // The listing being made has all its blocks: its last line counts, also
  // without a line feed. It is then the listing shown; the one before is
  // let go.
  function complete() {
    const listing = making;
    const { total, feedsReady } = listing;
    const endsInLineFeed = total > 0 && listing.blocks[listing.blocks.length - 1].at(-1) === 10;
    listing.lines = total === 0 ? 0 : feedsReady + (endsInLineFeed ? 0 : 1);
    listing.complete = true;
    letGo(shown === listing ? kept : shown);
    shown = listing;
    making = null;
    kept = null;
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
  // The last line of a listing still being made ends at its line feed.
  const lineEnd = (line) => (line + 1 < shown.lines || !shown.complete ? lineStart(line + 1) : shown.total);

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
    start, current, pending, displayed, display, drop, addPreview, addBlock, toolEnded, complete, lineCount, lineStart, lineEnd, bytesBetween,
    lineBytes, lineText, instructionOf, namedOperands, lineAddress,
  };
})();

// The messages between the page and its workers, declared once: each kind,
// who sends it to whom, and its fields in order. The page, the tool worker
// and the index workers build every message with protocol.<kind>(...) and
// take each one apart with protocol.dispatch.
'use strict';
const protocol = (() => {
  const kinds = {
    // page → tool worker: the tools' WebAssembly, compiled once for every run.
    modules: ['vespin', 'plovan'],
    // page → tool worker: list `file` as vespin NAME would, its bytes as they
    // are or, with `intelHex`, the image its records describe.
    list: ['file', 'name', 'intelHex'],
    // tool worker → page: the Intel HEX file holds an image of `size` bytes,
    // which is listed next.
    hexImage: ['size'],
    // tool worker → page: the listing will fill about `count` blocks of
    // `size` bytes; fresh memory costs a page fault at its first write, so
    // the index workers write into them first, side by side.
    readyBlocks: ['count', 'size'],
    // page → index worker, and back as touched: ready `count` blocks.
    touch: ['run', 'count', 'size'],
    touched: ['run', 'blocks'],
    // page → tool worker: the readied blocks, which the listing fills.
    spareBlocks: ['blocks'],
    // tool worker → page: block `sequence` of the listing, written when the
    // tool had read `read` of the image's `size` bytes.
    block: ['sequence', 'bytes', 'read', 'size'],
    // tool worker → page: vespin has ended with `status` and written
    // `stderr` (bytes); it wrote `blocks` blocks of the listing.
    listed: ['status', 'stderr', 'blocks'],
    // page → tool worker: run plovan with `args` on `file`, stored as `stored`.
    convert: ['file', 'stored', 'args'],
    // tool worker → page: plovan has ended; `outputs` are the files it
    // wrote, each { name, bytes }.
    converted: ['status', 'stdout', 'stderr', 'outputs'],
    // tool worker → page: the chosen file could not be read.
    unreadable: [],
    // tool worker → page: the Intel HEX file is refused, for `reason`.
    refused: ['reason'],
    // tool worker → page: the run itself failed, for `reason`.
    failed: ['reason'],
    // page → index worker: a block of listing `run` to index, and back to
    // the page as indexedBlock with the offsets just after its line feeds.
    // The blocks pass through the page: Firefox copies what a port hands
    // from one worker to another, and moves what goes to or from the page.
    indexBlock: ['run', 'sequence', 'bytes', 'read', 'size'],
    indexedBlock: ['run', 'sequence', 'bytes', 'lineFeeds', 'read', 'size'],
  };
  const builders = {};
  for (const [kind, fields] of Object.entries(kinds)) {
    builders[kind] = (...values) => {
      const message = { kind };
      fields.forEach((field, i) => { message[field] = values[i]; });
      return message;
    };
  }
  // Calls the handler of the message's kind; a kind that the receiver has
  // no handler for is a fault of the sender.
  function dispatch(message, handlers) {
    const handler = handlers[message.kind];
    if (!handler) throw new Error(`no handler for a message of kind ${message.kind}`);
    return handler(message);
  }
  return Object.freeze({ ...builders, dispatch });
})();

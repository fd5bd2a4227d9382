// The messages between the page and its workers, declared once: each kind,
// who sends it to whom, and its fields with the type of each. The page, the
// tool worker and the index workers build every message with
// protocol.<kind>({ field: value, ... }) and take each one apart with
// protocol.dispatch; both check every field, so a message that lacks a
// field, has one too many or one of the wrong type fails, naming it.

// The types of the fields: a name for the messages, and the test.
const type = (name, test) => ({ name, test });
const count = type('a whole number, 0 or more', (v) => Number.isInteger(v) && v >= 0);
const integer = type('a whole number', (v) => Number.isInteger(v));
const text = type('a string', (v) => typeof v === 'string');
const flag = type('true or false', (v) => typeof v === 'boolean');
const bytes = type('a Uint8Array', (v) => v instanceof Uint8Array);
const offsets = type('a Uint32Array', (v) => v instanceof Uint32Array);
const file = type('a Blob', (v) => typeof Blob !== 'undefined' && v instanceof Blob);
const blockList = type('an array of Uint8Array', (v) => Array.isArray(v) && v.every(bytes.test));
const texts = type('an array of strings', (v) => Array.isArray(v) && v.every(text.test));
const outputList = type('an array of { name, bytes }',
  (v) => Array.isArray(v) && v.every((o) => o && text.test(o.name) && bytes.test(o.bytes)));

const kinds = {
  // page → tool worker: the tools' WebAssembly, compiled once for every run.
  modules: { vespin: bytes, plovan: bytes, vespinSource: bytes },
  // page → tool worker: write the source of `file` as vespin-source NAME
  // would, of its bytes or, with `intelHex`, of the image its records
  // describe.
  source: { file, name: text, intelHex: flag },
  // tool worker → page: vespin-source has ended with `status`; `text` is
  // the source, `stderr` what it said, `map` a byte per image byte (0 data,
  // 1 code, 2 text, 3 fill).
  sourced: { status: integer, text: bytes, stderr: bytes, map: bytes },
  // page → tool worker: list `file` as vespin NAME would, its bytes as they
  // are or, with `intelHex`, the image its records describe.
  list: { file, name: text, intelHex: flag },
  // tool worker → page: the Intel HEX file holds an image of `size` bytes,
  // which is listed next.
  hexImage: { size: count },
  // tool worker → page: the listing will fill about `count` blocks of
  // `size` bytes; fresh memory costs a page fault at its first write, so
  // the index workers write into them first, side by side.
  readyBlocks: { count, size: count },
  // page → index worker, and back as touched: ready `count` blocks.
  touch: { run: count, count, size: count },
  touched: { run: count, blocks: blockList },
  // page → tool worker: the readied blocks, which the listing fills.
  spareBlocks: { blocks: blockList },
  // tool worker → page: the first lines of the listing, with the offsets
  // just after their line feeds, listed from the start of the image before
  // the whole is read; block 0 of the listing begins with the same lines.
  preview: { bytes, lineFeeds: offsets },
  // tool worker → page: block `sequence` of the listing, written when the
  // tool had read `read` of the image's `size` bytes.
  block: { sequence: count, bytes, read: count, size: count },
  // tool worker → page: vespin has ended with `status` and written
  // `stderr`; it wrote `blocks` blocks of the listing.
  listed: { status: integer, stderr: bytes, blocks: count },
  // page → tool worker: run plovan with `args` on `file`, stored as `stored`.
  convert: { file, stored: text, args: texts },
  // tool worker → page: plovan has ended; `outputs` are the files it wrote.
  converted: { status: integer, stdout: bytes, stderr: bytes, outputs: outputList },
  // tool worker → page: the chosen file could not be read.
  unreadable: {},
  // tool worker → page: the Intel HEX file is refused, for `reason`.
  refused: { reason: text },
  // tool worker → page: the run itself failed, for `reason`.
  failed: { reason: text },
  // page → index worker: a block of listing `run` to index, and back to
  // the page as indexedBlock with the offsets just after its line feeds.
  // The blocks pass through the page: Firefox copies what a port hands
  // from one worker to another, and moves what goes to or from the page.
  indexBlock: { run: count, sequence: count, bytes, read: count, size: count },
  indexedBlock: { run: count, sequence: count, bytes, lineFeeds: offsets, read: count, size: count },
};

// Throws, naming the kind and the field, unless `message` holds exactly
// the fields of its kind, each of its type.
function check(kind, message) {
  const fields = kinds[kind];
  if (!fields) throw new Error(`a message of unknown kind ${kind}`);
  for (const [field, { name, test }] of Object.entries(fields)) {
    if (!(field in message)) throw new Error(`a ${kind} message without its field ${field}`);
    if (!test(message[field])) throw new Error(`a ${kind} message whose ${field} is not ${name}`);
  }
  for (const field of Object.keys(message))
    if (field !== 'kind' && !(field in fields)) throw new Error(`a ${kind} message with a field ${field} of no use`);
}

export const protocol = (() => {
  const builders = {};
  for (const kind of Object.keys(kinds)) {
    builders[kind] = (fields = {}) => {
      check(kind, fields);
      return { kind, ...fields };
    };
  }
  // Calls the handler of the message's kind, once the message is checked; a
  // kind that the receiver has no handler for is a fault of the sender.
  function dispatch(message, handlers) {
    check(message.kind, message);
    const handler = handlers[message.kind];
    if (!handler) throw new Error(`no handler for a message of kind ${message.kind}`);
    return handler(message);
  }
  return Object.freeze({ ...builders, dispatch });
})();

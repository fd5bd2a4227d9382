// Runs vespin, plovan and vespin-source in a Web Worker. Their module
// factories, createVespin, createPlovan and createVespinSource, come before
// this script in the worker's source.
// Each run makes a fresh instance, since the tools keep state in globals,
// puts the chosen file into the instance's in-memory file system and calls
// main() with the command line a user would type.
import { intelHex } from './page/intel_hex.js';
import { protocol } from './page/protocol.js';
import { lineFeedsIn } from './line_feeds.js';

// The listing leaves the worker in blocks of this size, each handed over
// (not copied) to the page as soon as it is full.
const listingBlockSize = 4 << 20;

// The listing of code runs to about 22 bytes for each byte of its image.
const listingBytesPerImageByte = 22;

// The blocks readied for the listing of the next image (readyBlocks): they
// come from the page before the listing starts, as the worker takes no
// messages during the call. A listing longer than expected goes on in
// fresh blocks.
let spareBlocksArrived = null;
function readiedBlocks(imageSize) {
  const readied = new Promise((resolve) => { spareBlocksArrived = resolve; });
  self.postMessage(protocol.readyBlocks({ count: Math.ceil((imageSize * listingBytesPerImageByte) / listingBlockSize),
                                          size: listingBlockSize }));
  return readied;
}

// Sends what the tool writes to descriptor `fd` to `write(bytes)`, where
// `bytes` is a view of the instance's memory, valid only during the call.
// The stream stops being a terminal, so the C library buffers it fully, as
// it does for a file on the command line.
function captureOutput(FS, fd, write) {
  const stream = FS.getStream(fd);
  stream.tty = undefined;
  stream.stream_ops = {
    write(stream, heap, offset, length) {
      write(new Uint8Array(heap.buffer, heap.byteOffset + offset, length));
      return length;
    },
  };
}

// Gathers small outputs (messages, standard error) in full.
function byteCollector() {
  const parts = [];
  let total = 0;
  return {
    write(bytes) { parts.push(bytes.slice()); total += bytes.length; },
    bytes() {
      const all = new Uint8Array(total);
      let at = 0;
      for (const part of parts) { all.set(part, at); at += part.length; }
      return all;
    },
  };
}

// Each tool's WebAssembly module, compiled once from the bytes the page
// sends; every instance of a tool shares its compiled code.
const compiled = {};
const factories = { vespin: createVespin, plovan: createPlovan };

// A fresh instance of `tool` with a working folder that holds the file `name`.
async function freshInstance(tool, name, bytes) {
  const module = await compiled[tool];
  const instance = await factories[tool]({
    thisProgram: tool,
    print() {},
    printErr() {},
    instantiateWasm(imports, receiveInstance) {
      WebAssembly.instantiate(module, imports).then((made) => receiveInstance(made, module));
      return {};
    },
  });
  const FS = instance.FS;
  FS.mkdir('/files');
  FS.chdir('/files');
  FS.writeFile(name, bytes, { canOwn: true });
  return instance;
}

// A file that changed or went away after it was chosen cannot be read.
async function fileBytes(file) {
  try {
    return new Uint8Array(await file.arrayBuffer());
  } catch {
    return null;
  }
}

// The image of a request to list `file` or write its source: its bytes or,
// with `intelHex`, the image its records describe; null, once the page is
// told why, when there is none.
async function imageOf(request) {
  const bytes = await fileBytes(request.file);
  if (bytes === null) {
    self.postMessage(protocol.unreadable());
    return null;
  }
  if (!request.intelHex) return bytes;
  const hex = intelHex.read(bytes);
  if (hex.error) {
    self.postMessage(protocol.refused({ reason: hex.error }));
    return null;
  }
  return hex.image;
}

// The first lines of a listing come from the listing of the image's first
// bytes: the listing of the start of an image begins with the same lines,
// up to the last instruction or two, which may run past the part listed.
const previewImageSize = 16 << 10;
async function listPreview(name, start) {
  const instance = await freshInstance('vespin', name, start);
  const stdout = byteCollector();
  captureOutput(instance.FS, 1, stdout.write);
  captureOutput(instance.FS, 2, () => {});
  if (instance.callMain([name]) !== 0) return;
  const listing = stdout.bytes();
  const lineFeeds = lineFeedsIn(listing);
  if (lineFeeds.length < 3) return;
  const lines = lineFeeds.slice(0, lineFeeds.length - 2);
  const bytes = listing.slice(0, lines.at(-1));
  self.postMessage(protocol.preview({ bytes, lineFeeds: lines }), [bytes.buffer, lines.buffer]);
}

async function runVespin(request) {
  // The blocks are readied while the file is read, unless it is Intel HEX,
  // whose image has its size only once the records are read. The first
  // lines are shown meanwhile.
  let readied = request.intelHex ? null : readiedBlocks(request.file.size);
  if (!request.intelHex && request.file.size > previewImageSize) {
    const start = await fileBytes(request.file.slice(0, previewImageSize));
    if (start !== null) await listPreview(request.name, start);
  }
  const bytes = await imageOf(request);
  if (bytes === null) return;
  if (request.intelHex) self.postMessage(protocol.hexImage({ size: bytes.length }));
  readied = readied || readiedBlocks(bytes.length);
  if (request.intelHex && bytes.length > previewImageSize)
    await listPreview(request.name, bytes.slice(0, previewImageSize));
  const instance = await freshInstance('vespin', request.name, bytes);
  const spare = await readied;
  const FS = instance.FS;
  const inputNode = FS.lookupPath(request.name).node;
  const inputSize = bytes.length;
  // How far the tool has read its input, for the progress shown.
  const inputRead = () => {
    for (const stream of FS.streams) if (stream && stream.node === inputNode) return stream.position;
    return inputSize;
  };

  const nextBlock = () => spare.pop() || new Uint8Array(listingBlockSize);
  let block = nextBlock();
  let used = 0;
  let sequence = 0;
  const send = (filled) => {
    self.postMessage(protocol.block({ sequence, bytes: filled, read: inputRead(), size: inputSize }), [filled.buffer]);
    ++sequence;
  };
  captureOutput(FS, 1, (data) => {
    while (data.length > 0) {
      const n = Math.min(data.length, block.length - used);
      block.set(n === data.length ? data : data.subarray(0, n), used);
      used += n;
      data = data.subarray(n);
      if (used === block.length) {
        send(block);
        block = nextBlock();
        used = 0;
      }
    }
  });
  const errors = byteCollector();
  captureOutput(FS, 2, errors.write);

  // callMain gives main's status, also for a run that ends with exit().
  const status = instance.callMain([request.name]);
  if (used > 0) send(block.subarray(0, used));
  const stderr = errors.bytes();
  self.postMessage(protocol.listed({ status, stderr, blocks: sequence }), [stderr.buffer]);
}

// vespin-source's module has no file system: the image and its name go
// into its memory, and the source, what it says and the image's map come
// out of it (page_source_export.cpp).
async function runSource(request) {
  const bytes = await imageOf(request);
  if (bytes === null) return;
  const module = await compiled.vespinSource;
  const tool = await createVespinSource({
    print() {},
    printErr() {},
    instantiateWasm(imports, receiveInstance) {
      WebAssembly.instantiate(module, imports).then((made) => receiveInstance(made, module));
      return {};
    },
  });
  const name = new TextEncoder().encode(request.name);
  // An image too large for the 8051 is refused by its size alone.
  const fits = bytes.length <= 0x10000;
  if (fits) tool.HEAPU8.set(bytes, tool._vespin_source_image(bytes.length));
  tool.HEAPU8.set(name, tool._vespin_source_name(name.length));
  const status = tool._vespin_source_write(bytes.length, name.length);
  const memory = tool.HEAPU8;
  const at = tool._vespin_source_text();
  const text = memory.slice(at, at + tool._vespin_source_text_length());
  const errorAt = tool._vespin_source_error();
  let errorEnd = errorAt;
  while (memory[errorEnd] !== 0) ++errorEnd;
  const stderr = memory.slice(errorAt, errorEnd);
  const mapAt = tool._vespin_source_map();
  const map = status === 0 ? memory.slice(mapAt, mapAt + bytes.length) : new Uint8Array(0);
  self.postMessage(protocol.sourced({ status, text, stderr, map }), [text.buffer, stderr.buffer, map.buffer]);
}

// plovan reads the 512-byte header and at most 32,768 bytes of load image
// after it; the rest of a larger file is never read.
const plovanReads = 512 + 32768;

async function runPlovan(request) {
  const bytes = await fileBytes(request.file.slice(0, plovanReads));
  if (bytes === null) {
    self.postMessage(protocol.unreadable());
    return;
  }
  const instance = await freshInstance('plovan', request.stored, bytes);
  const FS = instance.FS;
  const stdout = byteCollector();
  const stderr = byteCollector();
  captureOutput(FS, 1, stdout.write);
  captureOutput(FS, 2, stderr.write);

  const status = instance.callMain(request.args);
  // The run's folder held only the input: anything else in it, the tool wrote.
  const outputs = [];
  for (const name of FS.readdir('.')) {
    if (name === '.' || name === '..' || name === request.stored) continue;
    if (!FS.isFile(FS.stat(name).mode)) continue;
    outputs.push({ name, bytes: FS.readFile(name) });
  }
  const message = protocol.converted({ status, stdout: stdout.bytes(), stderr: stderr.bytes(), outputs });
  self.postMessage(message, [message.stdout.buffer, message.stderr.buffer, ...outputs.map((o) => o.bytes.buffer)]);
}

// Requests are handled one after another, after the modules are ready.
let queue = Promise.resolve();

self.onmessage = (event) => {
  protocol.dispatch(event.data, {
    modules(message) {
      compiled.vespin = WebAssembly.compile(message.vespin);
      compiled.plovan = WebAssembly.compile(message.plovan);
      compiled.vespinSource = WebAssembly.compile(message.vespinSource);
    },
    source: (message) => enqueue(runSource, message),
    list: (message) => enqueue(runVespin, message),
    spareBlocks: (message) => spareBlocksArrived(message.blocks),
    convert: (message) => enqueue(runPlovan, message),
  });
};

function enqueue(run, request) {
  queue = queue.then(() => run(request)).catch((error) => {
    self.postMessage(protocol.failed({ reason: String((error && error.message) || error) }));
  });
}

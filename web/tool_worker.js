// Runs vespin and plovan in a Web Worker. Their module factories,
// createVespin and createPlovan, come before this script in the worker's
// source. Each run makes a fresh instance, since the tools keep state in
// globals, puts the chosen file into the instance's in-memory file system
// and calls main() with the command line a user would type.
'use strict';

// The listing leaves the worker in blocks of this size, each handed over
// (not copied) to one of the indexing workers, in turn, as soon as it is
// full.
const listingBlockSize = 4 << 20;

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

async function runVespin(request) {
  const ports = request.ports;
  const bytes = new Uint8Array(await request.file.arrayBuffer());
  const instance = await freshInstance('vespin', request.name, bytes);
  const FS = instance.FS;
  const inputNode = FS.lookupPath(request.name).node;
  const inputSize = bytes.length;
  // How far the tool has read its input, for the progress shown.
  const inputRead = () => {
    for (const stream of FS.streams) if (stream && stream.node === inputNode) return stream.position;
    return inputSize;
  };

  // Blocks made ready by the page come first; after them, fresh ones.
  const ready = await readyBlocks();
  const nextBlock = () => ready.pop() || new Uint8Array(listingBlockSize);
  let block = nextBlock();
  let used = 0;
  let sequence = 0;
  const send = (filled) => {
    ports[sequence % ports.length].postMessage({ sequence, bytes: filled, read: inputRead(), size: inputSize },
                                               [filled.buffer]);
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
  self.postMessage({ type: 'listed', status, stderr, blocks: sequence }, [stderr.buffer]);
  for (const port of ports) port.close();
}

async function runPlovan(request) {
  const bytes = new Uint8Array(await request.file.arrayBuffer());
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
  const message = { type: 'converted', status, stdout: stdout.bytes(), stderr: stderr.bytes(), outputs };
  self.postMessage(message, [message.stdout.buffer, message.stderr.buffer, ...outputs.map((o) => o.bytes.buffer)]);
}

// The engine first runs WebAssembly from quickly made code and swaps in
// optimised code for functions that prove hot, but never inside a call that
// is already running, and a listing is one long call. Listing a made-up
// image first, with its output dropped, gets the listing loop optimised
// before the user's first image.
async function warmUp() {
  const image = new Uint8Array(1 << 20);
  let x = 8051;
  for (let i = 0; i < image.length; ++i) {
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    image[i] = x;
  }
  for (let pass = 0; pass < 2; ++pass) {
    const instance = await freshInstance('vespin', 'warm-up.bin', image.slice());
    captureOutput(instance.FS, 1, () => {});
    captureOutput(instance.FS, 2, () => {});
    instance.callMain(['warm-up.bin']);
  }
}

// Every listing request is followed by a message with the blocks that the
// page made ready for it (perhaps none), which may come before or after
// the request is taken up.
const arrivedBlocks = [];
const blockWaiters = [];
function readyBlocks() {
  if (arrivedBlocks.length > 0) return Promise.resolve(arrivedBlocks.shift());
  return new Promise((resolve) => blockWaiters.push(resolve));
}

// Requests are handled one after another, after the modules are ready.
let queue = Promise.resolve();

self.onmessage = (event) => {
  const request = event.data;
  if (request.type === 'modules') {
    compiled.vespin = WebAssembly.compile(request.vespin);
    compiled.plovan = WebAssembly.compile(request.plovan);
    if (request.warmUp) queue = queue.then(warmUp).catch(() => {});
    return;
  }
  if (request.type === 'blocks') {
    if (blockWaiters.length > 0) blockWaiters.shift()(request.blocks);
    else arrivedBlocks.push(request.blocks);
    return;
  }
  const run = request.tool === 'vespin' ? runVespin : runPlovan;
  queue = queue.then(() => run(request)).catch((error) => {
    self.postMessage({ type: 'failed', message: String((error && error.message) || error) });
  });
};

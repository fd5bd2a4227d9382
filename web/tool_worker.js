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

// The listing of code runs to about 22 bytes for each byte of its image.
const listingBytesPerImageByte = 22;

// Blocks for the listing of an image of `imageSize` bytes, already written
// to by the index workers, each readying its share at the same time: fresh
// memory costs a page fault at its first write, and the listing fills
// hundreds of megabytes. They come before the listing starts, as the
// worker takes no messages during the call. A listing longer than
// expected goes on in fresh blocks.
function readiedBlocks(ports, imageSize) {
  const count = Math.ceil((imageSize * listingBytesPerImageByte) / listingBlockSize);
  return Promise.all(ports.map((port, p) => new Promise((resolve) => {
    port.onmessage = (event) => resolve(event.data);
    const share = Math.floor(count / ports.length) + (p < count % ports.length ? 1 : 0);
    port.postMessage({ touch: { count: share, size: listingBlockSize } });
  }))).then((shares) => shares.flat());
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

// The page lists what an Intel HEX file describes, not its text: a file
// whose first line is a record (":" and at least ten hex digits) is one.
const isHexDigit = (c) => (c >= 48 && c <= 57) || (c >= 65 && c <= 70) || (c >= 97 && c <= 102);
const hexValue = (c) => (c <= 57 ? c - 48 : (c | 32) - 87);
function looksLikeIntelHex(bytes) {
  if (bytes.length < 11 || bytes[0] !== 58) return false;
  let at = 1;
  while (at < bytes.length && isHexDigit(bytes[at])) ++at;
  return at >= 11 && (at === bytes.length || bytes[at] === 13 || bytes[at] === 10);
}

// Larger images would not fit a listing into the page's memory.
const largestHexImage = 64 << 20;

// The image that the records describe: each data byte at its address, the
// gaps 00h, from address 0 to the last byte. Segment (02) and linear (04)
// base records move the addresses; start addresses (03, 05) carry no bytes
// of the image; the end record (01) ends the file. Gives { image } or
// { error } naming the first malformed record's line.
function intelHexImage(bytes) {
  const text = new TextDecoder('latin1').decode(bytes);
  const lines = text.split('\n');
  const pieces = [];
  let end = 0;
  let segment = -1;
  let upper = 0;
  for (let n = 0; n < lines.length; ++n) {
    const line = lines[n].replace(/\r$/, '');
    const fail = (reason) => ({ error: `line ${n + 1}: ${reason}` });
    if (line === '') continue;
    if (line[0] !== ':') return fail('a record starts with ":"');
    const bad = /[^0-9A-Fa-f]/.exec(line.slice(1));
    if (bad) return fail(`"${bad[0]}" is not a hex digit`);
    const digits = line.length - 1;
    const count = digits >= 2 ? parseInt(line.slice(1, 3), 16) : -1;
    if (digits < 10 || digits !== 2 * (count + 5)) return fail('the record\'s length does not match its byte count');
    const record = new Uint8Array(count + 5);
    let sum = 0;
    for (let i = 0; i < record.length; ++i) {
      record[i] = hexValue(line.charCodeAt(1 + 2 * i)) * 16 + hexValue(line.charCodeAt(2 + 2 * i));
      sum += record[i];
    }
    if ((sum & 0xff) !== 0) return fail('the checksum does not match the record');
    const offset = record[1] * 256 + record[2];
    const type = record[3];
    const data = record.subarray(4, 4 + count);
    if (type === 0) {
      const base = segment >= 0 ? segment * 16 : upper * 65536;
      const wraps = segment >= 0 && offset + count > 0x10000;
      for (let i = 0; i < count; i += wraps ? 1 : count) {
        const at = base + (wraps ? (offset + i) & 0xffff : offset);
        const part = wraps ? data.subarray(i, i + 1) : data;
        if (at + part.length > largestHexImage)
          return fail(`address ${at.toString(16).padStart(8, '0')} lies beyond the ${largestHexImage >> 20} MiB that the page lists`);
        pieces.push({ at, part });
        end = Math.max(end, at + part.length);
      }
    } else if (type === 1) {
      break;
    } else if (type === 2 || type === 4) {
      if (count !== 2) return fail(`a record of type 0${type} holds two bytes`);
      if (type === 2) segment = data[0] * 256 + data[1];
      else [segment, upper] = [-1, data[0] * 256 + data[1]];
    } else if (type !== 3 && type !== 5) {
      return fail(`record type ${type.toString(16).padStart(2, '0')} is not one of 00 to 05`);
    }
  }
  const image = new Uint8Array(end);
  for (const { at, part } of pieces) image.set(part, at);
  return { image };
}

// A file that changed or went away after it was chosen cannot be read.
async function fileBytes(file) {
  try {
    return new Uint8Array(await file.arrayBuffer());
  } catch {
    return null;
  }
}

async function runVespin(request) {
  const ports = request.ports;
  // The blocks are readied while the file is read, unless it is Intel HEX,
  // whose image has its size only once the records are read.
  const reading = fileBytes(request.file);
  const head = await fileBytes(request.file.slice(0, 1024));
  let readied = head && !looksLikeIntelHex(head) ? readiedBlocks(ports, request.file.size) : null;
  let bytes = await reading;
  if (bytes === null) {
    self.postMessage({ type: 'unreadable' });
    return;
  }
  if (looksLikeIntelHex(bytes)) {
    const hex = intelHexImage(bytes);
    if (hex.error) {
      self.postMessage({ type: 'refused', message: hex.error });
      return;
    }
    bytes = hex.image;
  }
  readied = readied || readiedBlocks(ports, bytes.length);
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
  const bytes = await fileBytes(request.file);
  if (bytes === null) {
    self.postMessage({ type: 'unreadable' });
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
  const message = { type: 'converted', status, stdout: stdout.bytes(), stderr: stderr.bytes(), outputs };
  self.postMessage(message, [message.stdout.buffer, message.stderr.buffer, ...outputs.map((o) => o.bytes.buffer)]);
}

// Requests are handled one after another, after the modules are ready.
let queue = Promise.resolve();

self.onmessage = (event) => {
  const request = event.data;
  if (request.type === 'modules') {
    compiled.vespin = WebAssembly.compile(request.vespin);
    compiled.plovan = WebAssembly.compile(request.plovan);
    return;
  }
  const run = request.tool === 'vespin' ? runVespin : runPlovan;
  queue = queue.then(() => run(request)).catch((error) => {
    self.postMessage({ type: 'failed', message: String((error && error.message) || error) });
  });
};

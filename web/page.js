// The page's side: controls, the listing view and downloads. The tools run
// in workers made from the sources embedded in this page, so the page works
// from disk as well as from a server.
'use strict';
(() => {
  const byId = (id) => document.getElementById(id);
  const workerUrl = (...ids) =>
    URL.createObjectURL(new Blob(ids.map((id) => byId(id).textContent), { type: 'text/javascript' }));
  const toolWorkerUrl = workerUrl('vespin-module', 'plovan-module', 'tool-worker');
  const indexWorkerUrl = workerUrl('index-worker');

  // The wasm that each module embeds, handed to the tool workers so that
  // they compile it once for all runs.
  const embeddedWasm = (id) => {
    const found = /data:application\/octet-stream;base64,([A-Za-z0-9+/=]+)/.exec(byId(id).textContent);
    const text = atob(found[1]);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
    return bytes;
  };
  const wasm = { vespin: embeddedWasm('vespin-module'), plovan: embeddedWasm('plovan-module') };
  function toolWorker(warmUp) {
    const worker = new Worker(toolWorkerUrl);
    worker.postMessage({ type: 'modules', vespin: wasm.vespin, plovan: wasm.plovan, warmUp });
    return worker;
  }
  const decoder = new TextDecoder();
  const count = (n) => n.toLocaleString('en-US');

  // Saves `parts` (byte arrays) as a file; the previous download's data is
  // let go when the next one of its kind starts.
  const downloadUrls = {};
  function save(kind, parts, filename) {
    if (downloadUrls[kind]) URL.revokeObjectURL(downloadUrls[kind]);
    const url = URL.createObjectURL(new Blob(parts, { type: 'application/octet-stream' }));
    downloadUrls[kind] = url;
    const link = document.createElement('a');
    link.href = url;
    link.download = filename;
    link.hidden = true;
    document.body.append(link);
    link.click();
    link.remove();
  }

  // Dropping a file on a section does what choosing it in `input` does.
  function acceptDrops(section, input) {
    const carriesFiles = (event) => event.dataTransfer && Array.from(event.dataTransfer.types).includes('Files');
    section.addEventListener('dragover', (event) => {
      if (!carriesFiles(event)) return;
      event.preventDefault();
      section.classList.add('drop-target');
    });
    section.addEventListener('dragleave', (event) => {
      if (!section.contains(event.relatedTarget)) section.classList.remove('drop-target');
    });
    section.addEventListener('drop', (event) => {
      section.classList.remove('drop-target');
      if (!carriesFiles(event) || event.dataTransfer.files.length === 0) return;
      event.preventDefault();
      input.files = event.dataTransfer.files;
      input.dispatchEvent(new Event('change', { bubbles: true }));
    });
  }

  // ---- The listing ----------------------------------------------------

  const imageInput = byId('image-file');
  const addressInput = byId('address');
  const downloadListing = byId('download-listing');
  const listingStatus = byId('listing-status');
  const region = byId('listing');
  const spacer = byId('listing-spacer');
  const rowsBox = byId('listing-rows');

  const rowHeight = 20;             // px, as .row in the style sheet
  const maxSpacerHeight = 8000000;  // px, well below what a browser can lay out

  // The listing: the bytes as the tool wrote them, in blocks, and for each
  // block the offsets just after its line feeds, where the next lines start.
  // Blocks may come in out of order; `expected` is their number, known when
  // the tool has finished.
  let listing = null;
  let listingRuns = 0;
  const emptyListing = (name) => ({
    name, run: ++listingRuns, blocks: [], lineFeeds: [], received: 0, expected: -1, lineFeedCount: 0,
    reported: 0, status: 0, stderr: new Uint8Array(0), blockStarts: [], feedsBefore: [], total: 0, lines: 0,
  });

  // Sums up the blocks once all are in: where each starts, how many line
  // feeds come before it, and the number of lines (the last may lack its
  // line feed).
  function completeListing(current) {
    let total = 0;
    let feeds = 0;
    for (let b = 0; b < current.blocks.length; ++b) {
      current.blockStarts.push(total);
      current.feedsBefore.push(feeds);
      total += current.blocks[b].length;
      feeds += current.lineFeeds[b].length;
    }
    current.total = total;
    const endsInLineFeed = total > 0 && current.blocks[current.blocks.length - 1].at(-1) === 10;
    current.lines = total === 0 ? 0 : feeds + (endsInLineFeed ? 0 : 1);
  }

  // Line 0 starts the listing, line n follows the n-th line feed.
  function lineStart(line) {
    if (line === 0) return 0;
    const feed = line - 1;
    const { feedsBefore } = listing;
    let low = 0;
    let high = feedsBefore.length - 1;
    while (low < high) {
      const mid = (low + high + 1) >> 1;
      if (feedsBefore[mid] <= feed) low = mid; else high = mid - 1;
    }
    return listing.blockStarts[low] + listing.lineFeeds[low][feed - feedsBefore[low]];
  }

  function bytesBetween(start, end) {
    const { blocks, blockStarts } = listing;
    let low = 0;
    let high = blocks.length - 1;
    while (low < high) {
      const mid = (low + high + 1) >> 1;
      if (blockStarts[mid] <= start) low = mid; else high = mid - 1;
    }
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
    const start = lineStart(line);
    let end = line + 1 < listing.lines ? lineStart(line + 1) : listing.total;
    const bytes = bytesBetween(start, end);
    end = bytes.length;
    if (end > 0 && bytes[end - 1] === 10) --end;
    if (end > 0 && bytes[end - 1] === 13) --end;
    return bytes.subarray(0, end);
  }

  // The address of a listing line ("0047  3098fd ..."), or -1 for the
  // banner and the other lines around the listing.
  function lineAddress(line) {
    const bytes = lineBytes(line);
    if (bytes.length < 6 || bytes[4] !== 32 || bytes[5] !== 32) return -1;
    let value = 0;
    for (let i = 0; i < 4; ++i) {
      const c = bytes[i];
      const digit = c >= 48 && c <= 57 ? c - 48 : c >= 97 && c <= 102 ? c - 87 : -1;
      if (digit < 0) return -1;
      value = value * 16 + digit;
    }
    return value;
  }

  // The view shows only the rows in sight. Past maxSpacerHeight the scroll
  // range stands for the whole listing at a scale; wheel and keys then move
  // by the listing's own pixels, so a step is still a line or a page.
  const view = { top: 0, contentHeight: 0, spacerHeight: 0, expectedScrollTop: 0, target: -1 };
  const maxTop = () => Math.max(0, view.contentHeight - region.clientHeight);
  const maxScrollTop = () => Math.max(0, view.spacerHeight - region.clientHeight);

  function layoutListing() {
    view.contentHeight = (listing ? listing.lines : 0) * rowHeight;
    view.spacerHeight = Math.min(view.contentHeight, maxSpacerHeight);
    spacer.style.height = `${view.spacerHeight}px`;
    view.top = 0;
    region.scrollTop = 0;
    view.expectedScrollTop = region.scrollTop;
    renderRows();
  }

  function scrollListingTo(top) {
    view.top = Math.min(Math.max(top, 0), maxTop());
    const range = maxTop();
    region.scrollTop = range > 0 ? (view.top * maxScrollTop()) / range : 0;
    view.expectedScrollTop = region.scrollTop;
    renderRows();
  }

  function renderRows() {
    const lines = listing ? listing.lines : 0;
    const first = Math.floor(view.top / rowHeight);
    const wanted = Math.ceil(region.clientHeight / rowHeight) + 1;
    while (rowsBox.children.length < wanted) {
      const row = document.createElement('div');
      row.className = 'row';
      row.line = -1;
      rowsBox.append(row);
    }
    while (rowsBox.children.length > wanted) rowsBox.lastChild.remove();
    rowsBox.style.height = `${region.clientHeight}px`;
    rowsBox.style.transform = `translateY(${region.scrollTop}px)`;
    rowsBox.style.setProperty('--offset', `${first * rowHeight - view.top}px`);
    for (let k = 0; k < wanted; ++k) {
      const row = rowsBox.children[k];
      const line = first + k < lines ? first + k : -1;
      if (row.line !== line) {
        row.line = line;
        row.textContent = line >= 0 ? decoder.decode(lineBytes(line)) : '';
      }
      row.classList.toggle('target', line >= 0 && line === view.target);
      if (line >= 0 && line === view.target) row.setAttribute('aria-current', 'true');
      else row.removeAttribute('aria-current');
    }
  }

  region.addEventListener('scroll', () => {
    if (Math.abs(region.scrollTop - view.expectedScrollTop) >= 1) {
      const range = maxScrollTop();
      view.top = range > 0 ? (region.scrollTop * maxTop()) / range : 0;
    }
    view.expectedScrollTop = region.scrollTop;
    renderRows();
  });
  region.addEventListener('wheel', (event) => {
    if (view.contentHeight === view.spacerHeight || event.deltaY === 0 || event.ctrlKey) return;
    event.preventDefault();
    const unit = event.deltaMode === 1 ? rowHeight : event.deltaMode === 2 ? region.clientHeight : 1;
    scrollListingTo(view.top + event.deltaY * unit);
  }, { passive: false });
  region.addEventListener('keydown', (event) => {
    if (event.altKey || event.ctrlKey || event.metaKey) return;
    const page = Math.max(rowHeight, region.clientHeight - rowHeight);
    const moves = {
      ArrowDown: rowHeight, ArrowUp: -rowHeight, PageDown: page, PageUp: -page,
      ' ': event.shiftKey ? -page : page, Home: -Infinity, End: Infinity,
    };
    if (!(event.key in moves)) return;
    event.preventDefault();
    scrollListingTo(view.top + moves[event.key]);
  });
  new ResizeObserver(() => { if (listing) scrollListingTo(view.top); }).observe(region);

  // Addresses rise line by line until they wrap past ffff; the jump goes to
  // the first line of that address, or the nearest line before it, in the
  // first pass through the address space.
  function jumpToAddress(text) {
    if (!listing || listing.lines === 0) return;
    const address = parseInt(text, 16);
    let found = -1;
    let previous = -1;
    for (let line = 0; line < listing.lines; ++line) {
      const at = lineAddress(line);
      if (at < 0) {
        if (previous >= 0) break;
        continue;
      }
      if (at < previous || at > address) break;
      previous = at;
      found = line;
    }
    if (found < 0) {
      listingStatus.textContent = `No line at or before address ${text}`;
      return;
    }
    view.target = found;
    scrollListingTo(found * rowHeight);
    listingStatus.textContent = `Address ${text}: line ${count(found + 1)} of ${count(listing.lines)}`;
  }
  addressInput.addEventListener('input', () => {
    if (/^[0-9a-fA-F]{4}$/.test(addressInput.value)) jumpToAddress(addressInput.value);
  });
  addressInput.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter') return;
    event.preventDefault();
    if (/^[0-9a-fA-F]{4}$/.test(addressInput.value)) jumpToAddress(addressInput.value);
    else listingStatus.textContent = 'An address is four hex digits, 0000 to ffff';
  });

  downloadListing.addEventListener('click', () => {
    if (!listing) return;
    const stem = listing.name.replace(/\.[^.]*$/, '') || listing.name;
    save('listing', listing.blocks, `${stem}.lst`);
  });

  // Fresh memory costs a page fault per 4 KiB on first write, and a listing
  // fills over 20 times the image's size: on one thread that would take as
  // long as the listing itself. So, for a large image, helper workers each
  // write to a share of the blocks that the listing will need, in parallel,
  // before the tool starts; the tool worker fills those first.
  const listingBlockSize = 4 << 20;  // as in the tool worker
  const listingBytesPerImageByte = 23;  // a little above random data's
  const touchSource = `onmessage = (event) => {
    const blocks = [];
    for (let n = 0; n < event.data.count; ++n) {
      const block = new Uint8Array(event.data.size);
      for (let at = 0; at < block.length; at += 4096) block[at] = 0;
      blocks.push(block);
    }
    postMessage(blocks, blocks.map((block) => block.buffer));
  };`;
  const touchWorkerUrl = URL.createObjectURL(new Blob([touchSource], { type: 'text/javascript' }));
  const touchWorkers = Array.from({ length: Math.min(6, (navigator.hardwareConcurrency || 1) - 3) },
                                  () => new Worker(touchWorkerUrl));

  // Each helper answers its requests in order, so a reply goes to the
  // oldest request still waiting.
  const touchReplies = touchWorkers.map((worker) => {
    const waiting = [];
    worker.onmessage = (event) => waiting.shift()(event.data);
    return waiting;
  });
  function listingBlocksFor(imageSize) {
    const blocks = Math.ceil((imageSize * listingBytesPerImageByte) / listingBlockSize);
    if (blocks < 4 || touchWorkers.length < 2) return Promise.resolve([]);
    const share = Math.ceil(blocks / touchWorkers.length);
    return Promise.all(touchWorkers.map((worker, k) => new Promise((resolve) => {
      touchReplies[k].push(resolve);
      worker.postMessage({ count: share, size: listingBlockSize });
    }))).then((shares) => shares.flat());
  }

  // One worker runs vespin (kept warm between runs); a few indexing
  // workers find the line feeds in its blocks while it writes them.
  const indexWorkers = Array.from({ length: Math.max(1, Math.min(4, (navigator.hardwareConcurrency || 1) - 2)) },
                                  () => new Worker(indexWorkerUrl));
  let vespinWorker = toolWorker(true);
  let listingRunning = false;

  function onIndexedBlock(event) {
    const block = event.data;
    const current = listing;
    if (!current || block.run !== current.run) return;
    current.blocks[block.sequence] = block.bytes;
    current.lineFeeds[block.sequence] = block.lineFeeds;
    current.received += 1;
    current.lineFeedCount += block.lineFeeds.length;
    const now = performance.now();
    if (now - current.reported > 200) {
      current.reported = now;
      const percent = block.size > 0 ? Math.floor((100 * block.read) / block.size) : 100;
      listingStatus.textContent = `Listing ${current.name}: ${percent}% read, ${count(current.lineFeedCount)} lines`;
    }
    if (current.received === current.expected) finishListing(current);
  }
  for (const worker of indexWorkers) worker.onmessage = onIndexedBlock;

  function listImage(file) {
    if (listingRunning) {
      vespinWorker.terminate();
      vespinWorker = toolWorker(true);
    }
    const name = file.name || 'image.bin';
    const current = emptyListing(name);
    listing = current;
    listingRunning = true;
    view.target = -1;
    region.setAttribute('aria-busy', 'true');
    downloadListing.disabled = true;
    addressInput.disabled = true;
    layoutListing();
    listingStatus.textContent = `Listing ${name}…`;

    const ports = indexWorkers.map((worker) => {
      const channel = new MessageChannel();
      worker.postMessage({ port: channel.port2, run: current.run }, [channel.port2]);
      return channel.port1;
    });
    const worker = vespinWorker;
    worker.onmessage = (event) => {
      const message = event.data;
      if (listing !== current) return;
      if (message.type === 'failed') {
        failListing(message.message);
        return;
      }
      current.status = message.status;
      current.stderr = message.stderr;
      current.expected = message.blocks;
      if (current.received === current.expected) finishListing(current);
    };
    worker.postMessage({ tool: 'vespin', file, name, ports }, ports);
    listingBlocksFor(file.size).then((blocks) => {
      worker.postMessage({ type: 'blocks', blocks }, blocks.map((block) => block.buffer));
    });
  }

  function finishListing(current) {
    listingRunning = false;
    completeListing(current);
    layoutListing();
    const notes = [`${current.name}: ${count(current.lines)} lines, ${count(current.total)} bytes`];
    if (current.status !== 0) notes.push(`exit status ${current.status}`);
    const errors = decoder.decode(current.stderr).trim();
    if (errors) notes.push(errors);
    listingStatus.textContent = notes.join('; ');
    downloadListing.disabled = false;
    addressInput.disabled = false;
    region.setAttribute('aria-busy', 'false');
  }

  function failListing(text) {
    listingRunning = false;
    listing = null;
    layoutListing();
    listingStatus.textContent = `The listing failed: ${text}`;
    region.setAttribute('aria-busy', 'false');
  }

  imageInput.addEventListener('change', () => {
    if (imageInput.files.length > 0) listImage(imageInput.files[0]);
  });
  acceptDrops(byId('disassembler'), imageInput);

  // ---- The converter --------------------------------------------------

  const exeInput = byId('exe-file');
  const romSize = byId('rom-size');
  const switches = ['a', 't', 's', 'c', 'h'].map((letter) => byId(`switch-${letter}`));
  const convertButton = byId('convert');
  const commandLine = byId('command-line');
  const messages = byId('messages');
  const exitStatus = byId('exit-status');
  const downloadOutput = byId('download-output');
  let plovanWorker = toolWorker(false);
  let converting = false;
  let output = null;

  const quoted = (word) => (/^[\w./:+-]+$/.test(word) ? word : `'${word.replace(/'/g, "'\\''")}'`);

  exeInput.addEventListener('change', () => { convertButton.disabled = exeInput.files.length === 0; });
  acceptDrops(byId('converter'), exeInput);

  byId('convert-form').addEventListener('submit', (event) => {
    event.preventDefault();
    const file = exeInput.files[0];
    if (!file) return;
    // plovan opens NAME.EXE with NAME upper-cased (a to z only), so the
    // file is stored under that name and NAME is given as the user chose it.
    const base = file.name.replace(/\.exe$/i, '');
    const stored = `${base.replace(/[a-z]/g, (c) => c.toUpperCase())}.EXE`;
    const args = [base];
    if (romSize.value !== '') args.push(romSize.value);
    for (const box of switches) if (box.checked) args.push(box.value);

    if (converting) {
      plovanWorker.terminate();
      plovanWorker = toolWorker(false);
    }
    converting = true;
    output = null;
    downloadOutput.hidden = true;
    messages.textContent = '';
    exitStatus.textContent = 'Converting…';
    commandLine.textContent = ['plovan', ...args].map(quoted).join(' ');
    plovanWorker.onmessage = (reply) => {
      converting = false;
      const result = reply.data;
      if (result.type === 'failed') {
        exitStatus.textContent = `The run failed: ${result.message}`;
        return;
      }
      messages.textContent = decoder.decode(result.stdout);
      exitStatus.textContent = `Exit status ${result.status}`;
      if (result.outputs.length > 0) {
        output = result.outputs[0];
        downloadOutput.hidden = false;
        downloadOutput.title = `${output.name}, ${count(output.bytes.length)} bytes`;
        downloadOutput.setAttribute('aria-description', downloadOutput.title);
      }
    };
    plovanWorker.postMessage({ tool: 'plovan', file, stored, args });
  });

  downloadOutput.addEventListener('click', () => {
    if (output) save('output', [output.bytes], output.name);
  });
})();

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
  // they compile it once for all runs; decoded with the first run.
  const embeddedWasm = (id) => {
    const found = /data:application\/octet-stream;base64,([A-Za-z0-9+/=]+)/.exec(byId(id).textContent);
    const text = atob(found[1]);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
    return bytes;
  };
  let wasm = null;
  function toolWorker() {
    wasm = wasm || { vespin: embeddedWasm('vespin-module'), plovan: embeddedWasm('plovan-module') };
    const worker = new Worker(toolWorkerUrl);
    worker.postMessage({ type: 'modules', vespin: wasm.vespin, plovan: wasm.plovan });
    return worker;
  }
  const unreadable = (name) =>
    `${name} cannot be read: it was changed, moved or removed after it was chosen. Choose the file again.`;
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
  const listingProgress = byId('listing-progress');
  const cancelListing = byId('cancel-listing');
  const copyLines = byId('copy-lines');
  const backButton = byId('back');
  const findInput = byId('find');
  const findStatus = byId('find-status');
  const nextMatch = byId('next-match');
  const previousMatch = byId('previous-match');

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

  // Names of the standard 8051 and 8052 special function registers, and of
  // the bits of those whose address is a multiple of 8, as the manuals give
  // them; a port bit without a name of its own is the port and bit number.
  const registerNames = {
    0x80: 'P0', 0x81: 'SP', 0x82: 'DPL', 0x83: 'DPH', 0x87: 'PCON', 0x88: 'TCON', 0x89: 'TMOD',
    0x8a: 'TL0', 0x8b: 'TL1', 0x8c: 'TH0', 0x8d: 'TH1', 0x90: 'P1', 0x98: 'SCON', 0x99: 'SBUF',
    0xa0: 'P2', 0xa8: 'IE', 0xb0: 'P3', 0xb8: 'IP', 0xc8: 'T2CON', 0xca: 'RCAP2L', 0xcb: 'RCAP2H',
    0xcc: 'TL2', 0xcd: 'TH2', 0xd0: 'PSW', 0xe0: 'ACC', 0xf0: 'B',
  };
  const bitNames = {
    0x88: ['IT0', 'IE0', 'IT1', 'IE1', 'TR0', 'TF0', 'TR1', 'TF1'],
    0x90: ['T2', 'T2EX'],
    0x98: ['RI', 'TI', 'RB8', 'TB8', 'REN', 'SM2', 'SM1', 'SM0'],
    0xa8: ['EX0', 'ET0', 'EX1', 'ET1', 'ES', 'ET2', '', 'EA'],
    0xb0: ['RXD', 'TXD', 'INT0', 'INT1', 'T0', 'T1', 'WR', 'RD'],
    0xb8: ['PX0', 'PT0', 'PX1', 'PT1', 'PS', 'PT2'],
    0xc8: ['CP/RL2', 'C/T2', 'TR2', 'EXEN2', 'TCLK', 'RCLK', 'EXF2', 'TF2'],
    0xd0: ['P', '', 'OV', 'RS0', 'RS1', 'F0', 'AC', 'CY'],
  };
  function bitName(address) {
    const register = registerNames[address & 0xf8];
    if (!register) return null;
    const own = (bitNames[address & 0xf8] || [])[address & 7];
    const place = `${register}.${address & 7}`;
    return own ? `${own} (${place})` : place;
  }

  const hex4 = (value) => value.toString(16).padStart(4, '0');

  // The jumps and calls whose last four digits are their target. An AJMP
  // or ACALL shows the eleven bits that it holds; its target lies in the
  // 2 KiB page of the next instruction.
  const jumps = /^(LJMP|LCALL|AJMP|ACALL|SJMP|JC|JNC|JZ|JNZ|JB|JNB|JBC|CJNE|DJNZ) /;
  function jumpTarget(address, text) {
    const found = jumps.exec(text.slice(23));
    if (!found) return -1;
    const shown = parseInt(text.slice(-4), 16);
    if (found[1] !== 'AJMP' && found[1] !== 'ACALL') return shown;
    return (((address + 2) & 0xffff) & 0xf800) | shown;
  }

  // The direct and bit addresses in a line's instruction text that have a
  // name: where each stands, its text and the name.
  function namedOperands(text) {
    const named = [];
    const operands = /\[([0-9a-f ]{2})\]|!([0-9a-f]{2})/g;
    operands.lastIndex = 23;
    for (let found; (found = operands.exec(text)) !== null;) {
      const name = found[1] !== undefined ? registerNames[parseInt(found[1], 16)] : bitName(parseInt(found[2], 16));
      if (name) named.push({ index: found.index, operand: found[0], name });
    }
    return named;
  }

  // A listing line as the row shows it: the text, with the jump target as a
  // link and each named register or bit described by its name.
  function fillRow(row, line) {
    const text = decoder.decode(lineBytes(line));
    const address = lineAddress(line);
    row.textContent = '';
    if (address < 0) {
      row.textContent = text;
      return;
    }
    const target = jumpTarget(address, text);
    const end = target >= 0 ? text.length - 4 : text.length;
    let at = 0;
    for (const { index, operand, name } of namedOperands(text)) {
      row.append(text.slice(at, index));
      const span = document.createElement('span');
      span.className = 'register';
      span.title = name;
      span.textContent = operand;
      row.append(span);
      at = index + operand.length;
    }
    row.append(text.slice(at, end));
    if (target >= 0) {
      const link = document.createElement('a');
      link.href = '#';
      link.className = 'jump';
      link.dataset.target = target;
      link.dataset.from = line;
      link.textContent = text.slice(end);
      if (target !== parseInt(link.textContent, 16))
        link.title = `goes to ${hex4(target)}`;
      row.append(link);
    }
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
    const [low, high] = selectedRange();
    for (let k = 0; k < wanted; ++k) {
      const row = rowsBox.children[k];
      const line = first + k < lines ? first + k : -1;
      if (row.line !== line) {
        row.line = line;
        if (line >= 0) fillRow(row, line);
        else row.textContent = '';
      }
      row.classList.toggle('target', line >= 0 && line === view.target);
      row.classList.toggle('selected', line >= 0 && line >= low && line <= high);
      if (line >= 0 && line === view.target) row.setAttribute('aria-current', 'true');
      else row.removeAttribute('aria-current');
    }
  }

  // ---- Selecting and copying lines ------------------------------------

  // The selection is of lines, not of row elements: from `anchor` to
  // `focus`, either way round, or none when anchor is -1.
  const selection = { anchor: -1, focus: -1 };
  const selectedRange = () => (selection.anchor < 0 ? [-1, -2]
    : [Math.min(selection.anchor, selection.focus), Math.max(selection.anchor, selection.focus)]);

  function select(anchor, focus) {
    selection.anchor = anchor;
    selection.focus = focus;
    copyLines.disabled = anchor < 0;
    const [low, high] = selectedRange();
    if (anchor >= 0 && low === high) {
      const text = decoder.decode(lineBytes(low));
      const names = lineAddress(low) < 0 ? [] : namedOperands(text).map((n) => `${n.operand} is ${n.name}`);
      listingStatus.textContent = [`Selected: line ${count(low + 1)}`, ...names].join('; ');
    } else if (anchor >= 0) {
      listingStatus.textContent = `Selected: lines ${count(low + 1)} to ${count(high + 1)}, ${count(high - low + 1)} in all`;
    }
    renderRows();
  }

  // Shows `line` in the view, scrolling only when it is out of sight.
  function bringIntoView(line) {
    const top = line * rowHeight;
    if (top < view.top) scrollListingTo(top);
    else if (top + rowHeight > view.top + region.clientHeight) scrollListingTo(top + rowHeight - region.clientHeight);
    else renderRows();
  }

  // The selected lines as the listing holds them, line ends included.
  function selectedText() {
    const [low, high] = selectedRange();
    const end = high + 1 < listing.lines ? lineStart(high + 1) : listing.total;
    return decoder.decode(bytesBetween(lineStart(low), end));
  }

  let copyRequested = false;
  document.addEventListener('copy', (event) => {
    if (!copyRequested && !region.contains(document.activeElement)) return;
    if (!listing || selection.anchor < 0) return;
    event.preventDefault();
    try {
      event.clipboardData.setData('text/plain', selectedText());
    } catch {
      listingStatus.textContent = 'Too many lines to copy at once: download the listing instead';
    }
  });
  copyLines.addEventListener('click', () => {
    copyRequested = true;
    document.execCommand('copy');
    copyRequested = false;
  });

  rowsBox.addEventListener('click', (event) => {
    const link = event.target.closest('a.jump');
    if (link) {
      event.preventDefault();
      followJump(Number(link.dataset.from), Number(link.dataset.target));
      return;
    }
    const row = event.target.closest('.row');
    if (!row || row.line < 0) return;
    if (event.shiftKey && selection.anchor >= 0) select(selection.anchor, row.line);
    else select(row.line, row.line);
  });
  // A Shift+click extends the selection; it should not select page text.
  rowsBox.addEventListener('mousedown', (event) => { if (event.shiftKey) event.preventDefault(); });

  // ---- Going to a line: addresses, jump targets, matches, Back --------

  // Where the user was before each jump to another place, latest last.
  const history = [];

  function showLine(line) {
    view.target = line;
    const top = line * rowHeight;
    if (top < view.top || top + rowHeight > view.top + region.clientHeight)
      scrollListingTo(top - Math.floor(region.clientHeight / rowHeight / 3) * rowHeight);
    else renderRows();
  }

  function rememberPlace() {
    history.push({ top: view.top, target: view.target });
    backButton.disabled = false;
  }

  function goBack() {
    const place = history.pop();
    backButton.disabled = history.length === 0;
    if (!place) return;
    view.target = place.target;
    scrollListingTo(place.top);
    listingStatus.textContent = 'Back';
  }
  backButton.addEventListener('click', goBack);

  // The line of `address` in the same pass through the address space as
  // line `from`: addresses rise line by line within a pass, so the search
  // runs from `from` towards the address until it passes it. Gives the
  // line, or { inside: line } when the address lies within an instruction,
  // or { past: true } when no line of the pass reaches it.
  function lineInPass(from, address) {
    const start = lineAddress(from);
    const step = address >= start ? 1 : -1;
    let previous = from;
    let line = from;
    for (; line >= 0 && line < listing.lines; line += step) {
      const at = lineAddress(line);
      if (at < 0 || (step > 0 ? at < lineAddress(previous) : at > lineAddress(previous))) break;
      if (at === address) return line;
      if (step > 0 ? at > address : at < address) return { inside: step > 0 ? previous : line };
      previous = line;
    }
    return line === listing.lines ? { past: true } : { inside: previous };
  }

  function followJump(from, address) {
    const found = lineInPass(from, address);
    rememberPlace();
    if (typeof found === 'number') {
      showLine(found);
      listingStatus.textContent = `Jump target ${hex4(address)}: line ${count(found + 1)}`;
    } else if (found.inside !== undefined) {
      showLine(found.inside);
      listingStatus.textContent = `Jump target ${hex4(address)} has no line of its own: it lies inside the instruction at ${hex4(lineAddress(found.inside))}`;
    } else {
      showLine(from);
      listingStatus.textContent = `Jump target ${hex4(address)} has no line of its own: it lies past the end of the image`;
    }
    region.focus({ preventScroll: true });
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
    if (event.altKey && event.key === 'ArrowLeft') {
      event.preventDefault();
      goBack();
      return;
    }
    if (event.altKey || event.metaKey) return;
    if (event.ctrlKey) {
      if (event.key === 'a' && listing && listing.lines > 0) {
        event.preventDefault();
        select(0, listing.lines - 1);
      }
      return;
    }
    if (event.shiftKey && (event.key === 'ArrowDown' || event.key === 'ArrowUp') && listing && listing.lines > 0) {
      event.preventDefault();
      const start = Math.min(Math.floor(view.top / rowHeight), listing.lines - 1);
      const anchor = selection.anchor >= 0 ? selection.anchor : start;
      const from = selection.anchor >= 0 ? selection.focus : start;
      const focus = Math.min(Math.max(from + (event.key === 'ArrowDown' ? 1 : -1), 0), listing.lines - 1);
      select(anchor, focus);
      bringIntoView(focus);
      return;
    }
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
    rememberPlace();
    showLine(found);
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

  // ---- Find -----------------------------------------------------------

  // The lines that hold the text in `find`, in any case, counted over the
  // whole listing in slices of a few milliseconds, so that the page keeps
  // answering; `current` is the match shown (-1 before the first).
  const foldCase = new Uint8Array(256).map((_, c) => (c >= 65 && c <= 90 ? c + 32 : c));
  let find = null;

  function showFindStatus() {
    if (!find) {
      findStatus.textContent = '';
      return;
    }
    const total = find.done ? count(find.count) : `${count(find.count)} so far`;
    findStatus.textContent = find.count === 0 && find.done ? 'No match'
      : `${find.current >= 0 ? count(find.current + 1) : 0} of ${total}`;
    nextMatch.disabled = previousMatch.disabled = find.count === 0;
  }

  function addMatch(line) {
    if (find.count > 0 && find.lines[find.count - 1] === line) return;
    if (find.count === find.lines.length) {
      const larger = new Uint32Array(find.lines.length * 2);
      larger.set(find.lines);
      find.lines = larger;
    }
    find.lines[find.count++] = line;
  }

  // Whether `bytes` holds the folded query at `at`.
  function matchesAt(bytes, at, query) {
    for (let i = 1; i < query.length; ++i) if (foldCase[bytes[at + i]] !== query[i]) return false;
    return true;
  }

  // Looks for matches in block `b` from `scan.at` to `until` (the lines
  // that begin and end in the block; one that crosses into the next block
  // is looked at whole, apart) until `deadline`; `scan` keeps the place.
  // The next places of the first character in either case are kept, so each
  // is looked for once.
  function findInBlock(b, scan, until, query, deadline) {
    const bytes = listing.blocks[b];
    const feeds = listing.lineFeeds[b];
    const last = until - query.length;
    const first = query[0];
    const other = first >= 97 && first <= 122 ? first - 32 : first;
    let nextFirst = -2;
    let nextOther = -2;
    let checked = 0;
    while (scan.at <= last) {
      if (++checked % 4096 === 0 && performance.now() > deadline) return false;
      if (nextFirst !== -1 && nextFirst < scan.at) nextFirst = bytes.indexOf(first, scan.at);
      if (other !== first && nextOther !== -1 && nextOther < scan.at) nextOther = bytes.indexOf(other, scan.at);
      let hit = nextFirst;
      if (other !== first && nextOther >= 0 && (hit < 0 || nextOther < hit)) hit = nextOther;
      if (hit < 0 || hit > last) break;
      if (!matchesAt(bytes, hit, query)) {
        scan.at = hit + 1;
        continue;
      }
      while (scan.k < feeds.length && feeds[scan.k] <= hit) ++scan.k;
      addMatch(listing.feedsBefore[b] + scan.k);
      scan.at = scan.k < feeds.length ? feeds[scan.k] : until;
    }
    return true;
  }

  function startFind() {
    if (find) find.cancelled = true;
    find = null;
    const text = findInput.value.toLowerCase();
    if (!listing || listingRunning || text === '') {
      showFindStatus();
      return;
    }
    const query = new TextEncoder().encode(text).map((c) => foldCase[c]);
    const current = { listing, query, text, lines: new Uint32Array(1024), count: 0, current: -1, done: false, cancelled: false };
    find = current;
    let block = 0;
    let scan = null;
    const slice = () => {
      if (current.cancelled || listing !== current.listing) return;
      const deadline = performance.now() + 8;
      const { blocks, lineFeeds } = listing;
      while (block < blocks.length && performance.now() < deadline) {
        const feeds = lineFeeds[block];
        const previousEndsLine = block === 0 || blocks[block - 1].at(-1) === 10;
        if (!scan) {
          if (!previousEndsLine) {
            const line = listing.feedsBefore[block];
            if (decoder.decode(lineBytes(line)).toLowerCase().includes(text)) addMatch(line);
          }
          scan = { at: previousEndsLine ? 0 : feeds.length > 0 ? feeds[0] : blocks[block].length, k: 0 };
        }
        const until = block + 1 < blocks.length && feeds.length > 0 ? feeds[feeds.length - 1] : blocks[block].length;
        if (!findInBlock(block, scan, until, query, deadline)) break;
        scan = null;
        ++block;
      }
      current.done = block >= blocks.length;
      if (current.current < 0 && current.count > 0) goToMatch(0, false);
      showFindStatus();
      if (!current.done) setTimeout(slice, 0);
    };
    slice();
  }

  function goToMatch(index, remember = true) {
    if (remember) rememberPlace();
    find.current = index;
    showLine(find.lines[index]);
    showFindStatus();
  }

  // The next match after the line shown, or the one before, round the end.
  function stepMatch(step) {
    if (!find || find.count === 0) return;
    const next = find.current < 0 ? 0 : (find.current + step + find.count) % find.count;
    goToMatch(next);
  }

  let findTimer = 0;
  findInput.addEventListener('input', () => {
    clearTimeout(findTimer);
    findTimer = setTimeout(startFind, 150);
  });
  findInput.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter') return;
    event.preventDefault();
    if (!find || find.text !== findInput.value.toLowerCase()) {
      clearTimeout(findTimer);
      startFind();
      return;
    }
    stepMatch(event.shiftKey ? -1 : 1);
  });
  nextMatch.addEventListener('click', () => stepMatch(1));
  previousMatch.addEventListener('click', () => stepMatch(-1));

  // A new listing starts with no selection, mark, history or matches.
  function resetListingView() {
    view.target = -1;
    selection.anchor = selection.focus = -1;
    copyLines.disabled = true;
    history.length = 0;
    backButton.disabled = true;
    if (find) find.cancelled = true;
    find = null;
    showFindStatus();
  }

  downloadListing.addEventListener('click', () => {
    if (!listing) return;
    const stem = listing.name.replace(/\.[^.]*$/, '') || listing.name;
    save('listing', listing.blocks, `${stem}.lst`);
  });

  // The workers start with the first listing: one runs vespin, a few find
  // the line feeds in its blocks while it writes them.
  let indexWorkers = null;
  let vespinWorker = null;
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
      listingProgress.value = percent;
      listingStatus.textContent = `Listing ${current.name}: ${percent}% read, ${count(current.lineFeedCount)} lines`;
    }
    if (current.received === current.expected) finishListing(current);
  }

  // A run that ends or is cancelled leaves its worker behind only when it
  // finished: a worker still listing is ended, and the next run makes one.
  function stopListingRun() {
    if (listingRunning && vespinWorker) {
      vespinWorker.terminate();
      vespinWorker = null;
    }
    listingRunning = false;
    cancelListing.hidden = true;
    listingProgress.hidden = true;
  }

  function listImage(file) {
    stopListingRun();
    if (!indexWorkers) {
      indexWorkers = Array.from({ length: Math.max(1, Math.min(4, (navigator.hardwareConcurrency || 1) - 2)) },
                                () => new Worker(indexWorkerUrl));
      for (const worker of indexWorkers) worker.onmessage = onIndexedBlock;
    }
    if (!vespinWorker) vespinWorker = toolWorker();
    const name = file.name || 'image.bin';
    const current = emptyListing(name);
    listing = current;
    listingRunning = true;
    resetListingView();
    region.setAttribute('aria-busy', 'true');
    downloadListing.disabled = true;
    addressInput.disabled = true;
    layoutListing();
    listingStatus.textContent = `Listing ${name}…`;
    listingProgress.value = 0;
    listingProgress.hidden = false;
    cancelListing.hidden = false;

    const ports = indexWorkers.map((worker) => {
      const channel = new MessageChannel();
      worker.postMessage({ port: channel.port2, run: current.run }, [channel.port2]);
      return channel.port1;
    });
    const worker = vespinWorker;
    worker.onmessage = (event) => {
      const message = event.data;
      if (listing !== current) return;
      if (message.type === 'failed') failListing(`The listing failed: ${message.message}`);
      else if (message.type === 'unreadable') failListing(unreadable(name));
      else if (message.type === 'refused') failListing(`${name} is Intel HEX with a malformed record, ${message.message}; nothing is listed.`);
      if (message.type !== 'listed') return;
      current.status = message.status;
      current.stderr = message.stderr;
      current.expected = message.blocks;
      if (current.received === current.expected) finishListing(current);
    };
    worker.postMessage({ tool: 'vespin', file, name, ports }, ports);
  }

  function finishListing(current) {
    stopListingRun();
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
    if (findInput.value !== '') startFind();
  }

  function failListing(text) {
    stopListingRun();
    listing = null;
    layoutListing();
    listingStatus.textContent = text;
    region.setAttribute('aria-busy', 'false');
  }

  cancelListing.addEventListener('click', () => {
    if (listingRunning) failListing(`Listing ${listing.name} cancelled: nothing is listed.`);
  });

  // Choosing the same file again must list it again (it may have changed),
  // so the input forgets its file whenever the chooser opens.
  imageInput.addEventListener('click', () => { imageInput.value = ''; });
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
  let plovanWorker = null;
  let converting = false;
  let output = null;

  const quoted = (word) => (/^[\w./:+-]+$/.test(word) ? word : `'${word.replace(/'/g, "'\\''")}'`);

  // The results of a run hold only for the inputs it had: any change of an
  // input withdraws them, and ends a run that has not finished.
  function withdrawResults() {
    if (converting) {
      plovanWorker.terminate();
      plovanWorker = null;
      converting = false;
    }
    output = null;
    downloadOutput.hidden = true;
    messages.textContent = '';
    exitStatus.textContent = '';
    commandLine.textContent = '';
  }
  exeInput.addEventListener('click', () => { exeInput.value = ''; });
  exeInput.addEventListener('change', () => {
    convertButton.disabled = exeInput.files.length === 0;
    withdrawResults();
  });
  romSize.addEventListener('input', withdrawResults);
  for (const box of switches) box.addEventListener('change', withdrawResults);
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

    withdrawResults();
    if (!plovanWorker) plovanWorker = toolWorker();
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
      if (result.type === 'unreadable') {
        exitStatus.textContent = unreadable(file.name);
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

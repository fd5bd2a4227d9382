// A listing run: the chosen image goes to a tool worker, which runs vespin on
// it and hands its output to the page in blocks; the page deals them out to
// the index workers, which give each back with its line feeds. Progress,
// Cancel, the end of the run, and "Download listing", which saves what
// vespin wrote. The first lines are shown as soon as they are listed, and
// the listing grows in view while the rest comes.
import { byId, count, textDecoder } from './formats.js';
import { files } from './files.js';
import { workers } from './workers.js';
import { protocol } from './protocol.js';
import { intelHex } from './intel_hex.js';
import { listingStore } from './listing_store.js';
import { listingView } from './listing_view.js';
import { vespinTables } from './vespin_tables.js';
import { sourceView } from './source.js';
import { selection } from './selection.js';
import { listingNavigation } from './navigation.js';
import { listingFind } from './find.js';
export const listingRun = (() => {
  const imageInput = byId('image-file');
  const downloadButton = byId('download-listing');
  const downloadName = byId('download-listing-name');
  const cancelButton = byId('cancel-listing');
  const progress = byId('listing-progress');
  const status = byId('listing-status');
  const { region } = listingView;

  // The largest raw image that the page lists: a listing takes about 30
  // bytes of the page's memory for each byte of the image, and a browser
  // tab holds a few GB.
  const largestRawImage = 128 << 20;

  // The workers start with the first listing; a worker still listing when
  // the run ends is ended, and the next run makes a new one.
  let indexWorkers = null;
  let vespinWorker = null;
  let running = false;
  let reported = 0;

  // A listing in view grows by the lines listed since at most this often,
  // in ms.
  const growEvery = 100;
  let grown = 0;
  // Where the user was in the listing shown before the one being made took
  // its place: back there if that one is dropped; or the name of that
  // listing when it was too large to keep.
  let before = null;
  let letGoForRoom = null;

  // How far the tool has read its image, in percent.
  let readPercent = 0;
  // The bar always shows it; the status, unless it tells what the user did
  // in the lines shown meanwhile.
  function report(listing, percent) {
    const text = `Listing ${listing.name}${hexNote(listing)}: ${percent}% read, ${count(listing.lineFeedCount)} lines`;
    progress.value = percent;
    progress.setAttribute('aria-valuetext', text);
    if (status.textContent.startsWith('Listing ')) status.textContent = text;
  }

  const hexNote = (listing) => (listing.hexImageSize < 0 ? ''
    : `, read as Intel HEX: an image of ${count(listing.hexImageSize)} bytes`);

  // The readied blocks that the index workers have sent for the run, until
  // all have come and go to the tool worker together.
  let readying = null;

  function onIndexWorkerMessage(event) {
    const listing = listingStore.pending();
    protocol.dispatch(event.data, {
      touched(message) {
        // Blocks readied for a run that has ended are freed.
        if (!readying || message.run !== readying.run || !vespinWorker) {
          workers.discard(message.blocks.map((b) => b.buffer));
          return;
        }
        readying.blocks.push(...message.blocks);
        if (++readying.shares < indexWorkers.length) return;
        vespinWorker.postMessage(protocol.spareBlocks({ blocks: readying.blocks }), readying.blocks.map((b) => b.buffer));
        readying = null;
      },
      indexedBlock(block) {
        if (!listing || block.run !== listing.run || !running) {
          workers.discard([block.bytes.buffer, block.lineFeeds.buffer]);
          return;
        }
        const done = listingStore.addBlock(block);
        // Blocks may come back out of order: the figure shown never falls.
        readPercent = Math.max(readPercent, block.size > 0 ? Math.floor((100 * block.read) / block.size) : 100);
        const now = performance.now();
        if (now - reported > 200) {
          reported = now;
          report(listing, readPercent);
        }
        if (done) finish(listing);
        else showSoFar(listing);
      },
    });
  }

  // The lines listed so far are shown once vespin's tables, which tell what
  // each line shows, are ready in the page.
  function showSoFar(listing) {
    if (listing.lines === 0 || !vespinTables.isReady()) return;
    const now = performance.now();
    if (!listingStore.displayed(listing)) {
      before = listingStore.current() ? { place: listingView.place(), selection: selection.saved(),
                                          history: listingNavigation.savedHistory() } : null;
      const tooLarge = listingStore.display();
      if (tooLarge) before = null;
      letGoForRoom = tooLarge ? tooLarge.name : null;
      region.classList.remove('stale');
      resetView();
      listingView.layout();
      listingNavigation.enable(true);
      listingFind.listingChanged();
    } else if (now - grown >= growEvery) {
      listingView.grow();
    } else {
      return;
    }
    grown = now;
  }

  // Asks each index worker for its share of the blocks that the tool
  // worker's listing will fill.
  function readyBlocks(run, blocks, size) {
    readying = { run, blocks: [], shares: 0 };
    indexWorkers.forEach((worker, w) => {
      const share = Math.floor(blocks / indexWorkers.length) + (w < blocks % indexWorkers.length ? 1 : 0);
      worker.postMessage(protocol.touch({ run, count: share, size }));
    });
  }

  function stop() {
    if (running && vespinWorker) {
      vespinWorker.terminate();
      vespinWorker = null;
    }
    if (readying) workers.discard(readying.blocks.map((b) => b.buffer));
    readying = null;
    running = false;
    cancelButton.hidden = true;
    progress.hidden = true;
  }

  // A new listing starts with no selection, current line, history or
  // matches.
  function resetView() {
    listingView.reset();
    selection.clear();
    listingNavigation.reset();
    listingFind.reset();
    sourceView.reset();
  }

  function list(file) {
    stop();
    letGoForRoom = null;
    vespinTables.ready().catch(() => {});  // a failure is told when the listing is shown
    if (!indexWorkers) {
      indexWorkers = workers.indexWorkers();
      for (const worker of indexWorkers) worker.onmessage = onIndexWorkerMessage;
    }
    if (!vespinWorker) vespinWorker = workers.toolWorker();
    const name = file.name || 'image.bin';
    const hex = intelHex.isIntelHexName(name);
    if (!hex && file.size > largestRawImage) {
      fail(`${name} is not listed: it holds ${count(file.size)} bytes, and the page lists raw images of at most ` +
           `${largestRawImage >> 20} MiB. vespin on the command line lists it.`);
      return;
    }
    // What was listed before stays in view, until this listing takes its
    // place or ends without one.
    const listing = listingStore.start(name, file, hex);
    running = true;
    reported = 0;
    readPercent = 0;
    region.setAttribute('aria-busy', 'true');
    // What is in view is dimmed until the new listing takes its place.
    region.classList.add('stale');
    downloadButton.disabled = true;
    downloadName.textContent = '';
    listingNavigation.enable(false);
    status.textContent = `Listing ${name}${hex ? ', read as Intel HEX' : ''}…`;
    progress.value = 0;
    progress.hidden = false;
    cancelButton.hidden = false;

    vespinWorker.onmessage = (event) => {
      if (listingStore.pending() !== listing) return;
      protocol.dispatch(event.data, {
        failed: (message) => fail(`The listing failed: ${message.reason}`),
        unreadable: () => fail(files.unreadable(name)),
        refused: (message) => fail(`${name} is not listed: as Intel HEX, ${message.reason}.`),
        hexImage(message) {
          listing.hexImageSize = message.size;
          status.textContent = `Listing ${name}${hexNote(listing)}…`;
        },
        preview(message) {
          listingStore.addPreview(message);
          showSoFar(listing);
        },
        readyBlocks: (message) => readyBlocks(listing.run, message.count, message.size),
        block(message) {
          const worker = indexWorkers[message.sequence % indexWorkers.length];
          worker.postMessage(protocol.indexBlock({ run: listing.run, sequence: message.sequence, bytes: message.bytes,
                                                     read: message.read, size: message.size }),
                             [message.bytes.buffer]);
        },
        listed(message) {
          if (listingStore.toolEnded(message.status, message.stderr, message.blocks)) finish(listing);
        },
      });
    };
    vespinWorker.postMessage(protocol.list({ file, name, intelHex: hex }));
  }

  // The listing is shown once vespin's tables, which tell what each line
  // shows, are ready in the page too.
  function finish(listing) {
    report(listing, 100);
    stop();
    vespinTables.ready().then(() => { if (listingStore.pending() === listing) show(listing); },
                              (error) => fail(`The listing cannot be shown: ${error.message}`));
  }

  function show(listing) {
    const inView = listingStore.displayed(listing);
    listingStore.complete();
    before = null;
    if (inView) {
      listingView.grow();
    } else {
      resetView();
      listingView.layout();
    }
    const notes = [`${listing.name}${hexNote(listing)}: ${count(listing.lines)} lines, ${count(listing.total)} bytes`];
    if (listing.status !== 0) notes.push(`exit status ${listing.status}`);
    const errors = textDecoder.decode(listing.stderr).trim();
    if (errors) notes.push(errors);
    status.textContent = notes.join('; ');
    downloadButton.disabled = false;
    downloadName.textContent = `as ${listingFileName(listing)}`;
    listingNavigation.enable(true);
    region.setAttribute('aria-busy', 'false');
    region.classList.remove('stale');
    // A search of a listing in view goes on to its end by itself.
    if (!inView) listingFind.listingChanged();
    sourceView.start(listing.file, listing.name, listing.intelHex);
  }

  // The listing being made ends without taking the place of the one shown
  // before, which stays, or is shown again as the user left it, with its
  // download and source; the lines of the one dropped are let go. `text`
  // says why, or makes that from the listing now shown.
  function fail(text) {
    stop();
    const wasInView = listingStore.drop();
    const shown = listingStore.current();
    if (wasInView) {
      resetView();
      listingView.layout();
      if (before) {
        listingView.restore(before.place);
        selection.restore(before.selection);
        listingNavigation.restoreHistory(before.history);
      }
      listingFind.listingChanged();
      if (shown) sourceView.start(shown.file, shown.name, shown.intelHex);
    }
    before = null;
    status.textContent = typeof text === 'function' ? text(shown) : text;
    downloadButton.disabled = !shown;
    downloadName.textContent = shown ? `as ${listingFileName(shown)}` : '';
    listingNavigation.enable(Boolean(shown));
    region.setAttribute('aria-busy', 'false');
    region.classList.remove('stale');
  }

  cancelButton.addEventListener('click', () => {
    if (!running) return;
    const { name } = listingStore.pending();
    const room = letGoForRoom;
    fail((shown) => `Listing ${name} cancelled: ` +
         (shown ? `the listing of ${shown.name} is shown as before.`
           : room ? `nothing is listed: the listing of ${room} was let go to make room for it.` : 'nothing is listed.'));
  });

  // What vespin NAME writes, under the image's name with .lst.
  const listingFileName = (listing) => `${listing.name.replace(/\.[^.]*$/, '') || listing.name}.lst`;
  downloadButton.addEventListener('click', () => {
    const listing = listingStore.current();
    if (!listing || !listing.complete) return;
    files.save('listing', listing.blocks, listingFileName(listing));
  });

  // Choosing the same file again must list it again (it may have changed),
  // so the input forgets its file whenever the chooser opens.
  imageInput.addEventListener('click', () => { imageInput.value = ''; });
  files.keepOnCancel(imageInput);
  imageInput.addEventListener('change', () => {
    if (imageInput.files.length > 0) list(imageInput.files[0]);
  });
  files.acceptDrops(byId('disassembler'), imageInput);

  return {};
})();

// Going to a line: by address, by line number, by a jump target's link, and
// Back to where the user was before each of those jumps.
import { byId, count, hex4 } from './formats.js';
import { listingStore } from './listing_store.js';
import { listingView } from './listing_view.js';
export const listingNavigation = (() => {
  const addressInput = byId('address');
  const lineInput = byId('line');
  const backButton = byId('back');
  const status = byId('listing-status');
  // Where the user was before each jump to another place, latest last.
  const history = [];

  function remember() {
    history.push(listingView.place());
    backButton.disabled = false;
  }

  function back() {
    const place = history.pop();
    backButton.disabled = history.length === 0;
    if (!place) return;
    listingView.restore(place);
    status.textContent = 'Back';
  }
  backButton.addEventListener('click', back);

  function reset() {
    history.length = 0;
    backButton.disabled = true;
  }
  // The places to go back to, to be given back to restoreHistory.
  const savedHistory = () => history.slice();
  function restoreHistory(saved) {
    history.push(...saved);
    backButton.disabled = history.length === 0;
  }

  // Goes to `line`, which becomes the current line, remembering the place
  // left when `keep` is true and the jump leaves it: a Back must always
  // change something.
  function goTo(line, keep = true) {
    if (keep && line !== listingView.place().current) remember();
    listingView.showLine(line);
  }

  // Whether `address` lies within `instruction`, past its first byte.
  const inside = (instruction, address) =>
    instruction && ((address - instruction.address) & 0xffff) < instruction.byteCount && address !== instruction.address;

  // The line of `address` in the same pass through the address space as
  // line `from`: addresses rise line by line within a pass, so the search
  // runs from `from` towards the address until it passes it. Gives
  // { line }, { inside: line } when the address lies within the
  // instruction of that line, or { past: line } when no instruction of the
  // pass reaches it (the line is the last of the pass).
  function lineInPass(from, address) {
    const store = listingStore;
    const start = store.lineAddress(from);
    const step = address >= start ? 1 : -1;
    let previous = from;
    let previousAt = start;
    for (let line = from; line >= 0 && line < store.lineCount(); line += step) {
      const at = store.lineAddress(line);
      if (at < 0 || (step > 0 ? at < previousAt : at > previousAt)) break;
      if (at === address) return { line };
      if (step > 0 ? at > address : at < address) return { inside: step > 0 ? previous : line };
      previous = line;
      previousAt = at;
    }
    if (inside(store.instructionOf(previous), address)) return { inside: previous };
    return { past: previous };
  }

  function followJump(from, address) {
    const found = lineInPass(from, address);
    const target = hex4(address);
    if (found.line !== undefined) {
      goTo(found.line);
      status.textContent = `Jump target ${target}: line ${count(found.line + 1)}`;
    } else if (found.inside !== undefined) {
      goTo(found.inside);
      status.textContent = `Jump target ${target} has no line of its own: it lies inside the instruction at ` +
        `${hex4(listingStore.lineAddress(found.inside))}`;
    } else {
      goTo(from);
      status.textContent = `Jump target ${target} has no line of its own: it lies past the end of the image`;
    }
    listingView.region.focus({ preventScroll: true });
  }

  // Addresses rise line by line until they wrap past ffff; the jump goes to
  // the line of that address, or of the instruction that holds it, in the
  // first pass through the address space. A Line number reaches any line.
  function jumpToAddress(text) {
    const lines = listingStore.lineCount();
    if (lines === 0) return;
    const address = parseInt(text, 16);
    let found = -1;
    let previous = -1;
    for (let line = 0; line < lines; ++line) {
      const at = listingStore.lineAddress(line);
      if (at < 0) {
        if (previous >= 0) break;
        continue;
      }
      if (at < previous || at > address) break;
      previous = at;
      found = line;
    }
    if (found < 0) {
      status.textContent = `No line at or before address ${text}`;
      return;
    }
    goTo(found);
    const of = `line ${count(found + 1)} of ${count(lines)}`;
    const instruction = listingStore.instructionOf(found);
    const shown = hex4(address);
    if (instruction.address === address) status.textContent = `Address ${shown}: ${of}`;
    else if (inside(instruction, address))
      status.textContent = `Address ${shown} lies inside the instruction at ${hex4(instruction.address)}: ${of}`;
    else status.textContent = `Address ${shown} lies past the end of the first 64 KiB of the image: ${of}`;
  }
  const isAddress = (text) => /^[0-9a-fA-F]{4}$/.test(text);
  addressInput.addEventListener('input', () => { if (isAddress(addressInput.value)) jumpToAddress(addressInput.value); });
  addressInput.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter') return;
    event.preventDefault();
    if (isAddress(addressInput.value)) jumpToAddress(addressInput.value);
    else status.textContent = 'An address is four hex digits, 0000 to ffff';
  });

  function jumpToLine(text) {
    const lines = listingStore.lineCount();
    const number = Number(text.replace(/[,\s]/g, ''));
    if (!Number.isInteger(number) || number < 1 || number > lines) {
      status.textContent = `A line number is 1 to ${count(lines)}`;
      return;
    }
    goTo(number - 1);
    status.textContent = `Line ${count(number)} of ${count(lines)}`;
  }
  lineInput.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter') return;
    event.preventDefault();
    jumpToLine(lineInput.value);
  });

  function enable(enabled) {
    addressInput.disabled = !enabled;
    lineInput.disabled = !enabled;
  }

  return { remember, back, reset, savedHistory, restoreHistory, goTo, followJump, jumpToAddress, enable };
})();

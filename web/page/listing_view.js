// The listing region: only the rows in sight are elements, and a row keeps
// its element while its line stays in sight. Past maxSpacerHeight the
// scroll range stands for the whole listing at a scale; wheel, keys, Tab
// and a finger then move by the listing's own pixels, so a step is still a
// line or a page. The current line is where the keyboard acts; it is
// marked, and exposed as the row that is current.
import { byId, hex4 } from './formats.js';
import { listingStore } from './listing_store.js';
import { selection } from './selection.js';
export const listingView = (() => {
  const region = byId('listing');
  const spacer = byId('listing-spacer');
  const rowsBox = byId('listing-rows');
  const probe = byId('listing-probe');
  // px, well below what a browser can lay out
  const maxSpacerHeight = 8000000;

  const view = { top: 0, contentHeight: 0, spacerHeight: 0, expectedScrollTop: 0, current: -1, rowHeight: 20 };
  const maxTop = () => Math.max(0, view.contentHeight - region.clientHeight);
  const maxScrollTop = () => Math.max(0, view.spacerHeight - region.clientHeight);
  // Whether the scroll range stands for the listing at a scale.
  const scaled = () => view.contentHeight > view.spacerHeight;

  // A row is a fifth taller than a line of text in the font that the
  // browser uses, whatever the user's settings make that font.
  function measureRowHeight() {
    const height = Math.ceil(probe.getBoundingClientRect().height * 1.2);
    if (height <= 0 || height === view.rowHeight) return;
    view.rowHeight = height;
    region.style.setProperty('--row-height', `${height}px`);
  }

  // The scroll range for the listing's lines at the height of a row.
  function sizeSpacer() {
    measureRowHeight();
    view.contentHeight = listingStore.lineCount() * view.rowHeight;
    view.spacerHeight = Math.min(view.contentHeight, maxSpacerHeight);
    spacer.style.height = `${view.spacerHeight}px`;
    region.style.touchAction = scaled() ? 'pan-x pinch-zoom' : '';
  }

  // A listing takes the place of the one shown: every row is filled anew,
  // also where it shows a line of the same number.
  function layout() {
    for (const row of rowsBox.children) row.line = -2;
    sizeSpacer();
    region.setAttribute('aria-rowcount', String(listingStore.lineCount()));
    view.top = 0;
    region.scrollTop = 0;
    view.expectedScrollTop = region.scrollTop;
    render();
  }

  // The listing shown has more lines: its scroll range grows, and the view
  // stays where it is.
  function grow() {
    sizeSpacer();
    region.setAttribute('aria-rowcount', String(listingStore.lineCount()));
    scrollTo(view.top);
  }

  function scrollTo(top) {
    view.top = Math.min(Math.max(top, 0), maxTop());
    const range = maxTop();
    region.scrollTop = range > 0 ? (view.top * maxScrollTop()) / range : 0;
    view.expectedScrollTop = region.scrollTop;
    render();
  }

  // A listing line as its row shows it: the text, with each jump target a
  // link, and each named register or bit described by its name.
  function fill(row, line) {
    const text = listingStore.lineText(line);
    const cell = row.firstChild;
    cell.textContent = '';
    const instruction = listingStore.instructionOf(line);
    if (!instruction) {
      cell.textContent = text;
      return;
    }
    // The jump targets become links, the named operands spans with names.
    const pieces = [];
    for (const operand of instruction.operands) {
      if (operand.role !== 'code') continue;
      pieces.push({ from: operand.from, to: operand.to, target: operand.address });
    }
    pieces.push(...listingStore.namedOperands(instruction));
    pieces.sort((a, b) => a.from - b.from);
    let at = 0;
    for (const piece of pieces) {
      cell.append(text.slice(at, piece.from));
      const shown = text.slice(piece.from, piece.to);
      if (piece.name) {
        const span = document.createElement('span');
        span.className = 'register';
        span.title = piece.name;
        span.setAttribute('aria-description', piece.name);
        span.textContent = shown;
        cell.append(span);
      } else {
        const link = document.createElement('a');
        link.href = '#';
        link.className = 'jump';
        link.tabIndex = -1;
        link.dataset.target = piece.target;
        link.dataset.from = line;
        link.textContent = shown;
        if (piece.target !== parseInt(shown, 16)) link.title = `goes to ${hex4(piece.target)}`;
        cell.append(link);
      }
      at = piece.to;
    }
    cell.append(text.slice(at));
  }

  let rowsMade = 0;
  function makeRow() {
    const row = document.createElement('div');
    row.className = 'row';
    row.id = `listing-row-${++rowsMade}`;
    row.setAttribute('role', 'row');
    row.line = -1;
    const cell = document.createElement('span');
    cell.setAttribute('role', 'gridcell');
    row.append(cell);
    return row;
  }

  // A row's element is about to show another line: focus in it goes to the
  // region, not to the page's body.
  function release(row) {
    if (row.contains(document.activeElement)) region.focus({ preventScroll: true });
  }

  // The line of the first row.
  let rowsFirst = 0;
  function render() {
    const lines = listingStore.lineCount();
    const { rowHeight } = view;
    const first = Math.floor(view.top / rowHeight);
    const wanted = Math.ceil(region.clientHeight / rowHeight) + 1;
    while (rowsBox.children.length < wanted) rowsBox.append(makeRow());
    while (rowsBox.children.length > wanted) {
      release(rowsBox.lastChild);
      rowsBox.lastChild.remove();
    }
    // The rows whose lines leave the view move to the other end for the
    // lines that come into it; the others stay as they are.
    const shift = first - rowsFirst;
    for (let k = 0; k < shift && shift < wanted; ++k) {
      release(rowsBox.firstChild);
      rowsBox.append(rowsBox.firstChild);
    }
    for (let k = 0; k < -shift && -shift < wanted; ++k) {
      release(rowsBox.lastChild);
      rowsBox.prepend(rowsBox.lastChild);
    }
    rowsFirst = first;
    rowsBox.style.height = `${region.clientHeight}px`;
    rowsBox.style.transform = `translateY(${region.scrollTop}px)`;
    rowsBox.style.setProperty('--offset', `${first * rowHeight - view.top}px`);
    const [low, high] = selection.range();
    for (let k = 0; k < wanted; ++k) {
      const row = rowsBox.children[k];
      const line = first + k < lines ? first + k : -1;
      if (row.line !== line) {
        release(row);
        row.line = line;
        row.hidden = line < 0;
        if (line >= 0) {
          fill(row, line);
          row.setAttribute('aria-rowindex', String(line + 1));
        } else {
          row.firstChild.textContent = '';
        }
      }
      const selected = line >= 0 && line >= low && line <= high;
      row.classList.toggle('current', line >= 0 && line === view.current);
      row.classList.toggle('selected', selected);
      row.setAttribute('aria-selected', String(selected));
      if (line >= 0 && line === view.current) row.setAttribute('aria-current', 'true');
      else row.removeAttribute('aria-current');
    }
    // A screen reader follows the current line as the keys move it.
    const currentRow = Array.from(rowsBox.children).find((row) => row.line >= 0 && row.line === view.current);
    if (currentRow) region.setAttribute('aria-activedescendant', currentRow.id);
    else region.removeAttribute('aria-activedescendant');
  }

  // Makes `line` the current line and shows it a third of the way down the
  // view, unless it is in sight already.
  function showLine(line) {
    view.current = line;
    const top = line * view.rowHeight;
    if (top < view.top || top + view.rowHeight > view.top + region.clientHeight)
      scrollTo(top - Math.floor(region.clientHeight / view.rowHeight / 3) * view.rowHeight);
    else render();
  }

  // Scrolls only as far as it takes to bring `line` wholly into sight.
  function bringIntoSight(line) {
    const top = line * view.rowHeight;
    if (top < view.top) scrollTo(top);
    else if (top + view.rowHeight > view.top + region.clientHeight) scrollTo(top + view.rowHeight - region.clientHeight);
    else render();
  }

  // Makes `line` the current line, brought into sight.
  function moveCurrent(line) {
    view.current = line;
    bringIntoSight(line);
  }

  // Tab and Shift+Tab go from link to link of the rows wholly in sight,
  // which the browser's own Tab passes over (tabindex -1): it would scroll
  // for the focus, which past the scale is a jump. Past the last link, or
  // before the first, the browser moves the focus on from where it is.
  function tabToLink(event) {
    const inSight = (row) => !row.hidden && row.line * view.rowHeight >= view.top &&
      (row.line + 1) * view.rowHeight <= view.top + region.clientHeight;
    const links = Array.from(rowsBox.children).filter(inSight).flatMap((row) => Array.from(row.querySelectorAll('a.jump')));
    const at = links.indexOf(document.activeElement);
    const next = at < 0 ? (event.shiftKey ? -1 : 0) : at + (event.shiftKey ? -1 : 1);
    if (next < 0 || next >= links.length) return;
    event.preventDefault();
    const link = links[next];
    link.focus({ preventScroll: true });
    // Across, the link is brought into sight as the browser would.
    const box = region.getBoundingClientRect();
    const rect = link.getBoundingClientRect();
    if (rect.left < box.left) region.scrollLeft -= box.left - rect.left;
    else if (rect.right > box.left + region.clientWidth) region.scrollLeft += rect.right - box.left - region.clientWidth;
  }

  // The current line, or the first line in sight when there is none.
  function currentLine() {
    if (view.current >= 0) return view.current;
    return Math.min(Math.floor(view.top / view.rowHeight), Math.max(0, listingStore.lineCount() - 1));
  }

  // The line of the row at client coordinate `y`, clamped to the listing.
  function lineAtY(y) {
    const rect = region.getBoundingClientRect();
    const line = Math.floor((view.top + y - rect.top - region.clientTop) / view.rowHeight);
    return Math.min(Math.max(line, 0), listingStore.lineCount() - 1);
  }

  const place = () => ({ top: view.top, current: view.current });
  function restore(saved) {
    view.current = saved.current;
    scrollTo(saved.top);
  }
  function reset() {
    view.current = -1;
  }

  region.addEventListener('scroll', () => {
    if (Math.abs(region.scrollTop - view.expectedScrollTop) >= 1) {
      const range = maxScrollTop();
      view.top = range > 0 ? (region.scrollTop * maxTop()) / range : 0;
    }
    view.expectedScrollTop = region.scrollTop;
    render();
  });
  // Past the scale, a finger moves the listing up and down by its own
  // distance, and on at its speed for a while when it lets go; the browser
  // pans across and zooms as ever.
  let pan = null;
  let fling = 0;
  region.addEventListener('pointerdown', (event) => {
    cancelAnimationFrame(fling);
    if (event.pointerType !== 'touch' || !scaled()) return;
    pan = { id: event.pointerId, y: event.clientY, time: event.timeStamp, speed: 0 };
  });
  region.addEventListener('pointermove', (event) => {
    if (!pan || event.pointerId !== pan.id) return;
    const moved = pan.y - event.clientY;
    const took = event.timeStamp - pan.time;
    if (took > 0) pan.speed = 0.8 * (moved / took) + 0.2 * pan.speed;
    Object.assign(pan, { y: event.clientY, time: event.timeStamp });
    scrollTo(view.top + moved);
  });
  const endPan = (event) => {
    if (!pan || event.pointerId !== pan.id) return;
    let { speed } = pan;
    const still = event.timeStamp - pan.time > 100;
    pan = null;
    if (event.type === 'pointercancel' || still) return;
    let last = performance.now();
    const glide = (now) => {
      const took = Math.max(0, now - last);
      speed *= Math.pow(0.995, took);
      scrollTo(view.top + speed * took);
      last = Math.max(last, now);
      if (Math.abs(speed) > 0.05) fling = requestAnimationFrame(glide);
    };
    fling = requestAnimationFrame(glide);
  };
  region.addEventListener('pointerup', endPan);
  region.addEventListener('pointercancel', endPan);

  region.addEventListener('wheel', (event) => {
    if (!scaled() || event.deltaY === 0 || event.ctrlKey) return;
    event.preventDefault();
    const unit = event.deltaMode === 1 ? view.rowHeight : event.deltaMode === 2 ? region.clientHeight : 1;
    scrollTo(view.top + event.deltaY * unit);
  }, { passive: false });
  // A change of the font or of the region's size changes what is in sight.
  new ResizeObserver(() => {
    const line = Math.floor(view.top / view.rowHeight);
    sizeSpacer();
    scrollTo(line * view.rowHeight);
  }).observe(probe);
  new ResizeObserver(() => scrollTo(view.top)).observe(region);

  return {
    region, rowsBox, layout, grow, render, scrollTo, tabToLink, showLine, moveCurrent, currentLine, lineAtY, place,
    restore, reset,
    top: () => view.top, rowHeight: () => view.rowHeight,
  };
})();

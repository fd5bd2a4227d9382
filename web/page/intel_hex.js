// Reads an Intel HEX file into the image its records describe, for the
// disassembler: each data byte at its address, the gaps 00h, from address 0
// to the last byte written. A file is read as Intel HEX by its name alone.
// Runs in the tool worker and the page, and in node for its tests.
export const intelHex = (() => {
  // Larger images would not fit a listing into the page's memory.
  const largestImage = 64 << 20;

  const isIntelHexName = (name) => /\.(hex|ihx|ihex)$/i.test(name);

  const hex2 = (value) => value.toString(16).toUpperCase().padStart(2, '0');
  const hex8 = (value) => value.toString(16).toUpperCase().padStart(8, '0');

  // A character as a message names it: itself when it can be seen, else
  // its code.
  const described = (c) => (c > 32 && c < 127 ? `"${String.fromCharCode(c)}"` : `byte ${hex2(c)}h`);
  const hexValue = (c) => (c >= 48 && c <= 57 ? c - 48 : c >= 65 && c <= 70 ? c - 55 : c >= 97 && c <= 102 ? c - 87 : -1);

  // The record of a line, from ":" to `end`, just after its last digit, or
  // { error }.
  function readRecord(bytes, start, end) {
    if (bytes[start] !== 58) return { error: `${described(bytes[start])} where a record starts with ":"` };
    for (let at = start + 1; at < end; ++at)
      if (hexValue(bytes[at]) < 0) return { error: `${described(bytes[at])} is not a hex digit` };
    const digits = end - start - 1;
    if (digits % 2 !== 0) return { error: `the record has an odd number of hex digits, ${digits}` };
    if (digits < 10) return { error: `the record has ${digits} hex digits, fewer than the 10 of the shortest` };
    const record = new Uint8Array(digits / 2);
    let sum = 0;
    for (let i = 0; i < record.length; ++i) {
      record[i] = hexValue(bytes[start + 1 + 2 * i]) * 16 + hexValue(bytes[start + 2 + 2 * i]);
      sum += record[i];
    }
    if (record.length !== record[0] + 5)
      return { error: `the record holds ${record.length - 5} data bytes where its byte count says ${record[0]}` };
    if ((sum & 0xff) !== 0) return { error: 'the checksum does not match the record' };
    return { count: record[0], offset: record[1] * 256 + record[2], type: record[3], data: record.subarray(4, -1) };
  }

  // The first address that two pieces both write, naming the later line,
  // or null.
  function firstOverlap(pieces) {
    const sorted = [...pieces].sort((a, b) => a.at - b.at || a.line - b.line);
    let reach = null;
    let found = null;
    for (const piece of sorted) {
      if (reach && piece.at < reach.at + reach.part.length) {
        const later = piece.line > reach.line ? piece : reach;
        const earlier = later === piece ? reach : piece;
        const clash = { address: piece.at, line: later.line, first: earlier.line };
        if (!found || clash.line < found.line) found = clash;
      }
      if (!reach || piece.at + piece.part.length > reach.at + reach.part.length) reach = piece;
    }
    return found;
  }

  // Gives { image } or { error } naming the line of the first fault.
  // Segment (02) and linear (04) base records move the addresses of the
  // data records (00) after them; a segment's offsets wrap at 64 KiB. The
  // start addresses (03, 05) hold no bytes of the image; the end record
  // (01) ends the file.
  function read(bytes) {
    const pieces = [];
    let end = 0;
    let segment = -1;
    let upper = 0;
    let line = 0;
    for (let start = 0; start < bytes.length;) {
      let stop = bytes.indexOf(10, start);
      if (stop < 0) stop = bytes.length;
      ++line;
      const fail = (reason) => ({ error: `line ${line}: ${reason}` });
      // Blanks and tabs after the last digit are taken as the line end, since
      // hand-edited files have them.
      let last = stop;
      while (last > start && (bytes[last - 1] === 13 || bytes[last - 1] === 32 || bytes[last - 1] === 9)) --last;
      const at = start;
      start = stop + 1;
      if (last === at) continue;
      const record = readRecord(bytes, at, last);
      if (record.error) return fail(record.error);
      const { count, offset, type, data } = record;
      if (type === 0) {
        const base = segment >= 0 ? segment * 16 : upper * 65536;
        const wraps = segment >= 0 && offset + count > 0x10000;
        const split = wraps ? 0x10000 - offset : count;
        for (const [from, to, address] of [[0, split, base + offset], [split, count, base]]) {
          if (from === to) continue;
          if (address + (to - from) > largestImage)
            return fail(`address ${hex8(address + (to - from) - 1)} lies beyond the ${largestImage >> 20} MiB that the page lists`);
          pieces.push({ at: address, part: data.subarray(from, to), line });
          end = Math.max(end, address + (to - from));
        }
      } else if (type === 1) {
        break;
      } else if (type === 2 || type === 4) {
        if (count !== 2) return fail(`a record of type 0${type} holds two bytes, not ${count}`);
        if (type === 2) segment = data[0] * 256 + data[1];
        else [segment, upper] = [-1, data[0] * 256 + data[1]];
      } else if (type !== 3 && type !== 5) {
        return fail(`record type ${hex2(type)} is not one of 00 to 05`);
      }
    }
    if (pieces.length === 0) return { error: 'the file holds no data record: there is nothing to list' };
    const clash = firstOverlap(pieces);
    if (clash)
      return { error: `line ${clash.line}: address ${hex8(clash.address)} is written twice, first on line ${clash.first}` };
    const image = new Uint8Array(end);
    for (const { at, part } of pieces) image.set(part, at);
    return { image };
  }

  return Object.freeze({ read, isIntelHexName, largestImage });
})();

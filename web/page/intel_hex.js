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

  // The byte count of each record type but data (00): none for the end,
  // two for the base addresses, four for the start addresses.
  const fixedCount = { 1: 0, 2: 2, 3: 4, 4: 2, 5: 4 };

  // Calls `take(line, address, byte)` for each data byte of the file in
  // the order of its lines, with its address in the image, until the end
  // record or the first fault, which it gives as { error }, naming the line;
  // stops early when `take` gives false. Segment (02) and linear (04) base
  // records move the addresses of the data records (00) after them; a
  // segment's offsets wrap at 64 KiB. The start addresses (03, 05) hold no
  // bytes of the image; the end record (01) ends the file.
  function scan(bytes, take) {
    let segment = -1;
    let upper = 0;
    let line = 0;
    for (let start = 0; start < bytes.length;) {
      let stop = bytes.indexOf(10, start);
      if (stop < 0) stop = bytes.length;
      ++line;
      const fail = (reason) => ({ error: `line ${line}: ${reason}` });
      // A line ends in LF or CR LF; blanks and tabs after the last digit are
      // taken as the line end, since hand-edited files have them.
      let last = stop;
      if (last > start && bytes[last - 1] === 13) --last;
      while (last > start && (bytes[last - 1] === 32 || bytes[last - 1] === 9)) --last;
      if (last > start && bytes[last - 1] === 13) return fail('the line ends in more than one CR');
      const at = start;
      start = stop + 1;
      if (last === at) continue;
      const record = readRecord(bytes, at, last);
      if (record.error) return fail(record.error);
      const { count, offset, type, data } = record;
      if (type > 5) return fail(`record type ${hex2(type)} is not one of 00 to 05`);
      if (type !== 0 && count !== fixedCount[type]) {
        const holds = ['no byte', '', 'two bytes', '', 'four bytes'][fixedCount[type]];
        return fail(`a record of type 0${type} holds ${holds}, not ${count}`);
      }
      if ((type === 2 || type === 4) && offset !== 0)
        return fail(`a record of type 0${type} has the address field ${hex2(offset >> 8)}${hex2(offset & 0xff)}, not 0000`);
      if (type === 1) break;
      if (type === 2) segment = data[0] * 256 + data[1];
      if (type === 4) [segment, upper] = [-1, data[0] * 256 + data[1]];
      if (type !== 0) continue;
      const base = segment >= 0 ? segment * 16 : upper * 65536;
      for (let k = 0; k < count; ++k) {
        // A segment's offsets wrap at 64 KiB.
        const address = base + (segment >= 0 ? (offset + k) & 0xffff : offset + k);
        if (address >= largestImage)
          return fail(`address ${hex8(address)} lies beyond the ${largestImage >> 20} MiB that the page lists`);
        if (take(line, address, data[k]) === false) return { stopped: true };
      }
    }
    return {};
  }

  // Gives { image } or { error } naming the line of the first fault. The
  // file is read once, into the image and a bit for each byte that tells
  // whether a record has written it; the first line that writes an address
  // again is refused, and only then is the file read once more, for the
  // line that wrote it first.
  function read(bytes) {
    let image = new Uint8Array(0);
    let written = new Uint8Array(0);
    let end = 0;
    let clash = null;
    const room = (size) => {
      if (size <= image.length) return;
      const length = Math.min(largestImage, Math.max(size, 2 * image.length, 1 << 16));
      const larger = new Uint8Array(length);
      larger.set(image);
      image = larger;
      const bits = new Uint8Array((length + 7) >> 3);
      bits.set(written);
      written = bits;
    };
    const result = scan(bytes, (line, address, byte) => {
      room(address + 1);
      if (written[address >> 3] & (1 << (address & 7))) {
        clash = { line, address };
        return false;
      }
      written[address >> 3] |= 1 << (address & 7);
      image[address] = byte;
      end = Math.max(end, address + 1);
      return true;
    });
    if (result.error) return result;
    if (clash) {
      let first = 0;
      scan(bytes, (line, address) => {
        if (address !== clash.address) return true;
        first = line;
        return false;
      });
      return { error: `line ${clash.line}: address ${hex8(clash.address)} is written twice, first on line ${first}` };
    }
    if (end === 0) return { error: 'the file holds no data record: there is nothing to list' };
    return { image: end === image.length ? image : image.slice(0, end) };
  }

  return Object.freeze({ read, isIntelHexName, largestImage });
})();

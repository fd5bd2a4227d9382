// The Intel HEX reader on its own, in node: each record type, gaps and
// order, the limit, and every refusal with its message.
'use strict';
const assert = require('node:assert/strict');
const { before, test } = require('node:test');
const { record } = require('./hex_records');

// The reader is an ES module of the page.
let intelHex;
before(async () => { ({ intelHex } = await import('../page/intel_hex.js')); });

const end = record(1, 0);
const read = (...lines) => intelHex.read(Buffer.from(lines.join('\r\n') + '\r\n', 'latin1'));
const image = (...lines) => {
  const result = read(...lines);
  assert.equal(result.error, undefined, result.error);
  return [...result.image];
};

test('data records in any order, gaps filled with 00h, from address 0', () => {
  assert.deepEqual(image(record(0, 4, [0xaa, 0xbb]), record(0, 1, [0x11]), end), [0, 0x11, 0, 0, 0xaa, 0xbb]);
});

test('the end record ends the file; blank lines and blanks after a record are taken as line ends', () => {
  assert.deepEqual(image('', `${record(0, 0, [1])} \t`, end, record(0, 9, [2])), [1]);
  assert.deepEqual([...intelHex.read(Buffer.from(`${record(0, 0, [7])}\n${end}\n`)).image], [7]);
});

test('a segment record (02) moves the addresses by 16 times its value, and a segment wraps at 64 KiB', () => {
  const got = image(record(2, 0, [0x10, 0x00]), record(0, 0xfffe, [1, 2, 3]), end);
  assert.equal(got.length, 0x20000);
  assert.deepEqual(got.slice(0x1fffe), [1, 2]);
  assert.deepEqual(got.slice(0x10000, 0x10002), [3, 0]);
});

test('a linear record (04) moves the addresses by its value times 64 Ki; start records (03, 05) hold no bytes', () => {
  const got = image(record(3, 0, [0, 0, 0x12, 0x34]), record(4, 0, [0, 1]), record(5, 0, [0, 0, 0, 1]),
                    record(0, 2, [9]), end);
  assert.equal(got.length, 0x10003);
  assert.equal(got[0x10002], 9);
  assert.equal(got.filter((b) => b !== 0).length, 1);
});

test('the image may reach 64 MiB and no further', () => {
  assert.equal(read(record(4, 0, [0x03, 0xff]), record(0, 0xffff, [1]), end).image.length, 64 << 20);
  assert.equal(read(record(4, 0, [0x04, 0x00]), record(0, 0, [1]), end).error,
               'line 2: address 04000000 lies beyond the 64 MiB that the page lists');
});

test('each fault is refused, naming its line', () => {
  const good = record(0, 0, [1, 2]);
  const cases = [
    [[good.slice(0, -2) + '00'], 'line 1: the checksum does not match the record'],
    [[good + '0'], 'line 1: the record has an odd number of hex digits, 15'],
    [[':0000000'], 'line 1: the record has an odd number of hex digits, 7'],
    [[':00000001'], 'line 1: the record has 8 hex digits, fewer than the 10 of the shortest'],
    [[':03000000010200'], 'line 1: the record holds 2 data bytes where its byte count says 3'],
    [[record(6, 0)], 'line 1: record type 06 is not one of 00 to 05'],
    [[record(2, 0, [1])], 'line 1: a record of type 02 holds two bytes, not 1'],
    [['', good, 'x' + good], 'line 3: "x" where a record starts with ":"'],
    [['\x0c' + good], 'line 1: byte 0Ch where a record starts with ":"'],
    [[good.replace('01', '0G')], 'line 1: "G" is not a hex digit'],
    [[good.slice(0, 5) + ' ' + good.slice(5)], 'line 1: byte 20h is not a hex digit'],
    [[record(0, 0, [1, 2, 3]), record(0, 0x10, [4]), record(0, 2, [5, 6])],
     'line 3: address 00000002 is written twice, first on line 1'],
    [[record(2, 0, [0, 1]), record(0, 0, [1]), record(4, 0, [0, 0]), record(0, 0x10, [2])],
     'line 4: address 00000010 is written twice, first on line 2'],
    [[record(3, 0, [0, 0, 0, 0]), end], 'the file holds no data record: there is nothing to list'],
    // As srec_cat refuses them: a second CR before the line end, a base
    // address record with an address field, and every record type's count.
    [[good + '\r', end], 'line 1: the line ends in more than one CR'],
    [[record(2, 0x1234, [0x00, 0x10])], 'line 1: a record of type 02 has the address field 1234, not 0000'],
    [[record(4, 0x0001, [0x00, 0x00])], 'line 1: a record of type 04 has the address field 0001, not 0000'],
    [[good, record(1, 0, [1, 2])], 'line 2: a record of type 01 holds no byte, not 2'],
    [[record(3, 0, []), good], 'line 1: a record of type 03 holds four bytes, not 0'],
    [[record(5, 0, [1, 2]), good], 'line 1: a record of type 05 holds four bytes, not 2'],
    // The first line that writes an address again, not a later one.
    [[record(0, 0, new Array(16).fill(1)), record(0, 4, [2, 3]), ...new Array(5).fill(record(0, 0x40, [])),
      record(0, 0, new Array(20).fill(4))],
     'line 2: address 00000004 is written twice, first on line 1'],
    [[''], 'the file holds no data record: there is nothing to list'],
  ];
  for (const [lines, error] of cases) assert.equal(read(...lines).error, error, lines.join(' | '));
});

test('files are Intel HEX by their names alone', () => {
  for (const name of ['fw.hex', 'FW.HEX', 'a.ihx', 'b.IHex']) assert.ok(intelHex.isIntelHexName(name), name);
  for (const name of ['fw.bin', 'hex', 'fw.hex.bin', 'fw.hexx']) assert.ok(!intelHex.isIntelHexName(name), name);
});

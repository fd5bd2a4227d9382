// Intel HEX records for the tests' fixtures.
'use strict';

// A record with its checksum: type, 16-bit offset and data bytes.
function record(type, offset, data = []) {
  const bytes = [data.length, offset >> 8, offset & 0xff, type, ...data];
  const sum = bytes.reduce((a, b) => a + b, 0);
  return `:${[...bytes, (0x100 - (sum & 0xff)) & 0xff].map((b) => b.toString(16).toUpperCase().padStart(2, '0')).join('')}`;
}

module.exports = { record };

// The messages between the page and its workers, in node: named fields,
// each checked for its presence and type when a message is built and when
// it is received.
'use strict';
const assert = require('node:assert/strict');
const { before, test } = require('node:test');

let protocol;
before(async () => { ({ protocol } = await import('../page/protocol.js')); });

const block = { sequence: 3, bytes: new Uint8Array(4), read: 10, size: 20 };

test('a message is built from its named fields and dispatched to the handler of its kind', () => {
  const message = protocol.block(block);
  assert.deepEqual(message, { kind: 'block', ...block });
  assert.equal(protocol.dispatch(message, { block: (m) => m.read / m.size }), 0.5);
  assert.deepEqual(protocol.unreadable(), { kind: 'unreadable' });
});

test('a missing field, a field of the wrong type or one of no use is refused by name', () => {
  const cases = [
    [{ ...block, read: undefined }, /block message whose read is not a whole number/],
    [{ sequence: 3, bytes: block.bytes, size: 20 }, /block message without its field read/],
    [{ ...block, bytes: [1, 2] }, /block message whose bytes is not a Uint8Array/],
    [{ ...block, total: 1 }, /block message with a field total of no use/],
    // Positional values, as builders once took them, are no fields at all.
    [[3, block.bytes, 10, 20], /block message without its field sequence/],
  ];
  for (const [fields, message] of cases) assert.throws(() => protocol.block(fields), message);
});

test('a received message is checked before its handler runs', () => {
  let ran = false;
  const handlers = { block: () => { ran = true; }, failed: () => { ran = true; } };
  assert.throws(() => protocol.dispatch({ kind: 'block', ...block, size: '20' }, handlers),
                /block message whose size is not a whole number/);
  assert.throws(() => protocol.dispatch({ kind: 'failed' }, handlers), /failed message without its field reason/);
  assert.throws(() => protocol.dispatch({ kind: 'nonsense' }, handlers), /unknown kind nonsense/);
  assert.throws(() => protocol.dispatch(protocol.refused({ reason: 'x' }), handlers), /no handler .* refused/);
  assert.equal(ran, false);
});

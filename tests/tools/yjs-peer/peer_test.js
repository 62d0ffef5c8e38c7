'use strict'
// Our CRDT library against the real yjs, in both directions. Usage: peer_test.js <suite> <driver>
const assert = require('assert')
const Y = require('yjs')
const { Driver, hex, fromHex, textHex, hexText } = require('./driver_client')

// A small seeded generator, so every failure names a seed that replays it.
const rng = seed => () => {
  seed = (seed + 0x6D2B79F5) | 0
  let t = Math.imul(seed ^ (seed >>> 15), 1 | seed)
  t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296
}

const longBody = (() => {
  const parts = ['lorem ', 'ipsum ', 'ü', '中', '😀', '\r\n', 'x']
  const next = rng(7)
  let s = ''
  while (s.length < 10000) s += parts[Math.floor(next() * parts.length)]
  return s.slice(0, 10000).replace(/[\uD800-\uDBFF]$/, 'z')
})()

const BODIES = [
  ['empty', ''],
  ['ascii', 'abc'],
  ['cjk', '中文字符和日本語のテキスト'],
  ['emoji', 'a😀b👍🏽c'],
  ['zwj', '👨‍👩‍👧‍👦 family 🏳️‍🌈'],
  ['nul', 'a\u0000b\u0000'],
  ['crlf', 'line one\r\nline two\r\n'],
  ['bom', '\uFEFFstarts with a byte-order mark'],
  ['long', longBody]
]

const yjsNew = (body, client) => {
  const doc = new Y.Doc()
  doc.clientID = client
  doc.getText('body').insert(0, body)
  return Y.encodeStateAsUpdateV2(doc)
}

const yjsReplace = (state, body, client) => {
  const doc = new Y.Doc()
  Y.applyUpdateV2(doc, state)
  doc.clientID = client
  const sv = Y.encodeStateVector(doc)
  const text = doc.getText('body')
  doc.transact(() => {
    if (text.length > 0) text.delete(0, text.length)
    text.insert(0, body)
  })
  return { state: Y.encodeStateAsUpdateV2(doc), delta: Y.encodeStateAsUpdateV2(doc, sv), sv: Y.encodeStateVector(doc), text: text.toString() }
}

const svOf = update => {
  const doc = new Y.Doc()
  Y.applyUpdateV2(doc, update)
  return hex(Y.encodeStateVector(doc))
}

async function golden (driver) {
  let checked = 0
  for (const client of [1, 0, 0xFFFFFFFF, 123456789]) {
    for (const [name, body] of BODIES) {
      const ours = await driver.call({ op: 'new', body: textHex(body), client })
      assert.strictEqual(ours.state, hex(yjsNew(body, client)), `new ${name} client ${client}`)
      assert.strictEqual(ours.first, ours.state)
      assert.strictEqual(hexText(ours.text), body, `text of ${name}`)
      checked++
    }
  }
  // Replace chains through every body, the same body twice and back to empty.
  const chain = [...BODIES.map(b => b[1]), 'abc', 'abc', '', 'after empty']
  for (const [start, step] of [[0, 1], [3, 7]]) {
    let client = 1000 + start
    let ours = await driver.call({ op: 'new', body: textHex(chain[start]), client })
    let theirs = yjsNew(chain[start], client)
    const log = [ours.first]
    for (let i = 0; i < chain.length; i++) {
      const body = chain[(start + i * step) % chain.length]
      client += 17
      const replaced = await driver.call({ op: 'replace', state: ours.state, body: textHex(body), client })
      const expected = yjsReplace(theirs, body, client)
      assert.strictEqual(replaced.state, hex(expected.state), `replace state step ${i}`)
      assert.strictEqual(replaced.delta, hex(expected.delta), `replace delta step ${i}`)
      assert.strictEqual(hexText(replaced.text), expected.text)
      const applied = await driver.call({ op: 'apply', updates: [replaced.state] })
      assert.strictEqual(applied.sv, hex(expected.sv), `state vector step ${i}`)
      log.push(replaced.delta)
      const replayed = await driver.call({ op: 'replay', updates: log })
      assert.strictEqual(hexText(replayed.text), body, `replay step ${i}`)
      ours = replaced
      theirs = expected.state
      checked++
    }
  }
  return checked
}

async function oursToYjs (driver) {
  let checked = 0
  let client = 5000
  let state = null
  const log = []
  for (const [name, body] of [...BODIES, ...BODIES.slice().reverse()]) {
    client += 3
    const ours = state === null
      ? await driver.call({ op: 'new', body: textHex(body), client })
      : await driver.call({ op: 'replace', state, body: textHex(body), client })
    const next = ours.state
    log.push(state === null ? ours.first : ours.delta)
    const doc = new Y.Doc()
    Y.applyUpdateV2(doc, fromHex(next))
    assert.strictEqual(doc.getText('body').toString(), body, `yjs reads our state of ${name}`)
    const applied = await driver.call({ op: 'apply', updates: [next] })
    assert.strictEqual(applied.sv, hex(Y.encodeStateVector(doc)), `state vector of ${name}`)
    const replayed = new Y.Doc()
    for (const update of log) Y.applyUpdateV2(replayed, fromHex(update))
    assert.strictEqual(replayed.getText('body').toString(), body, `yjs replays our deltas up to ${name}`)
    assert.strictEqual(replayed.store.pendingStructs, null)
    state = next
    checked++
  }
  return checked
}

const CLIENT_POOL = [0, Number.MAX_SAFE_INTEGER, 1, 2, 50, 100, 200, 0xFFFFFFFF, 987654321]
const PIECES = ['a', 'b', 'xyz', '😀', '👍🏽', '中文', ' ', '\n', 'é']

// One random editing session between 2-4 yjs documents, with partial syncs along the way.
function session (seed) {
  const next = rng(seed)
  const pick = array => array[Math.floor(next() * array.length)]
  const count = 2 + Math.floor(next() * 3)
  const ids = CLIENT_POOL.slice().sort(() => next() - 0.5).slice(0, count)
  const docs = ids.map(id => { const d = new Y.Doc(); d.clientID = id; return d })
  const updates = []
  docs.forEach(d => d.on('updateV2', (u, origin) => { if (origin !== 'sync') updates.push(u) }))
  const steps = 10 + Math.floor(next() * 40)
  for (let s = 0; s < steps; s++) {
    const doc = pick(docs)
    const text = doc.getText('body')
    const r = next()
    if (r < 0.5 || text.length === 0) {
      text.insert(Math.floor(next() * (text.length + 1)), pick(PIECES) + (next() < 0.3 ? pick(PIECES) : ''))
    } else if (r < 0.8) {
      const at = Math.floor(next() * text.length)
      text.delete(at, 1 + Math.floor(next() * Math.min(4, text.length - at)))
    } else {
      const other = pick(docs)
      if (other !== doc) Y.applyUpdateV2(other, Y.encodeStateAsUpdateV2(doc, Y.encodeStateVector(other)), 'sync')
    }
  }
  for (const a of docs) for (const b of docs) if (a !== b) Y.applyUpdateV2(b, Y.encodeStateAsUpdateV2(a, Y.encodeStateVector(b)), 'sync')
  const expected = docs[0].getText('body').toString()
  for (const d of docs) assert.strictEqual(d.getText('body').toString(), expected, `yjs itself converges, seed ${seed}`)
  // Merged updates of random subsets carry Skip structs where their clocks have gaps.
  const merged = []
  for (let m = 0; m < 3 && updates.length > 1; m++) {
    merged.push(Y.mergeUpdatesV2(updates.filter(() => next() < 0.5)))
  }
  return { expected, updates, merged, sv: hex(Y.encodeStateVector(docs[0])), next }
}

const shuffle = (array, next) => {
  const out = array.slice()
  for (let i = out.length - 1; i > 0; i--) {
    const j = Math.floor(next() * (i + 1));
    [out[i], out[j]] = [out[j], out[i]]
  }
  return out
}

async function yjsToOurs (driver) {
  let checked = 0
  for (let seed = 1; seed <= 300; seed++) {
    const { expected, updates, merged, sv, next } = session(seed)
    const orders = [updates, updates.slice().reverse(), shuffle(updates, next), shuffle([...updates, ...merged], next)]
    // Partial delivery first (a merged subset), then everything in a random order.
    if (merged.length) orders.push([merged[0], ...shuffle(updates, next)])
    for (const order of orders) {
      const ours = await driver.call({ op: 'apply', updates: order.map(hex) })
      assert.ok(!ours.error, `seed ${seed}: ${ours.error}`)
      assert.strictEqual(ours.pending, false, `seed ${seed}: pending left`)
      assert.strictEqual(hexText(ours.text), expected, `seed ${seed}: text`)
      assert.strictEqual(ours.sv, sv, `seed ${seed}: state vector`)
      // What we write, yjs reads back to the same text.
      const back = new Y.Doc()
      Y.applyUpdateV2(back, fromHex(ours.state))
      assert.strictEqual(back.getText('body').toString(), expected, `seed ${seed}: yjs reads our state`)
      checked++
    }
    // An incomplete delivery never reads as a complete text through the codec.
    if (updates.length > 2) {
      const partial = await driver.call({ op: 'replay', updates: updates.slice(1).map(hex) })
      const viaYjs = new Y.Doc()
      updates.slice(1).forEach(u => Y.applyUpdateV2(viaYjs, u))
      if (viaYjs.store.pendingStructs || viaYjs.store.pendingDs) {
        assert.ok(partial.error && partial.error.startsWith('apply: '), `seed ${seed}: missing dependencies must fail`)
      } else {
        assert.strictEqual(hexText(partial.text), viaYjs.getText('body').toString())
      }
    }
  }
  return checked
}

async function malformed (driver) {
  let checked = 0
  const doc = new Y.Doc()
  doc.clientID = 42
  doc.getText('body').insert(0, 'hello 😀')
  const v1 = Y.encodeStateAsUpdate(doc)
  let reply = await driver.call({ op: 'read', state: hex(v1) })
  assert.ok(reply.error && reply.error.startsWith('decode: '), `a version-1 update: ${JSON.stringify(reply)}`)
  for (const bytes of [new Uint8Array(0), Buffer.from('not an update at all')]) {
    reply = await driver.call({ op: 'read', state: hex(bytes) })
    assert.ok(reply.error && reply.error.startsWith('decode: '), `${hex(bytes)}: ${JSON.stringify(reply)}`)
  }
  // Every proper prefix of multi-client yjs updates, and trailing garbage after them.
  const { updates, merged } = session(4242)
  for (const update of [...updates.slice(0, 5), ...merged]) {
    for (let n = 0; n < update.length; n++) {
      reply = await driver.call({ op: 'apply', updates: [hex(update.slice(0, n))] })
      assert.ok(reply.error, `prefix ${n} of ${hex(update)}`)
      checked++
    }
    reply = await driver.call({ op: 'apply', updates: [hex(update) + '00'] })
    assert.ok(reply.error && reply.error.startsWith('decode: '), 'trailing byte')
    reply = await driver.call({ op: 'apply', updates: [hex(update)] })
    assert.ok(!reply.error, `the whole update reads: ${reply.error}`)
  }
  return checked
}

const SUITES = { golden, ours_to_yjs: oursToYjs, yjs_to_ours: yjsToOurs, malformed }

async function main () {
  const [suite, driverPath] = process.argv.slice(2)
  const driver = new Driver(driverPath)
  try {
    const checked = await SUITES[suite](driver)
    console.log(`${suite}: ${checked} checks passed against yjs ${require('yjs/package.json').version}`)
  } finally {
    driver.close()
  }
}

main().catch(error => { console.error(error); process.exit(1) })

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

// Runs of one script long enough to be converted a block at a time, broken at every offset
// around a block's end by a character of another length: a surrogate pair, ASCII, another script,
// the edges of the three-byte range.
const RUN_LETTERS = [['cyrillic', 'Ж'], ['cjk', '中'], ['latin', 'é'], ['hangul', '한']]
const RUN_BREAKS = ['😀', 'x', 'ü', '字', '\u0800', '\uD7FF', '\uE000', '\uFFFF', '\u07FF', '\u0080']
const RUN_BODIES = (() => {
  const out = []
  for (const [name, letter] of RUN_LETTERS) {
    for (const cut of RUN_BREAKS) {
      for (let at = 0; at <= 20; at++) out.push([`${name} run cut at ${at} by U+${cut.codePointAt(0).toString(16)}`, letter.repeat(at) + cut + letter.repeat(40 - at)])
    }
  }
  out.push(['mixed scripts', 'café naïve Größe привет мир 中文 日本語のテキスト 한국어 😀 👍🏽 🎉, the end.\n'.repeat(20)])
  out.push(['emoji only', '😀👍🏽🎉🏳️‍🌈'.repeat(30)])
  return out
})()

// Ill-formed sequences inside such runs: the body reads as the WHATWG decoder reads it, one
// U+FFFD per maximal ill-formed part.
const ILL_FORMED = ['ff', 'c0af', 'c1bf', 'e080af', 'eda080', 'edbfbf', 'f08f8080', 'f4908080', 'e4b8', 'f09f98', '80', 'bfbf', 'c3', 'f5808080']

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
  // Script runs cut at block boundaries: our bytes from the text, our text from yjs's bytes.
  for (const [name, body] of RUN_BODIES) {
    const ours = await driver.call({ op: 'new', body: textHex(body), client: 77 })
    const theirs = yjsNew(body, 77)
    assert.strictEqual(ours.state, hex(theirs), `new ${name}`)
    const read = await driver.call({ op: 'read', state: hex(theirs) })
    assert.strictEqual(hexText(read.text), body, `read ${name}`)
    const replaced = await driver.call({ op: 'replace', state: hex(theirs), body: textHex(body.slice(1) + body[0]), client: 78 })
    assert.strictEqual(replaced.delta, hex(yjsReplace(theirs, body.slice(1) + body[0], 78).delta), `replace ${name}`)
    checked++
  }
  const lenient = new TextDecoder('utf-8')
  for (const [, letter] of RUN_LETTERS) {
    for (const bad of ILL_FORMED) {
      for (let at = 0; at <= 20; at++) {
        const bytes = Buffer.concat([Buffer.from(letter.repeat(at)), Buffer.from(bad, 'hex'), Buffer.from(letter.repeat(30 - at))])
        const ours = await driver.call({ op: 'new', body: hex(bytes), client: 79 })
        const text = lenient.decode(bytes)
        assert.strictEqual(hexText(ours.text), text, `text of ${bad} after ${at} × ${letter}`)
        assert.strictEqual(ours.state, hex(yjsNew(text, 79)), `new of ${bad} after ${at} × ${letter}`)
        checked++
      }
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
  // Replacing the text of states that many clients edited concurrently: interleaved, split and
  // partly deleted items must merge exactly as yjs merges them.
  for (let seed = 1; seed <= 60; seed++) {
    const { state } = session(seed)
    for (const body of ['', 'x', '😀 new body']) {
      const client = 4000 + seed
      const ours = await driver.call({ op: 'replace', state: hex(state), body: textHex(body), client })
      const expected = yjsReplace(state, body, client)
      assert.strictEqual(ours.state, hex(expected.state), `replace of session ${seed} state`)
      assert.strictEqual(ours.delta, hex(expected.delta), `replace of session ${seed} delta`)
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
  return checked + await richContent(driver)
}

// Documents with content a note never has (formatting, embeds, another root with values, binary
// data and a deleted nested type that leaves GC structs): we keep it opaque and write it back as
// yjs does.
function richStates () {
  const a = new Y.Doc()
  a.clientID = 5
  const text = a.getText('body')
  text.insert(0, 'hello world 😀')
  text.format(0, 5, { bold: true })
  text.insertEmbed(3, { image: 'x.png' })
  text.insert(2, 'ab', { italic: true })
  const list = a.getArray('list')
  list.insert(0, [1, 'two', { three: [3, null, true] }, new Uint8Array([1, 2, 3]), 2.5, -7])
  list.insert(1, [new Y.Text('nested')])
  list.delete(1, 1)
  const b = new Y.Doc()
  b.clientID = 9
  Y.applyUpdateV2(b, Y.encodeStateAsUpdateV2(a))
  b.getText('body').delete(1, 6)
  b.getText('body').insert(0, 'Z')
  return [Y.encodeStateAsUpdateV2(a), Y.encodeStateAsUpdateV2(b),
    Y.mergeUpdatesV2([Y.encodeStateAsUpdateV2(b, Y.encodeStateVector(a)), Y.encodeStateAsUpdateV2(a)])]
}

async function richContent (driver) {
  let checked = 0
  for (const update of richStates()) {
    const theirs = new Y.Doc()
    Y.applyUpdateV2(theirs, update)
    const ours = await driver.call({ op: 'apply', updates: [hex(update)] })
    assert.ok(!ours.error, ours.error)
    assert.strictEqual(hexText(ours.text), theirs.getText('body').toString())
    assert.strictEqual(ours.state, hex(Y.encodeStateAsUpdateV2(theirs)), 'rich content is written back as yjs writes it')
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
    if (r < 0.1) {
      // Every document inserts at the same place before any of them syncs.
      const atEnd = next() < 0.5
      for (const d of docs) {
        const t = d.getText('body')
        t.insert(atEnd ? t.length : 0, pick(PIECES))
      }
    } else if (r < 0.5 || text.length === 0) {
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
  return { expected, updates, merged, sv: hex(Y.encodeStateVector(docs[0])), state: Y.encodeStateAsUpdateV2(docs[0]), next }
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

'use strict'
// The yjs side of bench/bench_crdt.cpp. Usage: bench_yjs.js <dir> make | serve
// - make: writes the inputs that yjs itself makes from text that is not ASCII (mixed scripts and
//   pure CJK): a note's state after 1,000 saves, the log of those saves, a 1.5 M-unit body.
// - serve: reads one row key per line on stdin, times that operation on the inputs in <dir>,
//   writes yjs's outputs next to them for a byte comparison and answers one JSON line
//   {"key", "ms"}, so that the benchmark can interleave yjs's rounds with ours.
const fs = require('fs')
const path = require('path')
const readline = require('readline')
const Y = require('yjs')

const dir = process.argv[2]
const file = name => path.join(dir, name)

const medianMs = run => {
  const times = []
  const start = process.hrtime.bigint()
  while (times.length < 5 || (times.length < 200 && Number(process.hrtime.bigint() - start) / 1e6 < 400)) {
    const t0 = process.hrtime.bigint()
    run()
    times.push(Number(process.hrtime.bigint() - t0) / 1e6)
  }
  times.sort((a, b) => a - b)
  return times[Math.floor(times.length / 2)]
}

const replaceBody = (state, body, client) => {
  const doc = new Y.Doc()
  Y.applyUpdateV2(doc, state)
  doc.clientID = client
  const sv = Y.encodeStateVector(doc)
  const text = doc.getText('body')
  doc.transact(() => {
    if (text.length > 0) text.delete(0, text.length)
    text.insert(0, body)
  })
  return [Y.encodeStateAsUpdateV2(doc), Y.encodeStateAsUpdateV2(doc, sv), text.toString()]
}

const readBody = state => {
  const doc = new Y.Doc()
  Y.applyUpdateV2(doc, state)
  return doc.getText('body').toString()
}

const replay = updates => {
  const doc = new Y.Doc()
  doc.transact(() => { for (const u of updates) Y.applyUpdateV2(doc, u) })
  return doc.getText('body').toString()
}

const newDoc = (body, client) => {
  const doc = new Y.Doc()
  doc.clientID = client
  doc.getText('body').insert(0, body)
  return [Y.encodeStateAsUpdateV2(doc), doc.getText('body').toString()]
}

const readLog = bytes => {
  const out = []
  for (let at = 0; at < bytes.length;) {
    const size = bytes.readUInt32BE(at)
    out.push(new Uint8Array(bytes.subarray(at + 4, at + 4 + size)))
    at += 4 + size
  }
  return out
}

const writeLog = (name, updates) => {
  const parts = []
  for (const u of updates) {
    const size = Buffer.alloc(4)
    size.writeUInt32BE(u.length)
    parts.push(size, Buffer.from(u))
  }
  fs.writeFileSync(file(name), Buffer.concat(parts))
}

// The texts, from pieces in the scripts a note may be written in. Every piece is whole code points,
// so a text cut at a piece boundary never splits a surrogate pair.
const SCRIPTS = {
  mixed: ['café ', 'naïve ', 'Größe ', 'señor ', 'привет ', 'мир ', 'Ёлка ', '中文 ', '日本語の', 'テキスト ',
    '한국어 ', '😀 ', '👍🏽 ', '🎉', 'the ', 'and ', ', ', '.\n'],
  cjk: ['中文', '字符', '和', '日本語', 'の', 'テキスト', '漢字', '。', '、', '書', '記', '錄', '筆記', '한국어']
}

const textOf = (pieces, units, seed) => {
  let s = ''
  for (let i = 0; s.length < units; i++) s += pieces[(i * 7 + Math.floor(i / 3) + seed) % pieces.length]
  // Drop whole code points until it fits, then pad with one-unit characters of the same script.
  while (s.length > units) s = s.slice(0, /[\uDC00-\uDFFF]/.test(s[s.length - 1]) ? -2 : -1)
  return s.padEnd(units, pieces === SCRIPTS.cjk ? '字' : 'x')
}

// One code point of the note changes on every save, as a small edit does.
const noteBody = (pieces, save) => {
  const points = Array.from(textOf(pieces, 5000, 0))
  const at = save % points.length
  const swap = Array.from(pieces[save % pieces.length])[0]
  points[at] = swap !== points[at] ? swap : pieces === SCRIPTS.cjk ? '字' : 'x'
  return points.join('')
}

const FIRST_CLIENT = 200000

function make () {
  for (const [name, pieces] of Object.entries(SCRIPTS)) {
    let state = newDoc(noteBody(pieces, 0), FIRST_CLIENT)[0]
    const log = [state]
    for (let save = 1; save < 1000; save++) {
      const [next, delta] = replaceBody(state, noteBody(pieces, save), FIRST_CLIENT + save)
      state = next
      log.push(delta)
    }
    fs.writeFileSync(file(`${name}_state_1000.bin`), state)
    writeLog(`${name}_log_1000.bin`, log)
    fs.writeFileSync(file(`${name}_next_body.txt`), noteBody(pieces, 4242))
    fs.writeFileSync(file(`${name}_big_body.txt`), textOf(pieces, 1500000, 1))
  }
}

// The rows by key; each returns its outputs (bytes or text) to compare with ours.
function rows () {
  const params = JSON.parse(fs.readFileSync(file('params.json'), 'utf8'))
  const bytes = name => new Uint8Array(fs.readFileSync(file(name)))
  const text = name => fs.readFileSync(file(name), 'utf8')
  const out = {}
  const nextBody = text('next_body.txt')
  for (const saves of [100, 1000, 2000]) {
    const state = bytes(`state_${saves}.bin`)
    out[`replace_${saves}`] = () => replaceBody(state, nextBody, params.next_client).slice(0, 2)
  }
  const ascii = { state: 'state_1000.bin', log: 'log_1000.bin', big: 'big_body.txt' }
  for (const [prefix, inputs] of [['', ascii], ...Object.keys(SCRIPTS).map(s => [`${s}_`, {
    state: `${s}_state_1000.bin`, log: `${s}_log_1000.bin`, big: `${s}_big_body.txt`, next: `${s}_next_body.txt`
  }])]) {
    const state = bytes(inputs.state)
    const log = readLog(fs.readFileSync(file(inputs.log)))
    const big = text(inputs.big)
    out[`${prefix}read_1000`] = () => [readBody(state)]
    out[`${prefix}replay_1000`] = () => [replay(log)]
    out[`${prefix}new_big`] = () => [newDoc(big, params.big_client)[0]]
    if (inputs.next) {
      const next = text(inputs.next)
      out[`${prefix}replace_1000`] = () => replaceBody(state, next, params.next_client).slice(0, 2)
    }
  }
  return out
}

function serve () {
  const table = rows()
  const lines = readline.createInterface({ input: process.stdin })
  lines.on('line', key => {
    key = key.trim()
    if (!key) return
    const run = table[key]
    if (!run) {
      process.stdout.write(JSON.stringify({ key, error: 'unknown row' }) + '\n')
      return
    }
    let outputs
    const ms = medianMs(() => { outputs = run() })
    outputs.forEach((o, i) => fs.writeFileSync(file(`${key}_${i}.out`), typeof o === 'string' ? Buffer.from(o, 'utf8') : o))
    process.stdout.write(JSON.stringify({ key, ms }) + '\n')
  })
}

if (process.argv[3] === 'make') make()
else if (process.argv[3] === 'serve') serve()
else {
  console.error('usage: bench_yjs.js <dir> make | serve')
  process.exit(2)
}

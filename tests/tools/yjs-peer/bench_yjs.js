'use strict'
// The yjs side of bench/bench_crdt.cpp: times the same operations on the inputs it wrote to <dir>,
// writes yjs's outputs next to them for a byte comparison, and prints the times as JSON.
const fs = require('fs')
const path = require('path')
const Y = require('yjs')

const dir = process.argv[2]
const file = name => path.join(dir, name)
const params = JSON.parse(fs.readFileSync(file('params.json'), 'utf8'))
const nextBody = fs.readFileSync(file('next_body.txt'), 'utf8')
const bigBody = fs.readFileSync(file('big_body.txt'), 'utf8')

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

const result = {}
const write = (key, outputs) => outputs.forEach((o, i) => fs.writeFileSync(file(`${key}_${i}.out`), typeof o === 'string' ? Buffer.from(o, 'utf8') : o))
for (const saves of [100, 1000, 2000]) {
  const state = new Uint8Array(fs.readFileSync(file(`state_${saves}.bin`)))
  let out
  result[`replace_${saves}`] = medianMs(() => { out = replaceBody(state, nextBody, params.next_client) })
  write(`replace_${saves}`, out.slice(0, 2))
}
{
  const state = new Uint8Array(fs.readFileSync(file('state_1000.bin')))
  let text
  result.read_1000 = medianMs(() => { text = readBody(state) })
  write('read_1000', [text])
}
{
  const log = readLog(fs.readFileSync(file('log_1000.bin')))
  let text
  result.replay_1000 = medianMs(() => { text = replay(log) })
  write('replay_1000', [text])
}
{
  let out
  result.new_big = medianMs(() => { out = newDoc(bigBody, params.big_client) })
  write('new_big', [out[0]])
}
console.log(JSON.stringify(result))

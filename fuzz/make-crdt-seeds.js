// Writes the seed updates of fuzz_crdt_update with the yjs of tests/tools/yjs-peer:
// node fuzz/make-crdt-seeds.js (after `npm ci` there). The output is deterministic; the seeds are
// committed so that the fuzz runs need no node.
'use strict'
const fs = require('fs')
const path = require('path')
const Y = require(require.resolve('yjs', { paths: [path.join(__dirname, '../tests/tools/yjs-peer')] }))

const out = path.join(__dirname, 'corpus/crdt_update')
const seeds = []
const keep = (name, update) => seeds.push([name, Buffer.from(update)])

const doc = (client, options = {}) => {
  const d = new Y.Doc(options)
  d.clientID = client
  return d
}
const sync = (from, to) => Y.applyUpdateV2(to, Y.encodeStateAsUpdateV2(from, Y.encodeStateVector(to)))

const texts = ['', 'a', 'Hello, world', '# Title\n\n- one\n- two\n', 'naïve café', '日本語のノート',
  'emoji 😀 and 👩‍👩‍👧 family', 'combining e\u0301 and \u200d joiner', 'x'.repeat(300)]
texts.forEach((text, i) => {
  const d = doc(10 + i)
  d.getText('body').insert(0, text)
  keep(`text-${i}`, Y.encodeStateAsUpdateV2(d))
})

// Typing, deleting and re-typing: several items per client, some of them deleted.
{
  const d = doc(31)
  const body = d.getText('body')
  for (const [i, c] of [...'typing a note'].entries()) body.insert(i, c)
  body.delete(2, 4)
  body.insert(0, '😀')
  body.delete(0, 1)
  keep('typing', Y.encodeStateAsUpdateV2(d))
  const before = Y.encodeStateVector(d)
  body.insert(3, 'more')
  keep('typing-delta', Y.encodeStateAsUpdateV2(d, before))
}

// The same, without garbage collection: deleted content stays in the update.
{
  const d = doc(32, { gc: false })
  const body = d.getText('body')
  body.insert(0, 'kept after delete 🙂')
  body.delete(5, 8)
  keep('no-gc', Y.encodeStateAsUpdateV2(d))
}

// Concurrent edits of two and three peers, merged and one-sided.
{
  const a = doc(41)
  const b = doc(42)
  const c = doc(43)
  a.getText('body').insert(0, 'shared start')
  sync(a, b)
  sync(a, c)
  a.getText('body').insert(6, ' A')
  b.getText('body').insert(6, ' B')
  b.getText('body').delete(0, 2)
  c.getText('body').insert(12, ' 🌍C')
  keep('peer-a', Y.encodeStateAsUpdateV2(a))
  keep('peer-b-delta', Y.encodeStateAsUpdateV2(b, Y.encodeStateVector(a)))
  keep('merged', Y.mergeUpdatesV2([Y.encodeStateAsUpdateV2(a), Y.encodeStateAsUpdateV2(b), Y.encodeStateAsUpdateV2(c)]))
  sync(b, a)
  sync(c, a)
  keep('converged', Y.encodeStateAsUpdateV2(a))
}

// Contents a text document does not interpret: formats, embeds, other root types, subdocuments.
{
  const d = doc(51)
  const body = d.getText('body')
  body.insert(0, 'bold and plain')
  body.format(0, 4, { bold: true })
  body.insertEmbed(4, { image: 'x.png' })
  keep('formatted', Y.encodeStateAsUpdateV2(d))
  d.getMap('meta').set('title', 'A note')
  d.getMap('meta').set('count', 3)
  d.getArray('list').insert(0, [1, 'two', { three: 3 }, new Uint8Array([1, 2, 3]), null, true])
  keep('other-roots', Y.encodeStateAsUpdateV2(d))
  d.getMap('meta').set('sub', new Y.Doc({ guid: 'sub-guid' }))
  d.getXmlFragment('xml').insert(0, [new Y.XmlElement('p'), new Y.XmlText('xml text')])
  keep('subdoc-xml', Y.encodeStateAsUpdateV2(d))
}

// Incremental updates in order, each a seed of its own.
{
  const d = doc(61)
  const body = d.getText('body')
  let step = 0
  d.on('updateV2', (update) => keep(`step-${++step}`, update))
  body.insert(0, 'step')
  body.insert(4, 's')
  body.delete(0, 1)
  body.insert(0, 'S')
}

// A deletion-only update and an empty one.
{
  const a = doc(71)
  a.getText('body').insert(0, 'to be deleted')
  const sv = Y.encodeStateVector(a)
  a.getText('body').delete(0, 6)
  keep('delete-only', Y.encodeStateAsUpdateV2(a, sv))
  keep('empty', Y.encodeStateAsUpdateV2(doc(72)))
}

// Random edit sessions of two peers, from a fixed seed so that the output stays the same.
{
  let state = 12345
  const next = (n) => {
    state = (state * 1103515245 + 12345) % 2147483648
    return state % n
  }
  const pieces = ['a', 'bc', '😀', ' ', '\n', 'ü', '漢字', '👍🏽']
  for (let session = 0; session < 10; session++) {
    const peers = [doc(100 + 2 * session), doc(101 + 2 * session)]
    for (let step = 0; step < 30; step++) {
      const body = peers[next(2)].getText('body')
      if (body.length > 0 && next(3) === 0) {
        const at = next(body.length)
        body.delete(at, Math.min(1 + next(3), body.length - at))
      } else {
        body.insert(next(body.length + 1), pieces[next(pieces.length)])
      }
      if (next(5) === 0) sync(peers[0], peers[1])
    }
    keep(`session-${session}`, Y.encodeStateAsUpdateV2(peers[0]))
  }
}

fs.mkdirSync(out, { recursive: true })
for (const [name, bytes] of seeds) fs.writeFileSync(path.join(out, `${name}.bin`), bytes)
console.log(`${seeds.length} seeds in ${path.relative(process.cwd(), out)}`)

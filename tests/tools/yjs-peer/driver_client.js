'use strict'
// Talks to our driver executable: one JSON request per line, one reply per line.
const { spawn } = require('child_process')
const readline = require('readline')

class Driver {
  constructor (path) {
    this.child = spawn(path, [], { stdio: ['pipe', 'pipe', 'inherit'] })
    this.waiting = []
    readline.createInterface({ input: this.child.stdout }).on('line', line => {
      const next = this.waiting.shift()
      if (next) next(JSON.parse(line))
    })
  }

  call (request) {
    return new Promise(resolve => {
      this.waiting.push(resolve)
      this.child.stdin.write(JSON.stringify(request) + '\n')
    })
  }

  close () { this.child.stdin.end() }
}

const hex = bytes => Buffer.from(bytes).toString('hex')
const fromHex = text => new Uint8Array(Buffer.from(text, 'hex'))
const textHex = text => Buffer.from(text, 'utf8').toString('hex')
const hexText = text => Buffer.from(text, 'hex').toString('utf8')

module.exports = { Driver, hex, fromHex, textHex, hexText }

// Reads a JSON object's members as its UTF-8 text comes in, in pieces cut anywhere, so a long
// reply can be used before its last piece is in. The scanner only finds where the members and,
// for the arrays asked for, where runs of their elements begin and end: strings and escapes are
// followed, and the text between those bounds goes to JSON.parse, which checks it. Structural
// bytes of JSON are ASCII and never occur inside a multi-byte character, so the bytes are
// scanned as they are and a character cut between pieces is only joined when its slice is decoded.
// A member name given twice makes the text unusable: the reader could not tell which one counts.

export interface MemberHandler {
  /** An array under `key` begins: whether its elements go out in runs as they come, not whole. */
  streamed(key: string): boolean;
  /** A member's whole value; false when it makes the object unusable, which ends the scan. */
  value(key: string, value: unknown): boolean;
  /** The next run of a streamed array's elements; false ends the scan as `value` does. */
  elements(key: string, values: unknown[]): boolean;
}

export interface ObjectScanner {
  /** Takes the next piece; false once the text is known to be no object or the handler refused it. */
  push(bytes: Uint8Array): boolean;
  /** Whether the text, now whole, was one object and every member was taken. */
  end(): boolean;
}

const QUOTE = 0x22;
const BACKSLASH = 0x5c;
const COMMA = 0x2c;
const COLON = 0x3a;
const OPEN_OBJECT = 0x7b;
const CLOSE_OBJECT = 0x7d;
const OPEN_ARRAY = 0x5b;
const CLOSE_ARRAY = 0x5d;
const isSpace = (c: number) => c === 0x20 || c === 0x0a || c === 0x0d || c === 0x09;

// Elements are parsed in runs of about this many bytes: each parse is short, and few.
const RUN_BYTES = 256 * 1024;

const enum Phase {
  Start,
  FirstKey,
  Key,
  KeyString,
  Colon,
  Value,
  ValueString,
  Bare,
  Nested,
  Elements,
  After,
  End,
  Bad,
}

const parse = (text: string): { ok: true; value: unknown } | { ok: false } => {
  try {
    return { ok: true, value: JSON.parse(text) };
  } catch {
    return { ok: false };
  }
};

export function scanObject(handler: MemberHandler, runBytes = RUN_BYTES): ObjectScanner {
  let phase = Phase.Start;
  let inString = false;
  let escaped = false;
  // Containers open, the object itself counted.
  let depth = 0;
  let key = "";
  const keys = new Set<string>();
  // Whether a run of the streamed array has been cut off at a comma: every later run holds an element.
  let cut = false;
  // The slice being read: its parts in earlier pieces, and where it begins in this one (-1: none).
  let parts: Uint8Array[] = [];
  let held = 0;
  let open = -1;
  let piece: Uint8Array = new Uint8Array(0);
  const decoder = new TextDecoder();

  function begin(at: number) {
    parts = [];
    held = 0;
    open = at;
  }
  // The slice's text up to `end` (not included) of this piece.
  function take(end: number): string {
    let text = "";
    for (const part of parts) text += decoder.decode(part, { stream: true });
    text += decoder.decode(piece.subarray(open, end));
    parts = [];
    held = 0;
    open = -1;
    return text;
  }

  function member(text: string): boolean {
    const read = parse(text);
    return read.ok && handler.value(key, read.value);
  }
  // A run of elements: the text between two of the array's commas, or from one to its end.
  function run(text: string, last: boolean): boolean {
    const read = parse(`[${text}]`);
    if (!read.ok || !Array.isArray(read.value)) return false;
    const values = read.value as unknown[];
    // A run after a comma is never empty ("[1,]"); only an array without elements has no run with one.
    if (values.length === 0) return last && !cut;
    return handler.elements(key, values);
  }

  // Where the string this piece is in from `from` on ends: the index of its closing quote, or the
  // piece's length when it goes on past the piece (then `escaped` says whether a backslash was last).
  function stringEnd(bytes: Uint8Array, from: number): number {
    const n = bytes.length;
    let j = from;
    if (escaped) {
      escaped = false;
      j++;
    }
    for (; j < n; j++) {
      const c = bytes[j];
      if (c === BACKSLASH) j++;
      else if (c === QUOTE) return j;
    }
    escaped = j > n;
    return n;
  }

  // The text inside a member's array or object, most of a long reply, in one close loop: strings
  // are stepped over, brackets counted, and a streamed array cut into runs at its own commas.
  // Returns where the scan goes on, just past the value's closing bracket or at the piece's end.
  function inside(bytes: Uint8Array, from: number): number {
    const n = bytes.length;
    const streamed = phase === Phase.Elements;
    let d = depth;
    for (let j = from; j < n; j++) {
      const c = bytes[j];
      if (c === QUOTE) {
        for (j++; j < n; j++) {
          const s = bytes[j];
          if (s === BACKSLASH) j++;
          else if (s === QUOTE) break;
        }
        if (j >= n) {
          inString = true;
          escaped = j > n;
          depth = d;
          return n;
        }
      } else if (c === OPEN_ARRAY || c === OPEN_OBJECT) d++;
      else if (c === CLOSE_ARRAY || c === CLOSE_OBJECT) {
        if (--d > 1) continue;
        depth = 1;
        if (!streamed) phase = member(take(j + 1)) ? Phase.After : Phase.Bad;
        else phase = c === CLOSE_ARRAY && run(take(j), true) ? Phase.After : Phase.Bad;
        return j + 1;
      } else if (c === COMMA && streamed && d === 2 && held + j - open >= runBytes) {
        if (!run(take(j), false)) {
          phase = Phase.Bad;
          return j;
        }
        cut = true;
        begin(j + 1);
      }
    }
    depth = d;
    return n;
  }

  function step(c: number, i: number): Phase {
    switch (phase) {
      case Phase.Start:
        if (isSpace(c)) return phase;
        if (c !== OPEN_OBJECT) return Phase.Bad;
        depth = 1;
        return Phase.FirstKey;
      case Phase.FirstKey:
      case Phase.Key:
        if (isSpace(c)) return phase;
        if (c === QUOTE) {
          begin(i);
          inString = true;
          return Phase.KeyString;
        }
        if (c === CLOSE_OBJECT && phase === Phase.FirstKey) {
          depth = 0;
          return Phase.End;
        }
        return Phase.Bad;
      case Phase.Colon:
        if (isSpace(c)) return phase;
        return c === COLON ? Phase.Value : Phase.Bad;
      case Phase.Value:
        if (isSpace(c)) return phase;
        if (c === QUOTE) {
          begin(i);
          inString = true;
          return Phase.ValueString;
        }
        if (c === OPEN_ARRAY && handler.streamed(key)) {
          depth = 2;
          cut = false;
          begin(i + 1);
          return Phase.Elements;
        }
        begin(i);
        if (c === OPEN_ARRAY || c === OPEN_OBJECT) {
          depth = 2;
          return Phase.Nested;
        }
        return Phase.Bare;
      case Phase.Bare:
        if (!isSpace(c) && c !== COMMA && c !== CLOSE_OBJECT) return phase;
        if (!member(take(i))) return Phase.Bad;
        phase = Phase.After;
        return step(c, i);
      case Phase.After:
        if (isSpace(c)) return phase;
        if (c === COMMA) return Phase.Key;
        if (c !== CLOSE_OBJECT) return Phase.Bad;
        depth = 0;
        return Phase.End;
      case Phase.End:
        return isSpace(c) ? phase : Phase.Bad;
      default:
        return Phase.Bad;
    }
  }

  return {
    push(bytes) {
      if (phase === Phase.Bad) return false;
      piece = bytes;
      let i = 0;
      while (i < bytes.length && phase !== Phase.Bad) {
        if (phase === Phase.Nested || phase === Phase.Elements) {
          // A string left open by the last piece is finished first.
          if (inString) {
            i = stringEnd(bytes, i) + 1;
            if (i > bytes.length) break;
            inString = false;
          }
          i = inside(bytes, i);
        } else if (inString) {
          const close = stringEnd(bytes, i);
          if (close === bytes.length) break;
          inString = false;
          i = close + 1;
          if (phase === Phase.KeyString) {
            const read = parse(take(i));
            if (!read.ok || typeof read.value !== "string" || keys.has(read.value)) phase = Phase.Bad;
            else {
              keys.add(read.value);
              key = read.value;
              phase = Phase.Colon;
            }
          } else {
            phase = member(take(i)) ? Phase.After : Phase.Bad;
          }
        } else {
          phase = step(bytes[i] ?? 0, i);
          i++;
        }
      }
      if (phase === Phase.Bad) parts = [];
      else if (open >= 0) {
        parts.push(bytes.subarray(open));
        held += bytes.length - open;
        open = 0;
      }
      piece = new Uint8Array(0);
      return phase !== Phase.Bad;
    },
    end() {
      // A bare value still open is cut short: the object was never closed.
      return phase === Phase.End;
    },
  };
}

// Parses a JSON reply while it is still arriving. A top-level array is cut at its own commas
// and its elements are parsed a batch at a time, so reading, decoding and parsing a long list
// overlap and no single task parses all of it. Anything else is parsed whole at the end.
//
// Every character goes through JSON.parse in exactly one batch, and the batches put back
// together are the whole text, so a malformed text fails as it would whole: the scanner only
// has to find the cuts of a well-formed one.

/** Elements are parsed once this many characters of complete ones are waiting. */
export const BATCH_CHARS = 256 * 1024;

const QUOTE = 0x22;
const COMMA = 0x2c;
const OPEN_ARRAY = 0x5b;
const CLOSE_ARRAY = 0x5d;
const OPEN_OBJECT = 0x7b;
const CLOSE_OBJECT = 0x7d;

export interface JsonPieces {
  /** The next piece of text; throws a SyntaxError as soon as a batch is malformed. */
  push(piece: string): void;
  /** The value of all the text pushed, equal to JSON.parse of it whole; throws a SyntaxError. */
  end(): unknown;
}

export function jsonPieces(batchChars: number = BATCH_CHARS): JsonPieces {
  // "open" until the first character that is not blank tells whether the text is an array.
  let form: "open" | "array" | "whole" = "open";
  let waiting: string[] = [];
  let waitingChars = 0;
  // Nesting inside the scanner's reach: 1 directly in the top-level array, 0 once it closed.
  let depth = 0;
  let inString = false;
  // A piece ended on a backslash inside a string: the next one starts with what it escapes.
  let escapePending = false;
  let batches = 0;
  const values: unknown[] = [];

  function parseBatch(elements: string) {
    const batch = JSON.parse("[" + elements) as unknown[];
    // Text next to a cut holds at least one element: "[]" there hides an empty one ("[,1]",
    // "[1,,2]", "[1,]"), which the whole text would not admit.
    if (batch.length === 0) throw new SyntaxError("empty element");
    batches++;
    for (let i = 0; i < batch.length; i++) values.push(batch[i]);
  }

  /** Follows strings and nesting through the piece from `from`; the last top-level comma, or -1. */
  function scan(piece: string, from: number): number {
    const length = piece.length;
    let lastCut = -1;
    let i = from;
    if (escapePending) {
      escapePending = false;
      i++;
    }
    // The next quote and backslash at or after i, found once and reused until passed.
    let quote = -1;
    let backslash = -1;
    while (i < length && depth > 0) {
      if (inString) {
        if (quote < i) {
          quote = piece.indexOf('"', i);
          if (quote < 0) quote = length;
        }
        if (backslash < i) {
          backslash = piece.indexOf("\\", i);
          if (backslash < 0) backslash = length;
        }
        if (backslash < quote) {
          i = backslash + 2;
          if (i > length) escapePending = true;
        } else {
          inString = quote === length;
          i = quote + 1;
        }
        continue;
      }
      const code = piece.charCodeAt(i);
      if (code === QUOTE) inString = true;
      else if (code === COMMA) {
        if (depth === 1) lastCut = i;
      } else if (code === OPEN_ARRAY || code === OPEN_OBJECT) depth++;
      else if (code === CLOSE_ARRAY || code === CLOSE_OBJECT) depth--;
      i++;
    }
    return lastCut;
  }

  function wait(text: string) {
    if (text === "") return;
    waiting.push(text);
    waitingChars += text.length;
  }

  function pushArrayPiece(piece: string, from: number) {
    const cut = depth > 0 ? scan(piece, from) : -1;
    if (cut < 0 || waitingChars + cut - from < batchChars) {
      wait(from === 0 ? piece : piece.slice(from));
      return;
    }
    waiting.push(piece.slice(from, cut), "]");
    const elements = waiting.join("");
    waiting = [];
    waitingChars = 0;
    parseBatch(elements);
    wait(piece.slice(cut + 1));
  }

  return {
    push(piece) {
      if (piece === "") return;
      if (form === "array") return pushArrayPiece(piece, 0);
      if (form === "whole") return wait(piece);
      const start = firstNonBlank(piece);
      if (start < 0) return;
      if (piece.charCodeAt(start) === OPEN_ARRAY) {
        form = "array";
        depth = 1;
        pushArrayPiece(piece, start + 1);
      } else {
        form = "whole";
        wait(piece.slice(start));
      }
    },
    end() {
      const rest = waiting.join("");
      waiting = [];
      if (form !== "array") return JSON.parse(rest) as unknown;
      if (batches === 0) return JSON.parse("[" + rest) as unknown;
      parseBatch(rest);
      return values;
    },
  };
}

/** The index of the first character that is not JSON white space, or -1. */
function firstNonBlank(text: string): number {
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    if (code !== 0x20 && code !== 0x0a && code !== 0x0d && code !== 0x09) return i;
  }
  return -1;
}

/**
 * A reply body read as it arrives and parsed as above; an empty body is null, as an empty
 * reply is everywhere else. Rejects when the text is malformed or the body fails to arrive,
 * and stops reading at the first malformed batch.
 */
export async function parseJsonBody(body: ReadableStream<Uint8Array>, batchChars: number = BATCH_CHARS): Promise<unknown> {
  const reader = body.getReader();
  const decoder = new TextDecoder();
  const pieces = jsonPieces(batchChars);
  let empty = true;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      if (value.byteLength > 0) empty = false;
      pieces.push(decoder.decode(value, { stream: true }));
    }
    pieces.push(decoder.decode());
  } catch (error) {
    reader.cancel().catch(() => undefined);
    throw error;
  }
  return empty ? null : pieces.end();
}

// Parses a JSON reply while it is still arriving. A top-level array is cut at its own commas
// and its elements are parsed a batch at a time, so reading, decoding and parsing a long list
// overlap and no single task parses all of it. Anything else is parsed whole at the end.
//
// Every character goes through JSON.parse in exactly one batch, and the batches put back
// together with a comma at each cut are the whole text; so when every batch parses, the whole
// text would have parsed to the same elements, wherever the cuts fell. A malformed text thus
// fails as it would whole, and a cut only has to be checked by parsing the batch before it.

/** Elements are parsed once this many characters of the list are waiting. */
const BATCH_CHARS = 256 * 1024;
/** The first batch is cut sooner: its elements can be shown while the rest still arrives. */
const FIRST_BATCH_CHARS = 32 * 1024;

/** Where one record of a list of records ends and the next begins, in the core's compact text. */
const RECORD_SEAM = "},{";

const QUOTE = 0x22;
const BACKSLASH = 0x5c;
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
  /** How many of an array's elements are parsed so far. */
  parsedCount(): number;
  /** A copy of the elements parsed so far. */
  parsedSoFar(): unknown[];
}

export function jsonPieces(batchChars: number = BATCH_CHARS): JsonPieces {
  // "open" until the first character that is not blank tells whether the text is an array.
  let form: "open" | "array" | "whole" = "open";
  // The text after the last cut (of an array, after its "["), or all of it.
  let waiting: string[] = [];
  let waitingChars = 0;
  // A cut is looked for once this much text waits; after finding none, once twice as much does.
  let nextLook = Math.min(batchChars, FIRST_BATCH_CHARS);
  let batches = 0;
  const values: unknown[] = [];

  function take(batch: unknown[]) {
    batches++;
    for (let i = 0; i < batch.length; i++) values.push(batch[i]);
  }

  /** Parses the elements before the last cut in the waiting text and keeps the rest waiting. */
  function parseToLastCut() {
    const text = waiting.join("");
    const cut = text.lastIndexOf(RECORD_SEAM) + 1;
    const guessed = cut > 0 ? parsedElements(text.slice(0, cut)) : null;
    if (guessed) {
      take(guessed);
      keep(text.slice(cut + 1));
      return;
    }
    // No record seam, or one inside a string or a nested record: the exact cut.
    const exact = lastTopLevelComma(text);
    if (exact < 0) {
      keep(text);
      nextLook = Math.max(2 * waitingChars, batchChars);
      return;
    }
    take(elementsOrThrow(text.slice(0, exact)));
    keep(text.slice(exact + 1));
  }

  function keep(text: string) {
    waiting = text === "" ? [] : [text];
    waitingChars = text.length;
    nextLook = batchChars;
  }

  function wait(text: string) {
    waiting.push(text);
    waitingChars += text.length;
  }

  return {
    push(piece) {
      if (piece === "") return;
      if (form === "open") {
        const start = firstNonBlank(piece);
        if (start < 0) return;
        form = piece.charCodeAt(start) === OPEN_ARRAY ? "array" : "whole";
        piece = piece.slice(form === "array" ? start + 1 : start);
      }
      wait(piece);
      if (form === "array" && waitingChars >= nextLook) parseToLastCut();
    },
    end() {
      const rest = waiting.join("");
      waiting = [];
      if (form !== "array") return JSON.parse(rest) as unknown;
      if (batches === 0) return JSON.parse("[" + rest) as unknown;
      // The rest holds the array's "]" and whatever follows it.
      take(nonEmpty(JSON.parse("[" + rest) as unknown[]));
      return values;
    },
    parsedCount: () => values.length,
    parsedSoFar: () => values.slice(),
  };
}

/** The elements in `text`, a run of them between two cuts; throws when it is not one. */
function elementsOrThrow(text: string): unknown[] {
  return nonEmpty(JSON.parse("[" + text + "]") as unknown[]);
}

function parsedElements(text: string): unknown[] | null {
  try {
    return elementsOrThrow(text);
  } catch {
    return null;
  }
}

/** Text next to a cut holds an element: "[]" there hides an empty one ("[,1]", "[1,,2]", "[1,]"). */
function nonEmpty(elements: unknown[]): unknown[] {
  if (elements.length === 0) throw new SyntaxError("empty element");
  return elements;
}

/**
 * The last comma between elements of the array whose elements `text` starts with, or -1.
 * Strings and nesting are followed; the scan ends where the array does.
 */
function lastTopLevelComma(text: string): number {
  const length = text.length;
  let lastCut = -1;
  let depth = 1;
  let i = 0;
  while (i < length) {
    const code = text.charCodeAt(i);
    if (code === QUOTE) {
      i = stringEnd(text, i + 1);
      continue;
    }
    if (code === COMMA) {
      if (depth === 1) lastCut = i;
    } else if (code === OPEN_ARRAY || code === OPEN_OBJECT) depth++;
    else if (code === CLOSE_ARRAY || code === CLOSE_OBJECT) {
      if (--depth === 0) break;
    }
    i++;
  }
  return lastCut;
}

/** Just past the quote that closes the string whose text starts at `from`, or the text's length. */
function stringEnd(text: string, from: number): number {
  let i = from;
  for (;;) {
    const quote = text.indexOf('"', i);
    if (quote < 0) return text.length;
    // The quote is escaped when an odd number of backslashes stands right before it.
    let backslashes = 0;
    while (quote - 1 - backslashes >= from && text.charCodeAt(quote - 1 - backslashes) === BACKSLASH) backslashes++;
    if (backslashes % 2 === 0) return quote + 1;
    i = quote + 1;
  }
}

/** The index of the first character that is not JSON white space, or -1. */
function firstNonBlank(text: string): number {
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    if (code !== 0x20 && code !== 0x0a && code !== 0x0d && code !== 0x09) return i;
  }
  return -1;
}
/** The page's other work (replies arriving, input) gets a turn this often while a long reply is parsed. */
const TURN_MS = 8;

/** Hears the first elements of a long array while the rest is still arriving; told once at most. */
export type FirstElements = (elements: unknown[]) => void;

/**
 * A reply body read as it arrives and parsed as above; an empty body is null, as an empty
 * reply is everywhere else. Rejects when the text is malformed or the body fails to arrive,
 * and stops reading at the first malformed batch. `firstElements` is told of the first batch
 * parsed, unless that batch is the whole array: the returned value then comes as soon.
 */
export async function parseJsonBody(
  body: ReadableStream<Uint8Array>,
  batchChars: number = BATCH_CHARS,
  firstElements?: FirstElements,
): Promise<unknown> {
  const reader = body.getReader();
  const decoder = new TextDecoder();
  const pieces = jsonPieces(batchChars);
  const turns = pageTurns();
  let empty = true;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      if (value.byteLength > 0) empty = false;
      // While the page is busy the engine gathers what arrives into one large piece: it is
      // decoded and parsed a batch's length at a time, never held as one string, and the
      // pieces still on their way are taken in between.
      const step = Math.max(batchChars, 1);
      for (let at = 0; at < value.byteLength; at += step) {
        pieces.push(decoder.decode(value.byteLength <= step ? value : value.subarray(at, at + step), { stream: true }));
        if (firstElements && pieces.parsedCount() > 0) {
          tellFirst(firstElements, pieces.parsedSoFar());
          firstElements = undefined;
        }
        await turns.giveIfDue();
      }
    }
    pieces.push(decoder.decode());
  } catch (error) {
    reader.cancel().catch(() => undefined);
    throw error;
  } finally {
    turns.close();
  }
  return empty ? null : pieces.end();
}

/** A listener's fault is its own: the reply still parses. */
function tellFirst(listener: FirstElements, elements: unknown[]) {
  try {
    listener(elements);
  } catch (error) {
    console.error("first elements listener failed", error);
  }
}

/**
 * Hands the page's thread to its other tasks once TURN_MS have passed since the last turn.
 * A message comes back as the next task without the clamping that nested timers get.
 */
function pageTurns() {
  let channel: MessageChannel | null = null;
  let since = performance.now();
  return {
    async giveIfDue(): Promise<void> {
      if (performance.now() - since < TURN_MS) return;
      const ports = (channel ??= new MessageChannel());
      await new Promise<void>((resolve) => {
        ports.port1.onmessage = () => resolve();
        ports.port2.postMessage(null);
      });
      since = performance.now();
    },
    close() {
      channel?.port1.close();
      channel?.port2.close();
    },
  };
}

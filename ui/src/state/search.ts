// The sidebar's search: asked a little after the last key, answered with hits, with no hits, or
// with the core's error. The box draws the state and sends the text typed.
import type { Api } from "../api";
import { errorText } from "../host/request";
import type { SearchHit } from "../records";
import { createValueStore, type ValueStore } from "./valueStore";

export const SEARCH_DEBOUNCE_MS = 150;

export interface SearchState {
  query: string;
  hits: readonly SearchHit[];
  /** The text whose search has answered: until then an empty list is no verdict. */
  answered: string | null;
  /** The core's error for the text in `answered`; its hits are then unknown, not none. */
  error: string | null;
}

export interface Search {
  state: ValueStore<SearchState>;
  type(query: string): void;
  clear(): void;
  /** The box is gone: an answer still on its way is dropped. */
  stop(): void;
}

export const searchFailureText = (error: string) => `Search failed: ${error}`;

const EMPTY: SearchState = { query: "", hits: [], answered: null, error: null };

export function createSearch(api: Pick<Api, "searchNotes">, delayMs = SEARCH_DEBOUNCE_MS): Search {
  const state = createValueStore<SearchState>(EMPTY);
  let timer: ReturnType<typeof setTimeout> | undefined;
  // Each text typed replaces the one asked for before; only the last one's answer is shown.
  let asked = 0;

  const answer = (number: number, query: string, change: Pick<SearchState, "hits" | "error">) => {
    if (number === asked) state.set({ ...state.get(), ...change, answered: query });
  };

  function stop() {
    clearTimeout(timer);
    asked++;
  }

  return {
    state,
    type(query) {
      stop();
      if (query.trim() === "") {
        state.set({ ...EMPTY, query });
        return;
      }
      state.set({ ...state.get(), query });
      const number = asked;
      timer = setTimeout(() => {
        api.searchNotes(query).then(
          (found) =>
            answer(number, query, Array.isArray(found) ? { hits: found, error: null } : { hits: [], error: "malformed reply" }),
          (error: unknown) => answer(number, query, { hits: [], error: errorText(error) }),
        );
      }, delayMs);
    },
    clear() {
      stop();
      state.set(EMPTY);
    },
    stop,
  };
}

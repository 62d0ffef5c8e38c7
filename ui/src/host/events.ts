import type { EventHandler } from "./contract";

/** Fan-out of host events to the page's listeners. */
export interface EventHub {
  listen(event: string, handler: EventHandler): () => void;
  emit(event: string, payload: unknown): void;
}

export function createEventHub(): EventHub {
  const handlers = new Map<string, Set<EventHandler>>();
  return {
    listen(event, handler) {
      let set = handlers.get(event);
      if (!set) {
        set = new Set();
        handlers.set(event, set);
      }
      set.add(handler);
      return () => {
        handlers.get(event)?.delete(handler);
      };
    },
    emit(event, payload) {
      for (const handler of [...(handlers.get(event) ?? [])]) {
        try {
          handler(payload);
        } catch (error) {
          console.error(`listener of ${event} failed`, error);
        }
      }
    },
  };
}

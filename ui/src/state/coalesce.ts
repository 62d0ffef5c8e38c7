export interface Coalesced<T = void> {
  /**
   * A run that starts after this call: the running one when none runs, else one
   * queued behind it, shared by everyone who asks while it waits.
   */
  run(): Promise<T | undefined>;
  /** Any run under way or queued, or a new one when there is none. */
  join(): Promise<T | undefined>;
  /** Whether a run is under way or queued. */
  busy(): boolean;
}

/** At most one run of the task in flight and one queued, however many ask; a failed run gives undefined. */
export function coalesce<T = void>(task: () => Promise<T>): Coalesced<T> {
  let running: Promise<T | undefined> | null = null;
  let queued: Promise<T | undefined> | null = null;
  const start = (): Promise<T | undefined> => {
    const run: Promise<T | undefined> = task()
      .catch(() => undefined)
      .finally(() => {
        if (running === run) running = null;
      });
    running = run;
    return run;
  };
  const run = () => {
    if (running === null) return start();
    queued ??= running.then(() => {
      queued = null;
      return start();
    });
    return queued;
  };
  return { run, join: () => queued ?? running ?? start(), busy: () => running !== null || queued !== null };
}

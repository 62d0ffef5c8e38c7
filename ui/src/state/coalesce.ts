export interface Coalesced {
  /**
   * A run that starts after this call: the running one when none runs, else one
   * queued behind it, shared by everyone who asks while it waits.
   */
  run(): Promise<void>;
  /** Any run under way or queued, or a new one when there is none. */
  join(): Promise<void>;
  /** Whether a run is under way or queued. */
  busy(): boolean;
}

/** At most one run of the task in flight and one queued, however many ask. */
export function coalesce(task: () => Promise<void>): Coalesced {
  let running: Promise<void> | null = null;
  let queued: Promise<void> | null = null;
  const start = (): Promise<void> => {
    const run: Promise<void> = task()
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

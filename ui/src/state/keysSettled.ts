// The window hands the page one key at a time, each once the page has taken the one before; a
// click made while typed keys still wait there reaches the page before them. Whatever takes the
// keyboard's target away (locking the vault) first waits until the keys stop coming, so that they
// land where they were typed.

/** Keys that come closer together than this are still on their way. */
export const KEYS_QUIET_MS = 300;
/** A key held down repeats without end: the wait ends after this long all the same. */
export const KEYS_WAIT_LIMIT_MS = 5000;

let lastKeyAt = Number.NEGATIVE_INFINITY;

export function listenForKeys(target: Window): void {
  target.addEventListener("keydown", () => (lastKeyAt = performance.now()), true);
}

/** How long ago the last key came. */
export function msSinceLastKey(): number {
  return performance.now() - lastKeyAt;
}

/** Resolves once no key has come for a while. */
export async function keysSettled(): Promise<void> {
  const until = performance.now() + KEYS_WAIT_LIMIT_MS;
  for (let quiet = msSinceLastKey(); quiet < KEYS_QUIET_MS && performance.now() < until; quiet = msSinceLastKey()) {
    await new Promise((wake) => setTimeout(wake, KEYS_QUIET_MS - quiet));
  }
}

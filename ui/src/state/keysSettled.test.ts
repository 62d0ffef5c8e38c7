import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { KEYS_QUIET_MS, KEYS_WAIT_LIMIT_MS, keysSettled, listenForKeys } from "./keysSettled";

describe("keysSettled", () => {
  const target = new EventTarget() as Window;
  listenForKeys(target);
  const key = () => target.dispatchEvent(new Event("keydown"));
  const settled = () => {
    const state = { done: false };
    void keysSettled().then(() => (state.done = true));
    return state;
  };

  beforeAll(() => vi.useFakeTimers({ toFake: ["setTimeout", "setInterval", "clearInterval", "performance"] }));
  afterAll(() => vi.useRealTimers());

  it("waits while keys keep coming and ends once they pause", async () => {
    key();
    const wait = settled();
    for (let i = 0; i < 5; ++i) {
      await vi.advanceTimersByTimeAsync(KEYS_QUIET_MS / 2);
      expect(wait.done).toBe(false);
      key();
    }
    await vi.advanceTimersByTimeAsync(KEYS_QUIET_MS);
    expect(wait.done).toBe(true);
  });

  it("ends at once when no key came lately, and after its limit when a key is held down", async () => {
    await vi.advanceTimersByTimeAsync(KEYS_QUIET_MS);
    const idle = settled();
    await vi.advanceTimersByTimeAsync(0);
    expect(idle.done).toBe(true);

    key();
    const held = settled();
    const repeat = setInterval(key, 33);
    await vi.advanceTimersByTimeAsync(KEYS_WAIT_LIMIT_MS - 100);
    expect(held.done).toBe(false);
    await vi.advanceTimersByTimeAsync(KEYS_QUIET_MS + 100);
    expect(held.done).toBe(true);
    clearInterval(repeat);
  });
});

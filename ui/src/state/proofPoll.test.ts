import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ProofOut } from "../records";
import { PROOF_LIMIT_MS, PROOF_POLL_MS, ProofPoll, type ProofWatcher } from "./proofPoll";

const proof = (tx: string | null): ProofOut => ({ note_hash_hex: "ab", pubkey_b58: "Key1", signature_hex: "cd", signed_at: 1, onchain_tx: tx });

/** A web copy that gains the transaction of `onChain` notes once `chain` says so. */
function rig() {
  const onChain = new Map<string, string>();
  const pulls: number[] = [];
  const checked: string[] = [];
  let pullFails = false;
  const poll = new ProofPoll({
    pull: async () => {
      pulls.push(Date.now());
      if (pullFails) throw new Error("offline");
    },
    loadProof: async (id) => {
      checked.push(id);
      return proof(onChain.get(id) ?? null);
    },
  });
  const watcher = () => {
    const seen: string[] = [];
    const w: ProofWatcher = { found: (p) => seen.push(`found ${p.onchain_tx}`), ended: () => seen.push("ended") };
    return { w, seen };
  };
  return {
    poll,
    pulls,
    checked,
    watcher,
    chain: (id: string, tx: string) => onChain.set(id, tx),
    failPulls: (fail: boolean) => (pullFails = fail),
  };
}

describe("the proof poll", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("pulls and checks every 6 s until the transaction shows, then stops", async () => {
    const r = rig();
    const { w, seen } = r.watcher();
    r.poll.start("n1", w);
    await vi.advanceTimersByTimeAsync(PROOF_POLL_MS * 2);
    expect(r.pulls).toHaveLength(2);
    expect(r.checked).toEqual(["n1", "n1"]);
    r.chain("n1", "5tx");
    await vi.advanceTimersByTimeAsync(PROOF_POLL_MS);
    expect(seen).toEqual(["found 5tx"]);
    await vi.advanceTimersByTimeAsync(PROOF_LIMIT_MS);
    expect(r.pulls).toHaveLength(3);
    expect(seen).toEqual(["found 5tx"]);
  });

  it("gives up at 5 minutes, failed pulls included", async () => {
    const r = rig();
    const { w, seen } = r.watcher();
    r.failPulls(true);
    r.poll.start("n1", w);
    await vi.advanceTimersByTimeAsync(PROOF_LIMIT_MS - 1);
    expect(seen).toEqual([]);
    expect(r.checked).toHaveLength(Math.floor((PROOF_LIMIT_MS - 1) / PROOF_POLL_MS));
    await vi.advanceTimersByTimeAsync(1);
    expect(seen).toEqual(["ended"]);
    const pulled = r.pulls.length;
    await vi.advanceTimersByTimeAsync(PROOF_LIMIT_MS);
    expect(r.pulls).toHaveLength(pulled);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("goes on unseen after its watcher leaves, until it finds the transaction", async () => {
    const r = rig();
    const { w, seen } = r.watcher();
    const handle = r.poll.start("n1", w);
    r.poll.leave(handle);
    await vi.advanceTimersByTimeAsync(PROOF_POLL_MS * 3);
    expect(r.pulls).toHaveLength(3);
    r.chain("n1", "5tx");
    await vi.advanceTimersByTimeAsync(PROOF_POLL_MS);
    expect(seen).toEqual([]);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("keeps one poll and one limit: a new start replaces both, and an old handle no longer reaches it", async () => {
    const r = rig();
    const first = r.watcher();
    const second = r.watcher();
    const old = r.poll.start("n1", first.w);
    await vi.advanceTimersByTimeAsync(PROOF_LIMIT_MS - PROOF_POLL_MS);
    r.poll.start("n2", second.w);
    expect(vi.getTimerCount()).toBe(2);
    r.poll.stop(old);
    r.poll.leave(old);
    // The first limit would have fired here; the second runs its own full 5 minutes.
    await vi.advanceTimersByTimeAsync(PROOF_POLL_MS * 2);
    expect(first.seen).toEqual([]);
    expect(r.checked.slice(-2)).toEqual(["n2", "n2"]);
    r.chain("n2", "7tx");
    await vi.advanceTimersByTimeAsync(PROOF_POLL_MS);
    expect(second.seen).toEqual(["found 7tx"]);
    expect(first.seen).toEqual([]);
  });

  it("drops the answer of a check that was in flight when its wait ended", async () => {
    let releasePull!: () => void;
    const checked: string[] = [];
    const poll = new ProofPoll({
      pull: () => new Promise<void>((resolve) => (releasePull = resolve)),
      loadProof: async (id) => {
        checked.push(id);
        return proof("5tx");
      },
    });
    const seen: string[] = [];
    const handle = poll.start("n1", { found: () => seen.push("found"), ended: () => seen.push("ended") });
    await vi.advanceTimersByTimeAsync(PROOF_POLL_MS);
    poll.stop(handle);
    releasePull();
    await vi.runAllTimersAsync();
    expect(checked).toEqual([]);
    expect(seen).toEqual([]);
  });

  it("ends on stop without telling the watcher, and a focus check runs only for a live wait", async () => {
    const r = rig();
    const { w, seen } = r.watcher();
    const handle = r.poll.start("n1", w);
    r.poll.checkNow(handle);
    await vi.advanceTimersByTimeAsync(0);
    expect(r.pulls).toHaveLength(1);
    r.poll.stop();
    r.poll.checkNow(handle);
    await vi.advanceTimersByTimeAsync(PROOF_LIMIT_MS);
    expect(r.pulls).toHaveLength(1);
    expect(seen).toEqual([]);
    expect(vi.getTimerCount()).toBe(0);
  });
});

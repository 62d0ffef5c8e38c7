// @vitest-environment jsdom
import { afterEach, expect, it, vi } from "vitest";
import { subscribeToasts, toast, type Toast } from "./toasts";

afterEach(() => vi.useRealTimers());

it("keeps a toast sent while no stack is shown for the next stack, unless its time is up", () => {
  vi.useFakeTimers();
  toast.error("outlived");
  vi.advanceTimersByTime(6000);
  toast.error("could not remember");
  const heard: Toast[] = [];
  const stop = subscribeToasts((t) => heard.push(t));
  toast.success("later");
  expect(heard.map((t) => t.message)).toEqual(["could not remember", "later"]);
  stop();
  const again: Toast[] = [];
  subscribeToasts((t) => again.push(t))();
  expect(again).toEqual([]);
});

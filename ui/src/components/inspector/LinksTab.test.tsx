// @vitest-environment jsdom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { expect, it, vi } from "vitest";
import type { CurrentNote } from "../../state/scope";
import { LinksTab } from "./LinksTab";

vi.mock("../../api", () => ({ api: { listBacklinks: () => Promise.reject("vault locked") } }));

declare global {
  // eslint-disable-next-line no-var
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}

it("tells a failed look-up of the links instead of saying that nothing links here", async () => {
  globalThis.IS_REACT_ACT_ENVIRONMENT = true;
  const container = document.createElement("div");
  const root = createRoot(container);
  const note = { id: "a", title: "Plan", body: "", folder_id: null, tags: [] } as unknown as CurrentNote;
  await act(async () => root.render(<LinksTab note={note} onOpenNote={() => undefined} />));
  expect(container.textContent).toBe("Could not load the links: vault locked");
  await act(async () => root.unmount());
});

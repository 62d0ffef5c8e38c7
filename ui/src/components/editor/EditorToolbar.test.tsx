// @vitest-environment jsdom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { expect, it, vi } from "vitest";
import { EditorToolbar } from "./EditorToolbar";

declare global {
  // eslint-disable-next-line no-var
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}

it("closes the folded tools on Escape and gives the focus back to their button", async () => {
  globalThis.IS_REACT_ACT_ENVIRONMENT = true;
  vi.stubGlobal(
    "ResizeObserver",
    class {
      observe() {}
      disconnect() {}
    },
  );
  const container = document.createElement("div");
  document.body.append(container);
  const root = createRoot(container);
  await act(async () =>
    root.render(
      <EditorToolbar editMode="markdown" viewMode="split" onEditMode={() => undefined} onViewMode={() => undefined}>
        <button type="button">Delete</button>
      </EditorToolbar>,
    ),
  );
  const toggle = container.querySelector<HTMLButtonElement>(".tb-fold-toggle")!;
  const escape = () => window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));

  await act(async () => toggle.click());
  expect(toggle.getAttribute("aria-expanded")).toBe("true");
  container.querySelector<HTMLButtonElement>(".tb-foldable button")!.focus();
  await act(async () => escape());
  expect(toggle.getAttribute("aria-expanded")).toBe("false");
  expect(container.querySelector(".tb-foldable.open")).toBeNull();
  expect(document.activeElement).toBe(toggle);

  // Closed, the key is left to whatever else listens for it.
  const heard = vi.fn();
  window.addEventListener("keydown", heard);
  await act(async () => escape());
  expect(heard.mock.calls[0]![0].defaultPrevented).toBe(false);
  window.removeEventListener("keydown", heard);

  await act(async () => root.unmount());
  container.remove();
  vi.unstubAllGlobals();
});

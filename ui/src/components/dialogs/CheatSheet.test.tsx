// @vitest-environment jsdom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { expect, it } from "vitest";
import { CheatSheet } from "./CheatSheet";

declare global {
  // eslint-disable-next-line no-var
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}

it("names the modifiers Ctrl and Alt off macOS and keeps the Shift glyph", async () => {
  globalThis.IS_REACT_ACT_ENVIRONMENT = true;
  const container = document.createElement("div");
  const root = createRoot(container);
  await act(async () => root.render(<CheatSheet onClose={() => undefined} />));
  const caps = (label: string) => {
    const row = [...container.querySelectorAll(".cs-row")].find((r) => r.querySelector(".cs-label")?.textContent === label);
    return [...(row?.querySelectorAll("kbd") ?? [])].map((cap) => cap.textContent).join(" ");
  };
  expect(caps("Command palette")).toBe("Ctrl ⇧ P");
  expect(caps("Toggle inspector")).toBe("Alt Ctrl I");
  expect(caps("Quick capture (global)")).toBe("Ctrl ⇧ Space");
  expect(caps("Wikilink")).toBe("[ [ Title ] ]");
  expect(container.querySelector(".cs-hint")?.textContent).toBe("Esc to close · Ctrl/ to reopen · Alt is Option on macOS");
  await act(async () => root.unmount());
});

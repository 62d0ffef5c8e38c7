// The smallest window the application allows, 720 × 480: what does not fit scrolls, but no field
// is squeezed below what it must show.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { artifactPath, openVaultSession } from "../support/harness.mjs";

let session;
let page;
before(async () => {
  session = await openVaultSession("Small", "small-pass");
  ({ page } = session);
  await page.setViewportSize({ width: 720, height: 480 });
});
after(async () => {
  await session?.close();
});

describe("at 720 × 480", () => {
  it("the identity dialog's phrase box keeps three lines, and the dialog scrolls instead", async () => {
    await page.getByRole("button", { name: "More actions" }).click();
    await page.getByRole("menuitem", { name: "Identity…" }).click();
    const phrase = page.getByPlaceholder("word1 word2 word3 … (12 words)");
    await phrase.waitFor();
    const { height, line, scrolls } = await phrase.evaluate((box) => ({
      height: box.clientHeight,
      line: parseFloat(getComputedStyle(box).lineHeight),
      scrolls: box.closest(".dialog-panel").scrollHeight > box.closest(".dialog-panel").clientHeight,
    }));
    assert.ok(height >= 3 * line, `the phrase box is ${height} px for lines of ${line} px`);
    assert.equal(scrolls, true);
    await page.screenshot({ path: artifactPath("identity-dialog-720x480.png") });
    await page.keyboard.press("Escape");
  });
});

/**
 * One of the note's actions in the editor's toolbar (Export, History, the proof button), from the
 * toolbar's "⋯" menu when a narrow editor has folded them there.
 */
export async function editorAction(page, name) {
  const toolbar = page.locator(".note-editor .editor-toolbar");
  await toolbar.waitFor();
  const button = toolbar.getByRole("button", { name, exact: true });
  const folded = (await page.locator(".note-editor .editor-toolbar:is(.fold-actions, .narrow)").count()) > 0;
  if (folded && !(await button.isVisible())) await toolbar.getByRole("button", { name: "More tools" }).click();
  return button;
}

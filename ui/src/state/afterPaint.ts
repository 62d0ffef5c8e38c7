/**
 * Resolves once the browser has painted what React just rendered. A page dialog
 * (prompt, confirm) blocks painting, so whatever should vanish before it opens,
 * such as the menu it was chosen from, must be gone by then.
 */
export function afterPaint(): Promise<void> {
  return new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
}

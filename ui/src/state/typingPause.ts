/**
 * How long typing pauses before what follows the text (the editor's copy of the body, and with
 * it the preview, the counts and the caret's place in the status bar) catches up. Drawn during a
 * burst, each of them would repaint its part of the window after every key, and in a window drawn
 * without composited layers every repainted pixel of a frame delays the key waiting behind it.
 */
export const TYPING_PAUSE_MS = 150;

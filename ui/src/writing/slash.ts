// The "/" menu: a slash typed as a line's first character offers insertions.
import { lineStartBefore } from "./edit";

export interface SlashCommand {
  id: string;
  label: string;
  hint: string;
  insert: (now: Date) => string;
}

const two = (n: number) => String(n).padStart(2, "0");
const fixed = (text: string) => () => text;
const FENCE = "```";

export const SLASH_COMMANDS: readonly SlashCommand[] = [
  { id: "date", label: "Today's date", hint: "YYYY-MM-DD", insert: (now) => `${now.getUTCFullYear()}-${two(now.getUTCMonth() + 1)}-${two(now.getUTCDate())}` },
  { id: "time", label: "Current time", hint: "HH:MM", insert: (now) => now.toLocaleTimeString(undefined, { hour: "2-digit", minute: "2-digit" }) },
  { id: "h1", label: "Heading 1", hint: "# ", insert: fixed("# ") },
  { id: "h2", label: "Heading 2", hint: "## ", insert: fixed("## ") },
  { id: "h3", label: "Heading 3", hint: "### ", insert: fixed("### ") },
  { id: "todo", label: "Checklist item", hint: "- [ ]", insert: fixed("- [ ] ") },
  { id: "bullet", label: "Bullet list", hint: "- ", insert: fixed("- ") },
  { id: "numbered", label: "Numbered list", hint: "1. ", insert: fixed("1. ") },
  { id: "quote", label: "Quote block", hint: "> ", insert: fixed("> ") },
  { id: "divider", label: "Horizontal divider", hint: "---", insert: fixed("---\n") },
  { id: "code", label: "Code block", hint: `${FENCE} ${FENCE}`, insert: fixed(`${FENCE}\n\n${FENCE}`) },
  { id: "table", label: "Table (2×3)", hint: "", insert: fixed("| Col 1 | Col 2 |\n| --- | --- |\n|  |  |\n") },
];

export const SLASH_ROWS = 10;

/** The query after a "/" that opens the caret's line, or null when the line is not one. */
export function slashQuery(text: string, caret: number): { start: number; query: string } | null {
  const start = lineStartBefore(text, caret);
  if (text[start] !== "/" || caret === start) return null;
  const query = text.slice(start + 1, caret);
  return /^[\p{L}\p{N}_-]*$/u.test(query) ? { start, query } : null;
}

export function slashRows(query: string): SlashCommand[] {
  if (query === "") return SLASH_COMMANDS.slice(0, SLASH_ROWS);
  const wanted = query.toLowerCase();
  return SLASH_COMMANDS.filter((command) => command.id.includes(wanted) || command.label.toLowerCase().includes(wanted)).slice(0, SLASH_ROWS);
}

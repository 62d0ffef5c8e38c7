// The fixed note templates a new draft can start from.

export interface NoteTemplate {
  id: string;
  name: string;
  hint: string;
  body: string;
  tags: string[];
}

/** Year-month-day of the UTC calendar. */
export function utcDate(at: Date): string {
  return at.toISOString().slice(0, 10);
}

const lines = (...rows: string[]) => rows.join("\n") + "\n";

export function noteTemplates(date: string): NoteTemplate[] {
  return [
    { id: "blank", name: "Blank", hint: "Empty note", body: "", tags: [] },
    {
      id: "meeting",
      name: "Meeting",
      hint: "Attendees · Agenda · Notes · Actions",
      body: lines(`# Meeting — ${date}`, "", "**Attendees:**", "-", "", "**Agenda:**", "1.", "", "## Notes", "", "", "## Action items", "- [ ]"),
      tags: ["meeting"],
    },
    {
      id: "daily",
      name: "Daily journal",
      hint: "Today's wins, blockers, plan",
      body: lines(`# ${date}`, "", "## What I did today", "", "", "## Blockers", "", "", "## Tomorrow's plan", "- [ ]"),
      tags: ["daily"],
    },
    {
      id: "research",
      name: "Research note",
      hint: "Question · Sources · Findings · Next",
      body: lines("# Research —", "", "## Question", "", "", "## Sources", "- [ ]", "", "## Findings", "", "", "## Next steps", "- [ ]"),
      tags: ["research"],
    },
    {
      id: "project",
      name: "Project plan",
      hint: "Goal · Milestones · Risks",
      body: lines("# Project —", "", "**Goal:**", "", "**Owner:**", "", "**Deadline:**", "", "## Milestones", "1.", "", "## Risks", "-", "", "## Notes"),
      tags: ["project"],
    },
  ];
}

// The date is the one of the day the page was loaded, however long it stays open.
export const NOTE_TEMPLATES: readonly NoteTemplate[] = noteTemplates(utcDate(new Date()));

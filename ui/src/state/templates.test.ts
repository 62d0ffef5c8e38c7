import { describe, expect, it } from "vitest";
import { NOTE_TEMPLATES, noteTemplates, utcDate } from "./templates";

describe("note templates", () => {
  const templates = noteTemplates("2026-03-09");
  const byId = new Map(templates.map((template) => [template.id, template]));

  it("are the five in their order, with their names, hints and tags", () => {
    expect(templates.map((t) => [t.id, t.name, t.hint, t.tags])).toEqual([
      ["blank", "Blank", "Empty note", []],
      ["meeting", "Meeting", "Attendees · Agenda · Notes · Actions", ["meeting"]],
      ["daily", "Daily journal", "Today's wins, blockers, plan", ["daily"]],
      ["research", "Research note", "Question · Sources · Findings · Next", ["research"]],
      ["project", "Project plan", "Goal · Milestones · Risks", ["project"]],
    ]);
  });

  it.each([
    ["blank", ""],
    [
      "meeting",
      "# Meeting — 2026-03-09\n\n**Attendees:**\n-\n\n**Agenda:**\n1.\n\n## Notes\n\n\n## Action items\n- [ ]\n",
    ],
    ["daily", "# 2026-03-09\n\n## What I did today\n\n\n## Blockers\n\n\n## Tomorrow's plan\n- [ ]\n"],
    ["research", "# Research —\n\n## Question\n\n\n## Sources\n- [ ]\n\n## Findings\n\n\n## Next steps\n- [ ]\n"],
    ["project", "# Project —\n\n**Goal:**\n\n**Owner:**\n\n**Deadline:**\n\n## Milestones\n1.\n\n## Risks\n-\n\n## Notes\n"],
  ])("%s has its body line by line", (id, body) => {
    expect(byId.get(id)?.body).toBe(body);
  });

  it.each([
    ["late in the evening west of UTC", "2026-03-09T23:30:00-05:00", "2026-03-10"],
    ["just after midnight east of UTC", "2026-03-10T00:30:00+02:00", "2026-03-09"],
  ])("take the UTC calendar's date: %s", (_, at, date) => {
    expect(utcDate(new Date(at))).toBe(date);
  });

  it("keep the date of the day the page was loaded", () => {
    const meeting = NOTE_TEMPLATES.find((t) => t.id === "meeting")!;
    expect(meeting.body).toMatch(/^# Meeting — \d{4}-\d{2}-\d{2}\n/);
  });
});

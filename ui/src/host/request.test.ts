import { describe, expect, it } from "vitest";
import { replyErrorText } from "./request";

describe("error replies", () => {
  it.each([
    [400, '"invalid args `id` for command `load_note`: command load_note missing required key id"', "invalid args `id` for command `load_note`: command load_note missing required key id"],
    [500, '"wrong passphrase"', "wrong passphrase"],
    [500, "plain text", "plain text"],
    [500, '{"error":1}', '{"error":1}'],
    [502, "", "request failed (502)"],
  ])("status %i with %j", (status, body, expected) => {
    expect(replyErrorText(status, body)).toBe(expected);
  });
});

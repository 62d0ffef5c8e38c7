// One POST with a JSON text body and the reply rules shared by both transports.
// The body is always a string: a Blob body crashes WebKitGTK's scheme handler.

export async function postJson(
  url: string,
  args: Record<string, unknown> | undefined,
  headers: Record<string, string> = {},
): Promise<unknown> {
  let response: Response;
  try {
    response = await fetch(url, {
      method: "POST",
      headers: { "Content-Type": "application/json", ...headers },
      body: JSON.stringify(args ?? {}),
    });
  } catch (error) {
    throw errorText(error);
  }
  const text = await response.text().catch(() => "");
  if (response.ok) {
    if (text === "") return null;
    try {
      return JSON.parse(text) as unknown;
    } catch {
      throw `malformed reply: ${text.slice(0, 200)}`;
    }
  }
  throw replyErrorText(response.status, text);
}

export function replyErrorText(status: number, body: string): string {
  try {
    const value: unknown = JSON.parse(body);
    if (typeof value === "string") return value;
  } catch {
    // not JSON: fall through to the raw text
  }
  return body !== "" ? body : `request failed (${status})`;
}

export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

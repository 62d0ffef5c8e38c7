// One POST with a JSON text body and the reply rules shared by both transports.
// The body is always a string: a Blob body crashes WebKitGTK's scheme handler.
import { parseJsonBody, type FirstElements } from "./jsonPieces";

/** `firstElements` hears the first part of a long list while the rest still arrives. */
export async function postJson(
  url: string,
  args: Record<string, unknown> | undefined,
  headers: Record<string, string> = {},
  firstElements?: FirstElements,
): Promise<unknown> {
  const response = await post(url, args, headers);
  const length = response.headers.get("Content-Length");
  if (length === "0") return null;
  try {
    // A short reply is fastest in the engine's own parse. A long one, or one still being
    // written (sent in parts, so of no stated length), is parsed as it arrives: a list of
    // 100,000 notes comes 8 KiB at a time.
    if ((length !== null && Number(length) < STREAM_FROM_BYTES) || !response.body) return (await response.json()) as unknown;
    return await parseJsonBody(response.body, undefined, firstElements);
  } catch {
    throw "malformed reply";
  }
}

/** Replies this long, or of no stated length, are parsed while they arrive. */
const STREAM_FROM_BYTES = 1024 * 1024;

/** The reply's JSON text as it comes, in UTF-8; "null" for an empty one. */
export async function postForStream(
  url: string,
  args: Record<string, unknown> | undefined,
  headers: Record<string, string> = {},
): Promise<ReadableStream<Uint8Array>> {
  const response = await post(url, args, headers);
  if (response.headers.get("Content-Length") === "0" || !response.body) return new Response("null").body!;
  return response.body;
}

/** A successful reply; a failed one rejects with its error text. */
async function post(url: string, args: Record<string, unknown> | undefined, headers: Record<string, string>): Promise<Response> {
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
  if (response.ok) return response;
  throw replyErrorText(response.status, await response.text().catch(() => ""));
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

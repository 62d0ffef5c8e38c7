// Files the desktop hands the page without File objects: a file manager's drop
// arrives as file:// addresses, a copied image stays on the desktop's clipboard.
// The shell reads them; the page turns what it read into files to attach.
import { base64ToBytes } from "./attachments";

/** The file:// addresses of a "text/uri-list" (comment lines and other schemes left out). */
export function fileAddresses(uriList: string): string[] {
  return uriList
    .split(/\r?\n/)
    .map((line) => line.trim())
    .filter((line) => line !== "" && !line.startsWith("#") && line.toLowerCase().startsWith("file://"));
}

export interface ReadFiles {
  files: File[];
  /** Names of the files the shell would not read, with why. */
  refused: string[];
}

interface ReadReply {
  files?: { name?: unknown; mime?: unknown; dataB64?: unknown }[];
  refused?: { name?: unknown; reason?: unknown }[];
}

export function filesOfReply(reply: unknown): ReadFiles {
  const value = (reply ?? {}) as ReadReply;
  const files = (Array.isArray(value.files) ? value.files : [])
    .filter((file) => typeof file.name === "string" && typeof file.dataB64 === "string")
    .map((file) => new File([base64ToBytes(file.dataB64 as string)], file.name as string, { type: typeof file.mime === "string" ? file.mime : "" }));
  const refused = (Array.isArray(value.refused) ? value.refused : []).map((entry) => `${String(entry.name)}: ${String(entry.reason)}`);
  return { files, refused };
}

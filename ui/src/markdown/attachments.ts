// The page's attachment cache: decrypted attachment bytes become object
// addresses once per page and are kept for the page's lifetime.
import { api } from "../api";

const addressById = new Map<string, string>();
const idByAddress = new Map<string, string>();

/**
 * Types a window may render as they are. Anything else (HTML, SVG, XML, ...)
 * could run script in the page's origin when opened, so it becomes opaque bytes.
 */
const SAFE_TYPES = [/^image\/(png|jpeg|gif|webp|avif|bmp)$/, /^application\/pdf$/, /^text\/plain$/, /^audio\/[\w.+-]+$/, /^video\/[\w.+-]+$/];

export function safeBlobType(mime: string): string {
  const type = mime.trim().toLowerCase().split(";")[0]!.trim();
  return SAFE_TYPES.some((pattern) => pattern.test(type)) ? type : "application/octet-stream";
}

export function base64ToBytes(b64: string): Uint8Array<ArrayBuffer> {
  const binary = atob(b64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

export function bytesToBase64(bytes: Uint8Array): string {
  let binary = "";
  const chunk = 0x8000;
  for (let i = 0; i < bytes.length; i += chunk) binary += String.fromCharCode(...bytes.subarray(i, i + chunk));
  return btoa(binary);
}

/** The address of bytes the page already holds, such as a file just attached. */
export function rememberAttachment(id: string, bytes: Uint8Array<ArrayBuffer>, mime: string): string {
  const known = addressById.get(id);
  if (known) return known;
  const address = URL.createObjectURL(new Blob([bytes], { type: safeBlobType(mime) }));
  addressById.set(id, address);
  idByAddress.set(address, id);
  return address;
}

export async function attachmentAddress(id: string): Promise<string> {
  const known = addressById.get(id);
  if (known) return known;
  const record = await api.loadAttachment(id);
  return rememberAttachment(id, base64ToBytes(record.data_b64), record.mime || "application/octet-stream");
}

export function attachmentIdOfAddress(address: string): string | undefined {
  return idByAddress.get(address);
}

export async function openAttachment(id: string): Promise<void> {
  try {
    const address = await attachmentAddress(id);
    window.open(address, "_blank", "noopener,noreferrer");
  } catch {
    // nothing visible: the reference stays as it is
  }
}

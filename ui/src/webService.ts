// The companion web service: the one address the sync dialog, the inspector and the proof flow
// pass to the web-vault commands. It equals the core's built-in address.
export const WEB_SERVICE_URL = "https://quorvel.app";

export function webServiceHost(): string {
  try {
    return new URL(WEB_SERVICE_URL).hostname;
  } catch {
    return WEB_SERVICE_URL;
  }
}

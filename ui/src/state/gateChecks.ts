// The gate's own checks before anything reaches the core.

export const MIN_PASSPHRASE = 4;

export function checkUnlock(selected: string | null, passphrase: string): string | null {
  if (selected === null) return "Pick a vault";
  if (passphrase === "") return "Passphrase required";
  return null;
}

export function checkCreateLocal(name: string, passphrase: string): string | null {
  if (name.trim() === "") return "Vault name required";
  if ([...passphrase].length < MIN_PASSPHRASE) return "Passphrase ≥ 4 chars";
  return null;
}

export function phraseWords(phrase: string): string[] {
  const trimmed = phrase.trim();
  return trimmed === "" ? [] : trimmed.split(/\s+/);
}

export function checkCreateOnline(name: string, phrase: string, passphrase: string): string | null {
  if (phraseWords(phrase).length < 12) return "Paste your 12-word phrase from the web app / Solana wallet";
  if (name.trim() === "") return "Vault name required";
  if ([...passphrase].length < MIN_PASSPHRASE) return "Local passphrase ≥ 4 chars";
  return null;
}

export const DELETE_WORD = "DELETE";

/** The vault is held by another process: the user is told where it is open and what to do. */
export const VAULT_IN_USE_TEXT = "This vault is open in another Quorvel window. Switch to that window, or close it there and try again.";

/** The gate's line for a refusal of the core (whose text names the module that refused). */
export function gateErrorText(coreText: string): string {
  return coreText.endsWith(": vault is open in another Quorvel window") ? VAULT_IN_USE_TEXT : coreText;
}

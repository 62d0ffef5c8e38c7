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

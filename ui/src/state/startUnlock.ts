import type { Api } from "../api";

/**
 * The one automatic unlock of a page start: the first vault in the registry's
 * order that has a remembered passphrase. The user may unlock through the gate
 * meanwhile; opening another vault under them would switch vaults behind their back.
 */
export async function quickUnlockAtStart(
  api: Pick<Api, "vaultsList" | "quickUnlockAvailable" | "quickUnlock">,
  isUnlocked: () => boolean,
  unlocked: () => void,
): Promise<void> {
  let vaults;
  try {
    vaults = await api.vaultsList();
  } catch {
    return;
  }
  for (const vault of vaults) {
    if (isUnlocked()) return;
    try {
      if (!(await api.quickUnlockAvailable(vault.id))) continue;
      if (isUnlocked()) return;
      await api.quickUnlock(vault.id);
      unlocked();
      return;
    } catch {
      // on to the next vault
    }
  }
}

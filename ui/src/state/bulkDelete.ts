// Deleting the sidebar's selection: one note after another, each to the trash. The notes that
// could not be deleted stay selected and the failure is told; the deleted ones leave the page.
import type { Api } from "../api";
import { errorText } from "../host/request";
import { createValueStore, type ValueStore } from "./valueStore";

export interface BulkDeleteResult {
  deleted: string[];
  /** The notes that are still there, in the order asked. */
  kept: string[];
}

export interface BulkDelete {
  /** The last run's failure, told as shown; none after a run without one. */
  error: ValueStore<string | null>;
  run(ids: readonly string[]): Promise<BulkDeleteResult>;
}

export function bulkDeleteFailureText(kept: number, asked: number, error: string): string {
  const of = asked === 1 ? "the note" : `${kept} of ${asked} notes`;
  return `Could not delete ${of}: ${error}`;
}

/** `deleted` hears the notes gone even when others failed; `tell` shows a failure. */
export function createBulkDelete(
  api: Pick<Api, "deleteNote">,
  deleted: (ids: readonly string[]) => void,
  tell: (text: string) => void,
): BulkDelete {
  const error = createValueStore<string | null>(null);
  return {
    error,
    async run(ids) {
      const result: BulkDeleteResult = { deleted: [], kept: [] };
      let first: string | null = null;
      for (const id of ids) {
        try {
          await api.deleteNote(id);
          result.deleted.push(id);
        } catch (failure) {
          result.kept.push(id);
          first ??= errorText(failure);
        }
      }
      deleted(result.deleted);
      const text = first === null ? null : bulkDeleteFailureText(result.kept.length, ids.length, first);
      error.set(text);
      if (text !== null) tell(text);
      return result;
    },
  };
}

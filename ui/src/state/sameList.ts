type Plain = string | number | boolean | null | undefined | readonly (string | number)[];

function sameValue(a: Plain, b: Plain): boolean {
  if (Array.isArray(a) && Array.isArray(b)) return a.length === b.length && a.every((item, i) => item === b[i]);
  return a === b;
}

/**
 * Whether two replies of a list command hold the same records field by field,
 * so that a fetch that brings nothing new leaves its readers alone.
 */
export function sameList<T extends object>(a: readonly T[], b: readonly T[]): boolean {
  if (a === b) return true;
  if (a.length !== b.length) return false;
  return a.every((record, index) => {
    const other = b[index] as Record<string, Plain>;
    const fields = Object.entries(record as Record<string, Plain>);
    return fields.length === Object.keys(other).length && fields.every(([key, value]) => sameValue(value, other[key]));
  });
}

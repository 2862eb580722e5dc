// A recap of folded turns begins with this marker; the agent writes it and the
// interface shows such a text as a compaction card.
export const COMPACTION_SUMMARY_MARKER =
  '[CONVERSATION HISTORY SUMMARY \u2014 earlier turns folded for context efficiency]\n\n';

/** True for a text value that begins with the exact marker (no leading space, exact case). */
export function isCompactionSummary(text: unknown): text is string {
  return typeof text === 'string' && text.startsWith(COMPACTION_SUMMARY_MARKER);
}

/** Removes the marker when the text begins with it; any other text is returned as it is. */
export function stripCompactionMarker(text: string): string {
  return isCompactionSummary(text) ? text.slice(COMPACTION_SUMMARY_MARKER.length) : text;
}

// The prompt an abort may put back into the composer: at most one text, set by
// each send and dropped when the turn ends.

/** What started the turn. */
export type AbortDraftSource = 'user_input' | 'skill_run' | 'btw';

export type AbortDraftAction =
  | { type: 'record'; source: AbortDraftSource; text: string }
  | { type: 'clear' };

/**
 * The abort draft after `action`. A recorded prompt or skill line is kept
 * trimmed (none when blank); a side question is never kept, so recording one
 * empties the draft.
 */
export function nextAbortDraftCandidate(_current: string | null, action: AbortDraftAction): string | null {
  if (action.type === 'clear' || action.source === 'btw') return null;
  const text = action.text.trim();
  return text === '' ? null : text;
}

/**
 * The text an abort puts back: the abort draft, trimmed, when there is one and
 * the composer is blank; none otherwise, so typed text is never replaced.
 */
export function restoreAbortedDraft(currentDraft: string, abortDraft: string | null | undefined): string | null {
  if (currentDraft.trim() !== '') return null;
  const text = (abortDraft ?? '').trim();
  return text === '' ? null : text;
}

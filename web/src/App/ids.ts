// Ids of transcript entries. Client ids only record where a user message came
// from; nothing reads them back.
import type { ScalarId } from '../protocol';

/** A plain prompt typed in this tab. */
export const promptClientId = (now: number): string => `c-${now}`;

/** A side question ("/btw"). */
export const btwClientId = (now: number): string => `btw-${now}`;

/**
 * A skill run: the time and up to six base-36 digits taken from the fraction
 * `random` (0 ≤ random < 1).
 */
export const skillClientId = (now: number, random: number): string =>
  `skill-${now}-${(random.toString(36).split('.')[1] ?? '').slice(0, 6)}`;

/** A user message that reached the agent another way (`user.message`). */
export const remoteClientId = (id: ScalarId): string => `remote-${String(id)}`;

/** The user entry at zero-based `index` of a replayed session. */
export const loadedClientId = (index: number): string => `c-loaded-${index}`;

/** The transcript entry of a `warning` event. */
export const warningId = (id: ScalarId): string => `w-${String(id)}`;

// One sequence for every tab of the page, never reset.
let errorSeq = 0;

/** "err-", the time in base 36, "-" and a page-wide sequence number starting at 1. */
export function nextErrorId(now: number = Date.now()): string {
  errorSeq += 1;
  return `err-${now.toString(36)}-${errorSeq}`;
}

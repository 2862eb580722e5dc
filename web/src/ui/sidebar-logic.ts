// Pure rules of the sessions sidebar and the workspace picker.
import { t } from '../i18n';
import type { ExternalSessionApp, ExternalSessionSource, SessionInfo } from '../protocol/types';

/** Longest session title the rename field accepts, in characters. */
export const RENAME_MAX_CHARS = 200;

/** Gap kept between a popover and the window's edges, in px. */
export const POPOVER_MARGIN = 8;

const STAMPED_NAME = /^desktop-(\d{4})(\d{2})(\d{2})(\d{2})(\d{2})(?:-(\d+))?$/;

/** Title shown for a session: its summary, else a title derived from its name. */
export function prettyName(session: Pick<SessionInfo, 'name' | 'summary'>): string {
  const summary = session.summary?.trim() ?? '';
  if (summary !== '') return summary;
  const m = STAMPED_NAME.exec(session.name);
  if (m) {
    const [, , month, day, hour, minute, n] = m;
    const title = t('sidebarPanel.sessionTitle', { month, day, hour, minute });
    return n !== undefined && n !== '1' ? `${title} · #${n}` : title;
  }
  return session.name.replace(/^desktop-/, '').replace(/[-_]+/g, ' ');
}

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

/** Age of a change at `now` (ms since 1970); the raw text when `mtime` is not a date. */
export function relative(mtime: string, now: number): string {
  const then = Date.parse(mtime);
  if (Number.isNaN(then)) return mtime;
  const diff = now - then;
  if (diff < MINUTE) return t('sidebarPanel.justNow');
  if (diff < HOUR) return t('sidebarPanel.minutesAgo', { n: Math.floor(diff / MINUTE) });
  if (diff < DAY) return t('sidebarPanel.hoursAgo', { n: Math.floor(diff / HOUR) });
  const days = Math.floor(diff / DAY);
  if (days < 7) return t('sidebarPanel.daysAgo', { n: days });
  return t('sidebarPanel.weeksAgo', { n: Math.floor(days / 7) });
}

/** One session of the list with what the search and the rows need. */
export interface SessionEntry {
  /** Unique in the list: the name and, for a repeated name, its occurrence. */
  id: string;
  session: SessionInfo;
  title: string;
  /** Lower-cased title and name. */
  titleLc: string;
  nameLc: string;
}

/** The list's entries, built once per list (and language). */
export function buildSessionIndex(sessions: readonly SessionInfo[]): SessionEntry[] {
  const seen = new Map<string, number>();
  return sessions.map((session) => {
    const n = seen.get(session.name) ?? 0;
    seen.set(session.name, n + 1);
    const title = prettyName(session);
    return {
      id: n === 0 ? session.name : `${session.name}\u0000${n}`,
      session,
      title,
      titleLc: title.toLowerCase(),
      nameLc: session.name.toLowerCase(),
    };
  });
}

/** Entries whose title or name contains the query (case-insensitive, untrimmed), in list order. */
export function searchSessionIndex(index: readonly SessionEntry[], query: string): readonly SessionEntry[] {
  if (query === '') return index;
  const q = query.toLowerCase();
  return index.filter((e) => e.titleLc.includes(q) || e.nameLc.includes(q));
}

/** Sessions whose title or name contains the query (case-insensitive, untrimmed), in list order. */
export function filterSessions(sessions: readonly SessionInfo[], query: string): SessionInfo[] {
  return searchSessionIndex(buildSessionIndex(sessions), query).map((e) => e.session);
}

/** The first RENAME_MAX_CHARS characters of a text. */
export function capRenameText(text: string): string {
  const chars = Array.from(text);
  return chars.length <= RENAME_MAX_CHARS ? text : chars.slice(0, RENAME_MAX_CHARS).join('');
}

/** Title to send when a rename is committed, or null when it changes nothing. */
export function renameCommitTitle(fieldText: string, summary: string | undefined): string | null {
  const next = capRenameText(fieldText.trim());
  return next === (summary?.trim() ?? '') ? null : next;
}

/**
 * A folder's last component (split at "/" and "\\"). When that is empty: the whole path,
 * or `emptyLabel` when one is given. Without a folder: the sidebar's "No workspace".
 */
export function workspaceLabel(dir: string | undefined, emptyLabel?: string): string {
  if (!dir) return t('sidebarPanel.noWorkspace');
  const parts = dir.split(/[/\\]/);
  const last = parts[parts.length - 1];
  return last !== '' ? last : (emptyLabel ?? dir);
}

/** The last non-empty component of a path, or the path itself when it has none. */
export function lastPathComponent(path: string): string {
  const parts = path.split(/[/\\]/).filter((p) => p !== '');
  return parts.length > 0 ? parts[parts.length - 1] : path;
}

export interface Size {
  width: number;
  height: number;
}

/** Where whoever opens a popover wants it, in CSS px of the window. */
export interface PopoverAnchor {
  top?: number;
  /** Distance of the popover's bottom edge above the window's bottom. */
  bottom?: number;
  left: number;
}

/**
 * Top-left corner of a popover of `size` at `anchor`, kept inside the window: past the
 * right or bottom edge it moves in to `margin` from it; a popover held by its bottom edge
 * also stays `margin` below the top.
 */
export function placePopover(
  anchor: PopoverAnchor,
  size: Size,
  viewport: Size,
  margin: number = POPOVER_MARGIN,
): { left: number; top: number } {
  let left = anchor.left;
  let top = anchor.bottom !== undefined ? viewport.height - anchor.bottom - size.height : (anchor.top ?? 0);
  if (left + size.width + margin > viewport.width) left = Math.max(margin, viewport.width - size.width - margin);
  if (top + size.height + margin > viewport.height) top = Math.max(margin, viewport.height - size.height - margin);
  if (anchor.bottom !== undefined && top < margin) top = margin;
  return { left, top };
}

/**
 * Selection after a new list of import sources: the selected sources still
 * available, or every available source (in list order) when none remains.
 */
export function reconcileImportSelection(
  selected: readonly ExternalSessionSource[],
  sources: readonly ExternalSessionApp[],
): ExternalSessionSource[] {
  const available = sources.filter((s) => s.available).map((s) => s.source);
  const kept = selected.filter((s) => available.includes(s));
  return kept.length > 0 ? kept : available;
}

/** Selection after a click on a source's row; later selections go to the end. */
export function toggleImportSource(
  selected: readonly ExternalSessionSource[],
  source: ExternalSessionSource,
): ExternalSessionSource[] {
  return selected.includes(source) ? selected.filter((s) => s !== source) : [...selected, source];
}

/** Folders listed by the workspace picker for a query. */
export function pickerPaths(recent: readonly string[], current: string | undefined, query: string): string[] {
  const base = recent.length > 0 ? [...recent] : current ? [current] : [];
  const q = query.trim().toLowerCase();
  if (q === '') return base;
  return base.filter((p) => p.toLowerCase().includes(q));
}

/** Where whoever opens the workspace picker wants it. */
export type WorkdirAnchor = PopoverAnchor;

/** The picker's anchor: its own, else 240 from the left and 56 from the top. */
export function pickerAnchor(anchor: WorkdirAnchor | undefined): PopoverAnchor {
  const left = anchor?.left ?? 240;
  if (anchor?.bottom !== undefined) return { left, bottom: anchor.bottom };
  return { left, top: anchor?.top ?? 56 };
}

/** Gap between an opener and the popover it opens, in CSS px. */
export const ANCHOR_GAP = 6;

/** Anchor for a popover opened below an element. */
export function anchorBelow(rect: { bottom: number; left: number }): PopoverAnchor {
  return { top: rect.bottom + ANCHOR_GAP, left: rect.left };
}

/** Anchor for a popover opened above an element, for a window `windowHeight` px high. */
export function anchorAbove(rect: { top: number; left: number }, windowHeight: number): PopoverAnchor {
  return { bottom: windowHeight - rect.top + ANCHOR_GAP, left: rect.left };
}

// Pure rules of the composer: popup triggers, the text after a pick or an inserted
// file, slash filtering, history, key decisions and the dropped-files mention text.
import type { EditMode, ReasoningEffort } from '../protocol/types';
import type { MentionResults } from '../App/types';
import type { IconKey } from '../icons';
import type { TKey } from '../i18n';
import type { ClipboardImage } from '../platform/clipboard';
import { EDIT_MODES, REASONING_EFFORTS } from '../agent-options';

export type { EditMode, ReasoningEffort };

export interface SlashCmd {
  cmd: string;
  desc: string;
  run: () => void;
  kb?: string;
  insertOnly?: boolean;
}

export interface MentionItem {
  name: string;
  kind: 'file' | 'dir';
  desc?: string;
}

export interface Chip {
  kind: 'at' | 'slash';
  label: string;
}

/**
 * An open popup. `typed`: opened by typing its trigger word at the end of the draft, which a
 * pick then replaces; a popup opened by a button or by the draft becoming "/" replaces nothing
 * of the user's text.
 */
export type PopupState =
  | { kind: 'slash'; query: string; typed: boolean }
  | { kind: 'at'; query: string; nonce: number; typed: boolean }
  | null;

export const HISTORY_CAPACITY = 100;
export const COMPOSITION_GUARD_MS = 50;
export const IMAGE_EXTENSIONS = ['png', 'jpg', 'jpeg', 'gif', 'webp', 'svg'];

export interface ModeInfo {
  mode: EditMode;
  label: TKey;
  icon: IconKey;
  hint: TKey;
}

export const MODE_INFO: readonly ModeInfo[] = [
  { mode: 'plan', label: 'editMode.plan', icon: 'list', hint: 'editMode.planHint' },
  { mode: 'review', label: 'editMode.review', icon: 'shield', hint: 'editMode.reviewHint' },
  { mode: 'auto', label: 'editMode.auto', icon: 'zap', hint: 'editMode.autoHint' },
  { mode: 'yolo', label: 'editMode.yolo', icon: 'warn', hint: 'editMode.yoloHint' },
];

export const EFFORT_DESC: Readonly<Record<ReasoningEffort, TKey>> = {
  low: 'effort.lowDesc',
  medium: 'effort.mediumDesc',
  high: 'effort.highDesc',
  max: 'effort.maxDesc',
};

// ---------------------------------------------------------------------------
// Popup trigger and rows

/** The "/" or "@" word at the very end of the text, when it starts the text or follows white space. */
export function matchTrigger(text: string): { kind: 'slash' | 'at'; query: string } | null {
  const m = /(?:^|\s)([/@])(\S*)$/.exec(text);
  if (!m) return null;
  return m[1] === '/' ? { kind: 'slash', query: m[2] } : { kind: 'at', query: m[2] };
}

export function filterSlashCommands<T extends { cmd: string }>(cmds: readonly T[], query: string): T[] {
  if (query === '') return [...cmds];
  const q = query.toLowerCase();
  return cmds.filter((c) => c.cmd.toLowerCase().includes(q));
}

const SLASH_ICONS: Readonly<Record<string, IconKey>> = {
  '/clear': 'x',
  '/new': 'plus',
  '/abort': 'stop',
  '/copy': 'layers',
  '/export': 'download',
  '/model': 'cpu',
  '/theme': 'sun',
  '/lang': 'globe',
};

export function slashIcon(cmd: string): IconKey {
  return SLASH_ICONS[cmd] ?? 'slash';
}

/** The folder above the one an "@" query points into; "" is the workspace root. */
export function parentOfAtQuery(query: string): string | null {
  const q = query.replace(/\\/g, '/');
  if (!q.includes('/')) return null;
  const dir = q.endsWith('/') ? q.slice(0, -1) : q.slice(0, q.lastIndexOf('/'));
  if (dir === '') return null;
  const cut = dir.lastIndexOf('/');
  return cut < 0 ? '' : `${dir.slice(0, cut)}/`;
}

/** Rows of a mention popup; answers to another popup's nonce give none. */
export function mentionRows(
  popup: { query: string; nonce: number },
  results: MentionResults | null,
  workspaceRootLabel: string,
): MentionItem[] {
  const rows: MentionItem[] = [];
  const parent = parentOfAtQuery(popup.query);
  if (parent !== null) {
    rows.push({ name: '..', kind: 'dir', desc: `↑ ${parent === '' ? workspaceRootLabel : parent}` });
  }
  if (results && results.nonce === popup.nonce) {
    for (const r of results.results) {
      rows.push({ name: r, kind: r.endsWith('/') || r.endsWith('\\') ? 'dir' : 'file', desc: r });
    }
  }
  return rows;
}

export function wrapIndex(idx: number, delta: number, count: number): number {
  if (count <= 0) return 0;
  return (((idx + delta) % count) + count) % count;
}

export function clampIndex(idx: number, count: number): number {
  if (count <= 0) return 0;
  return Math.min(Math.max(idx, 0), count - 1);
}

/** The row a fresh list highlights: the first one that is not the parent row "..". */
export function firstRealRow(rows: readonly MentionItem[]): number {
  const i = rows.findIndex((r) => r.name !== '..');
  return i < 0 ? 0 : i;
}

// ---------------------------------------------------------------------------
// Draft text after picks and inserts

/** Removes the trailing "/" or "@" word (from the first sign followed only by non-white-space). */
export function stripTrailingWord(draft: string, signs: '/@' | '@' = '/@'): string {
  const re = signs === '@' ? /@\S*$/ : /[/@]\S*$/;
  const m = re.exec(draft);
  return m ? draft.slice(0, m.index) : draft;
}

/** The draft a pick builds on: without the typed trigger word, trimmed at the end. */
function pickBase(draft: string, typed: boolean): string {
  return (typed ? stripTrailingWord(draft) : draft).trimEnd();
}

export function draftAfterSlashPick(draft: string, cmd: string, insertOnly: boolean, typed = true): string {
  const base = pickBase(draft, typed);
  if (!insertOnly) return base;
  return base ? `${base} ${cmd} ` : `${cmd} `;
}

export function draftAfterMentionPick(draft: string, name: string, typed = true): string {
  const base = pickBase(draft, typed);
  return base ? `${base} @${name} ` : `@${name} `;
}

/**
 * The trailing "@" word replaced by "@" and `target`; for a popup that was not typed, "@" and
 * `target` are added after the draft as a new word.
 */
export function replaceAtWord(draft: string, target: string, typed = true): string {
  if (typed) return `${stripTrailingWord(draft, '@')}@${target}`;
  const base = draft.trimEnd();
  return base ? `${base} @${target}` : `@${target}`;
}

/** Query that Tab into a directory row opens: the name with one trailing "/". */
export function dirQuery(name: string): string {
  return `${name.replace(/[/\\]+$/, '')}/`;
}

/** Mention text of a file picked or pasted: relative to the workspace when inside it. */
export function mentionForPath(path: string, workspaceDir: string | null | undefined): string {
  if (workspaceDir && path.startsWith(workspaceDir)) {
    const rest = path.slice(workspaceDir.length);
    const wsEndsWithSep = workspaceDir.endsWith('/') || workspaceDir.endsWith('\\');
    if (wsEndsWithSep || rest.startsWith('/') || rest.startsWith('\\')) {
      return rest.replace(/^[/\\]+/, '');
    }
  }
  return path;
}

export function draftWithMention(draft: string, mention: string): string {
  const base = draft.trimEnd();
  return base ? `${base} @${mention} ` : `@${mention} `;
}

/** Mention texts and the new draft for paths dropped onto the window. */
export function dropMentions(
  draft: string,
  paths: readonly string[],
  workspaceDir: string | null | undefined,
): { draft: string; mentions: string[] } {
  const ws = workspaceDir ? workspaceDir.replace(/\\/g, '/').replace(/\/+$/, '') : '';
  const mentions = paths.map((raw) => {
    const p = raw.replace(/\\/g, '/');
    if (ws && (p === ws || p.startsWith(`${ws}/`))) {
      const rest = p.slice(ws.length).replace(/^\/+/, '');
      return rest === '' ? '.' : rest;
    }
    return p;
  });
  if (mentions.length === 0) return { draft, mentions };
  const head = draft.trim() ? `${draft.trimEnd()} ` : '';
  return { draft: `${head}${mentions.map((m) => `@${m}`).join(' ')} `, mentions };
}

/** Body attribute set while files are dragged over the window. */
export const DRAG_OVER_ATTR = 'data-drag-over';
/** Body custom property holding the overlay text as a stylesheet string. */
export const DROP_OVERLAY_LABEL_PROP = '--drop-overlay-label';

/** A text as a stylesheet string value, for `--drop-overlay-label`. */
export function cssStringValue(text: string): string {
  return `"${text.replace(/\\/g, '\\\\').replace(/"/g, '\\"').replace(/\n/g, '\\a ')}"`;
}

export function guessImageExtension(mime: string): string {
  const type = mime.toLowerCase();
  switch (type) {
    case 'image/jpeg':
      return 'jpg';
    case 'image/png':
      return 'png';
    case 'image/gif':
      return 'gif';
    case 'image/webp':
      return 'webp';
    case 'image/svg+xml':
      return 'svg';
  }
  const slash = type.indexOf('/');
  if (slash < 0) return 'png';
  const ext = type.slice(slash + 1).replace(/[^a-z0-9]+/g, '');
  return ext || 'png';
}

/** The largest pasted image saved; a larger one fails with a message saying so. */
export const MAX_PASTED_IMAGE_BYTES = 50 * 1024 * 1024;

const mib = (n: number) => `${(n / (1024 * 1024)).toFixed(1)} MiB`;

/** Resolves for an image size that may be saved; rejects with the reason otherwise. */
export function checkPastedImageSize(size: number): Promise<void> {
  if (size <= MAX_PASTED_IMAGE_BYTES) return Promise.resolve();
  return Promise.reject(new Error(`image too large: ${mib(size)}, at most ${mib(MAX_PASTED_IMAGE_BYTES)}`));
}

/**
 * The first image on the system clipboard, or null when it holds none or cannot be read
 * (no clipboard access, or access refused). The native reader, when given, is used instead
 * of the engine's and its failures are passed on.
 */
export async function readClipboardImage(
  clipboard: Pick<Clipboard, 'read'> | undefined,
  native?: (limit: number) => Promise<ClipboardImage | null>,
): Promise<ClipboardImage | null> {
  if (native) return native(MAX_PASTED_IMAGE_BYTES);
  if (typeof clipboard?.read !== 'function') return null;
  let items: ClipboardItems;
  try {
    items = await clipboard.read();
  } catch {
    return null;
  }
  for (const item of items) {
    const type = item.types.find((t) => t.startsWith('image/'));
    if (type) return blobImage(await item.getType(type));
  }
  return null;
}

/** A pasted Blob as a clipboard image. */
export function blobImage(blob: Blob): ClipboardImage {
  return { type: blob.type, size: blob.size, bytes: blob };
}

// ---------------------------------------------------------------------------
// History of sent prompts

export interface HistoryState {
  entries: string[];
  /** −1 when not browsing, else steps back from the newest entry. */
  browseIdx: number;
  savedDraft: string;
}

export const EMPTY_HISTORY: HistoryState = { entries: [], browseIdx: -1, savedDraft: '' };

/** The entry shown while browsing, or null when not browsing. */
export function shownEntry(h: HistoryState): string | null {
  return h.browseIdx < 0 ? null : (h.entries[h.entries.length - 1 - h.browseIdx] ?? null);
}

export function recordSend(h: HistoryState, text: string): HistoryState {
  const entries = [...h.entries, text];
  if (entries.length > HISTORY_CAPACITY) entries.splice(0, entries.length - HISTORY_CAPACITY);
  return { entries, browseIdx: -1, savedDraft: h.savedDraft };
}

/** One step back (older) or forward; `draft` is null when nothing changes. */
export function navigateHistory(
  h: HistoryState,
  dir: 'back' | 'forward',
  currentDraft: string,
): { history: HistoryState; draft: string | null } {
  const n = h.entries.length;
  if (dir === 'back') {
    if (n === 0 || h.browseIdx >= n - 1) return { history: h, draft: null };
    const savedDraft = h.browseIdx === -1 ? currentDraft : h.savedDraft;
    const browseIdx = h.browseIdx + 1;
    return { history: { ...h, browseIdx, savedDraft }, draft: h.entries[n - 1 - browseIdx] };
  }
  if (h.browseIdx < 0) return { history: h, draft: null };
  if (h.browseIdx === 0) return { history: { ...h, browseIdx: -1 }, draft: h.savedDraft };
  const browseIdx = h.browseIdx - 1;
  return { history: { ...h, browseIdx }, draft: h.entries[n - 1 - browseIdx] };
}

// ---------------------------------------------------------------------------
// Keys in the text area

export interface KeyContext {
  key: string;
  shiftKey: boolean;
  popup: 'slash' | 'at' | null;
  rowCount: number;
  activeIdx: number;
  /** The highlighted mention row, when the popup is a mention popup. */
  activeRow: MentionItem | null;
  selectionStart: number;
  draft: string;
  /** The draft is a recalled history entry, unedited: the arrows step on from any line end. */
  recalled?: boolean;
  composing: boolean;
  compositionEndAt: number;
  now: number;
  busy: boolean;
  disabled: boolean;
}

export type KeyDecision =
  | { kind: 'ignore' }
  | { kind: 'move'; idx: number }
  | { kind: 'close' }
  /** Close the popup and let the key do its ordinary thing. */
  | { kind: 'closeKeepDefault' }
  | { kind: 'pick'; idx: number }
  | { kind: 'tabParent' }
  | { kind: 'tabDir'; name: string }
  | { kind: 'historyBack' }
  | { kind: 'historyForward' }
  | { kind: 'queue'; text: string }
  | { kind: 'send'; text: string }
  /** Consume the key and do nothing. */
  | { kind: 'swallow' };

/** The decision shared by Enter and the send button. */
export function submitDecision(draft: string, busy: boolean, disabled: boolean): KeyDecision {
  const text = draft.trim();
  if (busy) return text ? { kind: 'queue', text } : { kind: 'swallow' };
  if (!disabled && text) return { kind: 'send', text };
  return { kind: 'swallow' };
}

export function decideKey(c: KeyContext): KeyDecision {
  if (c.popup) {
    switch (c.key) {
      case 'ArrowDown':
        return { kind: 'move', idx: wrapIndex(c.activeIdx, 1, c.rowCount) };
      case 'ArrowUp':
        return { kind: 'move', idx: wrapIndex(c.activeIdx, -1, c.rowCount) };
      case 'Escape':
        return { kind: 'close' };
      case 'Tab':
        if (c.popup === 'at' && c.rowCount > 0 && c.activeRow?.kind === 'dir') {
          return c.activeRow.name === '..' ? { kind: 'tabParent' } : { kind: 'tabDir', name: c.activeRow.name };
        }
        break;
      case 'Enter':
        return c.rowCount > 0 ? { kind: 'pick', idx: clampIndex(c.activeIdx, c.rowCount) } : { kind: 'closeKeepDefault' };
    }
  } else {
    // A recalled entry steps on with one press from its first line (Up) or last line (Down),
    // as shell history does; otherwise only from the very start or end of the draft.
    const firstLine = !c.draft.slice(0, c.selectionStart).includes('\n');
    const lastLine = !c.draft.slice(c.selectionStart).includes('\n');
    if (c.key === 'ArrowUp' && (c.selectionStart === 0 || (c.recalled && firstLine))) return { kind: 'historyBack' };
    if (c.key === 'ArrowDown' && (c.selectionStart === c.draft.length || (c.recalled && lastLine))) {
      return { kind: 'historyForward' };
    }
  }
  if (c.composing || (c.compositionEndAt > 0 && c.now - c.compositionEndAt < COMPOSITION_GUARD_MS)) {
    return { kind: 'ignore' };
  }
  if (c.key === 'Enter' && !c.shiftKey && !c.popup) return submitDecision(c.draft, c.busy, c.disabled);
  return { kind: 'ignore' };
}

// ---------------------------------------------------------------------------
// Slash rows as the tab builds them

export interface SlashActions {
  help(): void;
  newSession(): void;
  clear(): void;
  abort(): void;
  copyLast(): void;
  openSettings(page: 'models' | 'general' | 'skills'): void;
  setMode(mode: EditMode): void;
  setEffort(effort: ReasoningEffort): void;
  toggleTheme(): void;
  toggleCurrency(): void;
  toggleLang(): void;
  exportMd(): void;
  feedback(): void;
  compact(): void;
  retry(): void;
  btw(): void;
}

/** Texts and key caps the rows need; passed in so that the rows follow the current language. */
export interface SlashTexts {
  t: (key: TKey, params?: Readonly<Record<string, string | number>>) => string;
  /** Key caps of Mod N as plain text. */
  newSessionKb: string;
}

export function buildSlashCommands(
  a: SlashActions,
  skills: readonly { name: string; desc: string }[],
  { t, newSessionKb }: SlashTexts,
): SlashCmd[] {
  const setMode = (mode: EditMode) => t('app.cmd.setMode', { mode });
  const rows: SlashCmd[] = [
    { cmd: '/help', desc: t('app.cmd.help'), run: a.help },
    { cmd: '/new', desc: t('app.cmd.newSession'), run: a.newSession, kb: newSessionKb },
    { cmd: '/clear', desc: t('app.cmd.clearChat'), run: a.clear },
    { cmd: '/abort', desc: t('app.cmd.abort'), run: a.abort, kb: 'esc' },
    { cmd: '/copy', desc: t('app.cmd.copyLast'), run: a.copyLast },
    { cmd: '/model', desc: t('app.cmd.switchModel'), run: () => a.openSettings('models') },
    { cmd: '/search-engine', desc: t('app.cmd.searchEngine'), run: () => a.openSettings('general') },
    { cmd: '/skill', desc: t('app.cmd.skill'), run: () => a.openSettings('skills') },
    { cmd: '/skills', desc: t('app.cmd.skill'), run: () => a.openSettings('skills') },
    ...EDIT_MODES.map((m) => ({
      cmd: `/model ${m}`,
      desc: setMode(m),
      run: () => a.setMode(m),
    })),
    { cmd: '/plan', desc: setMode('plan'), run: () => a.setMode('plan') },
    ...(['review', 'auto', 'yolo'] as const).map((m) => ({
      cmd: `/plan ${m}`,
      desc: setMode(m),
      run: () => a.setMode(m),
    })),
    ...REASONING_EFFORTS.map((e) => ({
      cmd: `/effort ${e}`,
      desc: t('app.cmd.setEffort', { effort: e }),
      run: () => a.setEffort(e),
    })),
    { cmd: '/theme', desc: t('app.cmd.toggleTheme'), run: a.toggleTheme },
    { cmd: '/currency', desc: t('app.cmd.toggleCurrency'), run: a.toggleCurrency },
    { cmd: '/lang', desc: t('app.cmd.toggleLang'), run: a.toggleLang },
    { cmd: '/export', desc: t('app.cmd.exportMd'), run: a.exportMd },
    { cmd: '/feedback', desc: t('app.cmd.feedback'), run: a.feedback },
    { cmd: '/compact', desc: t('app.cmd.compact'), run: a.compact },
    { cmd: '/retry', desc: t('app.cmd.retry'), run: a.retry },
    { cmd: '/btw', desc: t('app.cmd.btw'), run: a.btw },
  ];
  for (const s of skills) rows.push({ cmd: `/${s.name}`, desc: s.desc, run: () => {}, insertOnly: true });
  return rows;
}

// Pure rules of the tab controller: what a send means, the settings toasts, the
// session title, the Markdown export, the last reply and the tab's keys.
import { t } from '../i18n';
import { escapeHtmlText, escapeRawHtml } from '../markdown-blocks';
import type { AbortDraftAction } from '../abort-draft';
import type { SettingsPatch, SkillInfo, TabCommand } from '../protocol';
import { parseSlashSettingsCommand, type SlashSettingsCommand } from '../slash-settings';
import { workspaceLabel as folderLabel } from '../ui/sidebar-logic';
import { btwClientId, promptClientId, skillClientId } from './ids';
import type { Action, AssistantSegment, ChatMessage, SessionInfo, SkillOrigin } from './types';

export { btwClientId, promptClientId, skillClientId };

// ---------------------------------------------------------------------------
// Send

export interface SendInput {
  /** The text handed in by the queue or a suggestion; undefined for the composer's own send. */
  given?: string;
  draft: string;
  ready: boolean;
  busy: boolean;
  skills: readonly Pick<SkillInfo, 'name' | 'runAs'>[];
}

/** The settings pages a slash word opens. */
export type SlashSettingsPage = 'general' | 'skills';

export type SendDecision =
  | { kind: 'none' }
  | { kind: 'settings'; command: SlashSettingsCommand }
  | { kind: 'btw_usage' }
  | { kind: 'btw'; text: string; question: string }
  | { kind: 'settings_page'; page: SlashSettingsPage }
  | { kind: 'skill'; text: string; skill: SkillOrigin; args: string }
  | { kind: 'prompt'; text: string };

/** A decision and the composer text it leaves (undefined: the draft stays as it is). */
export type SendPlan = SendDecision & { draft?: string };

const BTW = /^\/btw(?:\s+([\s\S]*))?$/;
// The arguments hold no line break; the blank after the name may.
const SLASH_WORD = /^\/([A-Za-z0-9_-]+)(?:\s+([^\r\n]*))?$/;

const skillOrigin = (skill: Pick<SkillInfo, 'name' | 'runAs'>): SkillOrigin => ({
  name: skill.name,
  runAs: skill.runAs === 'subagent' ? 'subagent' : 'inline',
});

/** What a send of the draft (or of the given text) does. */
export function decideSend(input: SendInput): SendPlan {
  const given = input.given !== undefined;
  const text = (input.given ?? input.draft).trim();
  if (text === '' || !input.ready || input.busy) return { kind: 'none' };
  const cleared = given ? {} : { draft: '' };

  const command = parseSlashSettingsCommand(text);
  if (command !== null) return { kind: 'settings', command, ...cleared };

  const btw = BTW.exec(text);
  if (btw !== null) {
    const question = (btw[1] ?? '').trim();
    if (question === '') return { kind: 'btw_usage', ...(given ? {} : { draft: '/btw ' }) };
    return { kind: 'btw', text, question, ...cleared };
  }

  const word = SLASH_WORD.exec(text);
  if (word !== null) {
    const name = word[1];
    if (name === 'search-engine' || name === 'se') return { kind: 'settings_page', page: 'general', ...cleared };
    if (name === 'skill' || name === 'skills') return { kind: 'settings_page', page: 'skills', ...cleared };
    const skill = input.skills.find((s) => s.name === name);
    if (skill !== undefined) {
      return { kind: 'skill', text, skill: skillOrigin(skill), args: (word[2] ?? '').trim(), ...cleared };
    }
  }
  return { kind: 'prompt', text, ...cleared };
}

/** The reducer actions, agent commands and abort-draft change of a send that reaches the agent. */
export interface SendSteps {
  record?: AbortDraftAction;
  actions: Action[];
  commands: TabCommand[];
}

/**
 * The steps of a side question, skill run, plain prompt or usage line, in the
 * order they run; `now` and `random` make the client ids. Other decisions give
 * no steps (the controller opens the page or applies the setting itself).
 */
export function sendSteps(decision: SendDecision, now: number, random: number): SendSteps {
  switch (decision.kind) {
    case 'btw_usage':
      return { actions: [{ t: 'push_status', text: t('app.btwUsage') }], commands: [] };
    case 'btw':
      return {
        record: { type: 'record', source: 'btw', text: decision.text },
        actions: [{ t: 'send_user', text: decision.text, clientId: btwClientId(now) }],
        commands: [{ cmd: 'btw', text: decision.question }],
      };
    case 'skill': {
      const { skill, args } = decision;
      return {
        record: { type: 'record', source: 'skill_run', text: decision.text },
        actions: [{ t: 'start_skill', skill, args, clientId: skillClientId(now, random) }],
        commands: [args === '' ? { cmd: 'skill_run', name: skill.name } : { cmd: 'skill_run', name: skill.name, args }],
      };
    }
    case 'prompt':
      return {
        record: { type: 'record', source: 'user_input', text: decision.text },
        actions: [{ t: 'send_user', text: decision.text, clientId: promptClientId(now) }],
        commands: [{ cmd: 'user_input', text: decision.text }],
      };
    default:
      return { actions: [], commands: [] };
  }
}

/** The queued prompt to send now: the first one, when the tab is ready and idle. */
export function dueQueuedSend(s: { ready: boolean; busy: boolean; queuedSends: readonly string[] }): string | null {
  return s.ready && !s.busy && s.queuedSends.length > 0 ? s.queuedSends[0] : null;
}

// ---------------------------------------------------------------------------
// Settings changes made in the tab

export type TabSettingsChange = SlashSettingsCommand | { type: 'model'; model: string };

export interface SettingsChangeEffect {
  patch: SettingsPatch;
  toast: string;
  yolo: boolean;
  duration: number;
}

export const TOAST_MS = 1600;
export const YOLO_TOAST_MS = 3000;

/** The patch to merge and save for a change, and the toast that confirms it. */
export function settingsChangeEffect(change: TabSettingsChange): SettingsChangeEffect {
  switch (change.type) {
    case 'reasoningEffort':
      return {
        patch: { reasoningEffort: change.reasoningEffort },
        toast: t('app.toast.effortSwitched', { effort: change.reasoningEffort }),
        yolo: false,
        duration: TOAST_MS,
      };
    case 'editMode':
      if (change.editMode === 'yolo') {
        return { patch: { editMode: 'yolo' }, toast: t('app.yolo.toast'), yolo: true, duration: YOLO_TOAST_MS };
      }
      return {
        patch: { editMode: change.editMode },
        toast: t('app.toast.modeSwitched', { mode: change.editMode.toUpperCase() }),
        yolo: false,
        duration: TOAST_MS,
      };
    case 'model':
      return {
        patch: { model: change.model },
        toast: t('app.toast.modelSwitched', { model: change.model }),
        yolo: false,
        duration: TOAST_MS,
      };
  }
}

// ---------------------------------------------------------------------------
// Session title

export interface SessionTitleInput {
  currentSession?: string;
  sessions: readonly Pick<SessionInfo, 'name' | 'summary'>[];
  messages: readonly ChatMessage[];
  /** The workspace folder; undefined or empty when none is known. */
  workspaceDir?: string | null;
}

const TITLE_MAX = 60;
const DESKTOP_SESSION = /^desktop-\d{4}(\d{2})(\d{2})(\d{2})(\d{2})/;

/** Last folder name of the workspace, for titles. */
export function workspaceLabel(workspaceDir: string | null | undefined): string {
  return workspaceDir ? folderLabel(workspaceDir, 'workspace') : 'Varnosil';
}

/** The title of the tab's conversation. */
export function sessionTitle(input: SessionTitleInput): string {
  const { currentSession, messages } = input;
  if (currentSession !== undefined) {
    const summary = input.sessions.find((s) => s.name === currentSession)?.summary?.trim();
    if (summary) return summary;
  }
  const first = messages.find((m) => m.kind === 'user');
  const text = first?.kind === 'user' ? first.text.replace(/\s+/g, ' ').trim() : '';
  if (text !== '') {
    const chars = Array.from(text);
    return chars.length > TITLE_MAX ? `${chars.slice(0, TITLE_MAX).join('')}…` : text;
  }
  const stamp = currentSession === undefined ? null : DESKTOP_SESSION.exec(currentSession);
  if (stamp !== null) {
    return t('app.session.format', { month: stamp[1], day: stamp[2], hour: stamp[3], minute: stamp[4] });
  }
  const label = workspaceLabel(input.workspaceDir);
  return messages.length === 0 ? t('app.session.new', { workspace: label }) : label;
}

// ---------------------------------------------------------------------------
// Markdown export

/** A code fence longer than any run of backquotes in `body`, so the block cannot end early. */
function fenced(body: string, info = ''): string {
  let longest = 0;
  for (const run of body.match(/`+/g) ?? []) longest = Math.max(longest, run.length);
  const fence = '`'.repeat(Math.max(3, longest + 1));
  return `${fence}${info}\n${body}\n${fence}`;
}

/** A code span longer than any run of backquotes in `text`, padded where the text meets it. */
function codeSpan(text: string): string {
  let longest = 0;
  for (const run of text.match(/`+/g) ?? []) longest = Math.max(longest, run.length);
  const ticks = '`'.repeat(longest + 1);
  const pad = text.startsWith('`') || text.endsWith('`') || (text.startsWith(' ') && text.endsWith(' ') && text.trim() !== '') ? ' ' : '';
  return `${ticks}${pad}${text}${pad}${ticks}`;
}

function segmentMarkdown(seg: AssistantSegment): string {
  switch (seg.kind) {
    case 'text':
      return seg.text.trim() === '' ? '' : escapeRawHtml(seg.text);
    case 'reasoning':
      if (seg.text.trim() === '') return '';
      return `<details>\n<summary>${t('app.exportReasoningSummary')}</summary>\n\n${escapeHtmlText(seg.text)}\n\n</details>`;
    case 'tool': {
      const parts = [`> **${t('app.exportToolLabel')} · ${codeSpan(seg.name)}**`];
      if (seg.args !== '') parts.push(fenced(seg.args, 'json'));
      if (seg.result !== undefined) parts.push(fenced(seg.result));
      return parts.join('\n\n');
    }
  }
}

function messageMarkdown(m: ChatMessage, userLabel: string): string {
  switch (m.kind) {
    case 'user':
      return `### ${userLabel}\n\n${escapeRawHtml(m.text)}`;
    case 'assistant': {
      const body = m.segments.map(segmentMarkdown).filter((s) => s !== '').join('\n\n');
      return body === '' ? '### Varnosil' : `### Varnosil\n\n${body}`;
    }
    case 'error':
      return `### Error\n\n${escapeHtmlText(m.message)}`;
    case 'status':
    case 'warning':
      return '';
  }
}

/** The conversation as Markdown; empty when nothing in it is exported. */
export function formatConversationMarkdown(messages: readonly ChatMessage[], userLabel: string): string {
  return messages
    .map((m) => messageMarkdown(m, userLabel))
    .filter((b) => b !== '')
    .join('\n\n---\n\n');
}

const FILENAME_MAX = 200;

/** A title made safe as a file name; "session" when nothing usable is left. */
export function sanitizeFilename(title: string): string {
  const replaced = title.replace(/[<>:"/\\|?*\u0000-\u001f]/g, '_').replace(/^\.+/, '');
  const name = Array.from(replaced).slice(0, FILENAME_MAX).join('');
  return name === '' ? 'session' : name;
}

export function defaultExportFilename(title: string): string {
  return `${sanitizeFilename(title)}.md`;
}

/**
 * The text segments of the last assistant reply, joined by blank lines;
 * trimmed when `trim`. null when the conversation has no assistant reply.
 */
export function lastReplyText(messages: readonly ChatMessage[], trim: boolean): string | null {
  for (let i = messages.length - 1; i >= 0; i -= 1) {
    const m = messages[i];
    if (m.kind !== 'assistant') continue;
    const text = m.segments
      .filter((s) => s.kind === 'text')
      .map((s) => s.text)
      .join('\n\n');
    return trim ? text.trim() : text;
  }
  return null;
}

// ---------------------------------------------------------------------------
// Welcome suggestions

export type SuggestionAction<Row> = { kind: 'row'; row: Row } | { kind: 'send'; text: string };

/** A suggestion beginning with "/" runs the row named by its first word, when one exists; else it is sent. */
export function suggestionAction<Row extends { cmd: string }>(
  suggestion: string,
  rows: readonly Row[],
): SuggestionAction<Row> {
  if (suggestion.startsWith('/')) {
    const first = suggestion.split(/\s/, 1)[0];
    const row = rows.find((r) => r.cmd === first);
    if (row !== undefined) return { kind: 'row', row };
  }
  return { kind: 'send', text: suggestion };
}

// ---------------------------------------------------------------------------
// Keys of the shown tab

export interface TabKeyEvent {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  /** The key went to an input or a text area. */
  inTextField: boolean;
}

export interface TabKeyContext {
  busy: boolean;
  settingsOpen: boolean;
  aboutOpen: boolean;
  jobsOpen: boolean;
  workspaceOpen: boolean;
}

/** Every action cancels the key's default; `block_select_all` does nothing else. */
export type TabKeyAction =
  | 'block_select_all'
  | 'focus_composer'
  | 'new_chat'
  | 'toggle_workspace'
  | 'open_settings'
  | 'close_settings'
  | 'toggle_jobs'
  | 'abort';

/** Whether an event target is an input or a text area. */
export function isTextField(target: EventTarget | null): boolean {
  const tag = (target as { tagName?: unknown } | null)?.tagName;
  return tag === 'INPUT' || tag === 'TEXTAREA';
}

/** What a key pressed on the shown tab does; null leaves it alone. */
export function tabKeyAction(e: TabKeyEvent, c: TabKeyContext): TabKeyAction | null {
  if (e.ctrlKey || e.metaKey) {
    switch (e.key.toLowerCase()) {
      case 'a':
        return e.inTextField ? null : 'block_select_all';
      case 'l':
        return 'focus_composer';
      case 'n':
        return 'new_chat';
      case 'o':
        return 'toggle_workspace';
      case ',':
        return c.settingsOpen ? 'close_settings' : 'open_settings';
      case 'j':
        return 'toggle_jobs';
      default:
        return null;
    }
  }
  if (e.key !== 'Escape') return null;
  const dialogOpen = c.settingsOpen || c.aboutOpen || c.jobsOpen || c.workspaceOpen;
  return c.busy && !e.inTextField && !dialogOpen ? 'abort' : null;
}

// Pure rules behind the transcript's cards: what a tool call shows, how long
// texts are cut, which tone a card takes and how durations read.
import type { ActivePlan, ApprovalPrompt } from '../App/types';

/** Card tones; the stylesheet colours a card's head icon by them. */
export type CardTone = 'default' | 'success' | 'warning' | 'danger' | 'accent' | 'violet';

/** Approval tones; the stylesheet colours an approval card by them. */
export type ApprovalTone = 'ok' | 'warn' | 'danger' | 'info' | 'brand' | 'ghost';

export type StatusState = 'running' | 'done' | 'failed' | 'waiting';

export type ShellState = 'await' | 'running' | 'done' | 'failed';

export const ARGS_LIMIT = 600;
export const RESULT_LIMIT = 1200;

/** The first `limit` UTF-16 code units and "…" when the text is longer; else the text. */
export function truncateText(text: string, limit: number): string {
  return text.length > limit ? `${text.slice(0, limit)}…` : text;
}

/** The `command` field of a tool call's JSON arguments, or undefined. */
export function extractCommand(args: string): string | undefined {
  if (args === '') return undefined;
  let value: unknown;
  try {
    value = JSON.parse(args);
  } catch {
    return undefined;
  }
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return undefined;
  const command = (value as Record<string, unknown>).command;
  return typeof command === 'string' ? command : undefined;
}

/** The card tone of an approval prompt's tone: "error" is danger, "accent" is brand. */
export function mapTone(tone: string): ApprovalTone {
  if (tone === 'error') return 'danger';
  if (tone === 'accent') return 'brand';
  return tone as ApprovalTone;
}

export const SHELL_TOOLS: ReadonlySet<string> = new Set(['run_command', 'run_background']);
export const EDIT_TOOLS: ReadonlySet<string> = new Set(['edit_file', 'multi_edit']);

/** How one line of shell output is styled. */
export function shellLineTone(line: string): 'ok' | 'err' | 'plain' {
  if (line.startsWith('✓') || line.startsWith(' ✓')) return 'ok';
  if (line.startsWith('✗') || line.startsWith(' ✗') || line.toLowerCase().includes('error')) return 'err';
  return 'plain';
}

export function shellTone(state: ShellState): CardTone {
  if (state === 'failed') return 'danger';
  if (state === 'done') return 'success';
  return 'warning';
}

/** "1.23s" for a finished shell call; undefined when unknown or 0 (a replayed call). */
export function shellDuration(state: ShellState, durationMs: number | undefined): string | undefined {
  if (state !== 'done' && state !== 'failed') return undefined;
  if (durationMs === undefined || durationMs === 0) return undefined;
  return `${(durationMs / 1000).toFixed(2)}s`;
}

/** A shell call's state from its result and its pending approval. */
export function shellState(
  seg: { result?: string; ok?: boolean },
  hasApproval: boolean,
): ShellState {
  if (seg.result === undefined) return hasApproval ? 'await' : 'running';
  return seg.ok === false ? 'failed' : 'done';
}

export type ToolPhase = 'running' | 'failed' | 'done';

export function toolPhase(result: string | undefined, ok: boolean | undefined): ToolPhase {
  if (result === undefined) return 'running';
  return ok === false ? 'failed' : 'done';
}

export function toolTone(phase: ToolPhase): CardTone {
  if (phase === 'failed') return 'danger';
  if (phase === 'done') return 'success';
  return 'default';
}

/** "0 ms" and the like for a finished tool call whose duration is known. */
export function toolDuration(phase: ToolPhase, durationMs: number | undefined): string | undefined {
  if (phase === 'running' || durationMs === undefined) return undefined;
  return `${durationMs} ms`;
}

/** The summary's length with the locale's digit grouping. */
export function formatCharCount(n: number, locale?: string): string {
  return n.toLocaleString(locale);
}

// ---------------------------------------------------------------------------
// Reasoning text: paragraphs with `code` highlights and **bold**, nothing else.

export type ReasonNode =
  | { t: 'text'; s: string }
  | { t: 'hl'; c: ReasonNode[] }
  | { t: 'b'; c: ReasonNode[] };

const HL_RE = /`([^`]+)`/g;

/** `n` private-use characters that do not occur in `text`, to mark places in it. */
function freeMarks(text: string, n: number): string[] {
  const marks: string[] = [];
  for (let code = 0xe000; marks.length < n; code++) {
    const c = String.fromCodePoint(code);
    if (!text.includes(c)) marks.push(c);
  }
  return marks;
}

/** The reasoning text as paragraphs split at runs of two or more line feeds. */
export function parseReasoning(text: string): ReasonNode[][] {
  return text
    .split(/\n{2,}/)
    .filter((p) => p !== '')
    .map(parseParagraph);
}

function parseParagraph(paragraph: string): ReasonNode[] {
  // Each code span becomes one mark, so that bold pairs match inside one span's text or
  // around whole spans, never across a span's edge.
  const [SPAN, B_OPEN, B_CLOSE] = freeMarks(paragraph, 3);
  const spans: string[] = [];
  const masked = paragraph.replace(HL_RE, (_m, code: string) => {
    spans.push(code);
    return SPAN;
  });
  const bold = new RegExp(`\\*\\*([^]*?[^*][^]*?)\\*\\*`, 'g');
  const marked = masked.replace(bold, `${B_OPEN}$1${B_CLOSE}`);
  const root: ReasonNode[] = [];
  const stack: ReasonNode[][] = [];
  const top = () => (stack.length > 0 ? stack[stack.length - 1] : root);
  let buf = '';
  let span = 0;
  const flush = () => {
    if (buf !== '') top().push({ t: 'text', s: buf });
    buf = '';
  };
  for (const ch of marked) {
    if (ch === SPAN) {
      flush();
      top().push({ t: 'hl', c: parseParagraph(spans[span++]) });
    } else if (ch === B_OPEN) {
      flush();
      const node: ReasonNode = { t: 'b', c: [] };
      top().push(node);
      stack.push(node.c);
    } else if (ch === B_CLOSE) {
      flush();
      stack.pop();
    } else {
      buf += ch;
    }
  }
  flush();
  return root;
}

// ---------------------------------------------------------------------------
// Approval prompts

/** The label of the first action of `kind` in the prompt, if any. */
export function actionLabel(prompt: ApprovalPrompt, kind: string): string | undefined {
  return prompt.actions?.find((a) => a.kind === kind)?.label;
}

export function promptPrefix(prompt: ApprovalPrompt): string {
  const prefix = prompt.data?.prefix;
  return typeof prefix === 'string' ? prefix : '';
}

export function promptIntent(prompt: ApprovalPrompt): string {
  const intent = prompt.data?.intent;
  return typeof intent === 'string' ? intent : 'read';
}

// ---------------------------------------------------------------------------
// Plans

export type TaskStepState = 'queued' | 'running' | 'done';

export interface TaskStepView {
  n: string;
  state: TaskStepState;
  label: string;
  hint?: string;
}

export function activePlanToTaskSteps(plan: ActivePlan): TaskStepView[] {
  const done = new Set(plan.completedStepIds);
  const count = plan.completedStepIds.length;
  return plan.steps.map((step, i) => ({
    n: String(i + 1),
    state: done.has(step.id) ? 'done' : i === count ? 'running' : 'queued',
    label: step.title,
    hint: step.action,
  }));
}

export interface PlanProgress {
  step: number;
  total: number;
  /** 0 to 100. */
  percent: number;
  /** The title of the first step not yet completed. */
  nextTitle?: string;
}

export function planProgress(plan: ActivePlan): PlanProgress {
  const total = plan.steps.length === 0 ? 1 : plan.steps.length;
  const done = plan.completedStepIds.length;
  const next = plan.steps.find((s) => !plan.completedStepIds.includes(s.id));
  return {
    step: Math.min(done + 1, total),
    total,
    percent: (done / total) * 100,
    nextTitle: next?.title,
  };
}

/** Done rows, all rows and the done share in percent (0 without rows). */
export function taskProgress(steps: readonly TaskStepView[]): { done: number; total: number; percent: number } {
  const done = steps.filter((s) => s.state === 'done').length;
  return { done, total: steps.length, percent: steps.length === 0 ? 0 : (done / steps.length) * 100 };
}

// ---------------------------------------------------------------------------
// Messages


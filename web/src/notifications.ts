// System notifications for new approval requests and long finished turns, and the
// in-window "Task complete" toast shown instead while the window has the focus and the
// tab is the shown one.
import { useEffect, useRef } from 'react';
import { derivePrefix } from '@varnosil/core-utils';
import type { RequestLists } from './App/state-ops';
import type { State } from './App/types';
import { t } from './i18n';
import {
  isPermissionGranted,
  requestPermission,
  sendNotification,
  type PermissionState,
} from './platform/notification';
import { getCurrentWindow } from './platform/window';
import { TASK_COMPLETE_TOAST_MS } from './ui/toast';

/** The shortest busy period whose end is announced. */
export const COMPLETION_NOTIFY_MIN_MS = 15000;

/** A tab's open requests, reduced to what a notification needs, each list in the tab's order. */
export interface ApprovalSnapshot {
  confirms: ReadonlyArray<{ id: number; command: string }>;
  pathAccess: ReadonlyArray<{ id: number; path: string; intent: 'read' | 'write' }>;
  choices: ReadonlyArray<{ id: number; question: string }>;
  plans: ReadonlyArray<{ id: number; summary?: string; plan: string }>;
  checkpoints: ReadonlyArray<{ id: number; title?: string; result: string }>;
  revisions: ReadonlyArray<{ id: number; summary?: string; reason: string }>;
}

export interface DesktopNotification {
  kind: 'approval' | 'turn_complete';
  title: string;
  /** Plain text. */
  body: string;
}

/** The platform operations a dispatch needs; each may reject. */
export interface DesktopNotificationOps {
  isFocused(): Promise<boolean>;
  isPermissionGranted(): Promise<boolean>;
  requestPermission(): Promise<PermissionState>;
  send(notification: { title: string; body: string }): Promise<void>;
}

/** Whether the permission prompt was shown already. */
export interface PermissionMark {
  asked: boolean;
}

/** Lives as long as the page: a reload asks again when permission is still missing. */
const pagePermission: PermissionMark = { asked: false };

export const platformNotificationOps: DesktopNotificationOps = {
  isFocused: () => getCurrentWindow().isFocused(),
  isPermissionGranted: () => isPermissionGranted(),
  requestPermission: () => requestPermission(),
  send: ({ title, body }) => sendNotification({ title, body }),
};

export const EMPTY_SNAPSHOT: ApprovalSnapshot = {
  confirms: [],
  pathAccess: [],
  choices: [],
  plans: [],
  checkpoints: [],
  revisions: [],
};

/** The six lists of open requests. */
export type PendingLists = RequestLists;

export function snapshotFromState(state: PendingLists): ApprovalSnapshot {
  return {
    confirms: state.pendingConfirms.map(({ id, command }) => ({ id, command })),
    pathAccess: state.pendingPathAccess.map(({ id, path, intent }) => ({ id, path, intent })),
    choices: state.pendingChoices.map(({ id, question }) => ({ id, question })),
    plans: state.pendingPlans.map(({ id, summary, plan }) => ({ id, summary, plan })),
    checkpoints: state.pendingCheckpoints.map(({ id, title, result }) => ({ id, title, result })),
    revisions: state.pendingRevisions.map(({ id, summary, reason }) => ({ id, summary, reason })),
  };
}

export function totalPending(s: ApprovalSnapshot): number {
  return (
    s.confirms.length +
    s.pathAccess.length +
    s.choices.length +
    s.plans.length +
    s.checkpoints.length +
    s.revisions.length
  );
}

const last = <T>(list: ReadonlyArray<T>): T | undefined => list[list.length - 1];

/** The longest text a notification body carries for one value, "…" included. */
export const NOTIFY_TEXT_MAX = 120;

const RUNS_OF_BLANKS = /[\s\p{Cc}]+/gu;
const LONE_SURROGATE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;
const isHigh = (c: number): boolean => c >= 0xd800 && c <= 0xdbff;
const isLow = (c: number): boolean => c >= 0xdc00 && c <= 0xdfff;

/** One line: runs of white space and control characters as one blank, trimmed, well formed. */
export function oneLine(text: string): string {
  return text.replace(RUNS_OF_BLANKS, ' ').trim().replace(LONE_SURROGATE, '\uFFFD');
}

/**
 * `oneLine` of as much of `text`, from its start or its end, as a cut to NOTIFY_TEXT_MAX
 * needs: exact when it is that short, else longer than NOTIFY_TEXT_MAX. A megabyte of text
 * is not read whole.
 */
function lineFrom(text: string, end: 'start' | 'end'): string {
  for (let n = NOTIFY_TEXT_MAX * 4; ; n *= 2) {
    const whole = n >= text.length;
    const part = whole ? text : end === 'start' ? text.slice(0, n) : text.slice(-n);
    const line = oneLine(part);
    if (whole || line.length > NOTIFY_TEXT_MAX) return line;
  }
}

/** One line of at most NOTIFY_TEXT_MAX characters, cut at its end; a surrogate pair is never split. */
export function shortenText(text: string): string {
  const line = lineFrom(text, 'start');
  if (line.length <= NOTIFY_TEXT_MAX) return line;
  let cut = NOTIFY_TEXT_MAX - 1;
  if (isHigh(line.charCodeAt(cut - 1))) cut -= 1;
  return `${line.slice(0, cut).trimEnd()}…`;
}

/** Like `shortenText`, but cut at its start, so a path keeps its file name. */
export function shortenPath(path: string): string {
  const line = lineFrom(path, 'end');
  if (line.length <= NOTIFY_TEXT_MAX) return line;
  let from = line.length - (NOTIFY_TEXT_MAX - 1);
  if (isLow(line.charCodeAt(from))) from += 1;
  return `…${line.slice(from).trimStart()}`;
}

const ASSIGNMENT_NAME = /[A-Za-z_][A-Za-z0-9_]*=/y;
const BLANK = /\s/;

/** The end of a shell word's value starting at `i`: quotes, `$(…)` and escapes are kept together. */
function wordEnd(s: string, i: number): number {
  const n = s.length;
  let depth = 0;
  while (i < n && (depth > 0 || !BLANK.test(s[i]))) {
    const c = s[i];
    if (c === '\\') {
      i += 2;
    } else if (c === "'" || c === '`') {
      const close = s.indexOf(c, i + 1);
      i = close < 0 ? n : close + 1;
    } else if (c === '"') {
      let j = i + 1;
      while (j < n && s[j] !== '"') j += s[j] === '\\' ? 2 : 1;
      i = j < n ? j + 1 : n;
    } else if (c === '$' && s[i + 1] === '(') {
      depth += 1;
      i += 2;
    } else {
      if (c === ')' && depth > 0) depth -= 1;
      i += 1;
    }
  }
  return Math.min(i, n);
}

/** The command without its leading `NAME=value` words. */
export function withoutLeadingAssignments(command: string): string {
  let i = 0;
  for (;;) {
    while (i < command.length && BLANK.test(command[i])) i += 1;
    ASSIGNMENT_NAME.lastIndex = i;
    if (!ASSIGNMENT_NAME.test(command)) return command.slice(i);
    i = wordEnd(command, ASSIGNMENT_NAME.lastIndex);
  }
}

/**
 * What a notification shows of a shell command: its program, or its first two words for
 * the wrappers of `derivePrefix`, after any leading variable assignments; "" when nothing
 * is left. Arguments and values, which may hold tokens, stay out.
 */
export function maskedCommand(command: string): string {
  return shortenText(derivePrefix(withoutLeadingAssignments(command)));
}

/** Describes the last entry of the first non-empty list; null when nothing is pending. */
export function newestRequestNotification(s: ApprovalSnapshot): DesktopNotification | null {
  const approval = (title: string, body: string): DesktopNotification => ({
    kind: 'approval',
    title,
    body,
  });
  const confirm = last(s.confirms);
  if (confirm) {
    const program = maskedCommand(confirm.command);
    return approval(
      t('notifications.approvalTitle'),
      program === '' ? '' : t('notifications.commandBody', { command: program }),
    );
  }
  const access = last(s.pathAccess);
  if (access) {
    const key = access.intent === 'write' ? 'notifications.writeBody' : 'notifications.readBody';
    return approval(t('notifications.approvalTitle'), t(key, { path: shortenPath(access.path) }));
  }
  const choice = last(s.choices);
  if (choice) return approval(t('notifications.inputTitle'), shortenText(choice.question));
  const plan = last(s.plans);
  if (plan) return approval(t('notifications.planApprovalTitle'), shortenText(plan.summary ?? plan.plan));
  const checkpoint = last(s.checkpoints);
  if (checkpoint) {
    return approval(
      t('notifications.checkpointApprovalTitle'),
      shortenText(checkpoint.title ?? checkpoint.result),
    );
  }
  const revision = last(s.revisions);
  if (revision) {
    return approval(t('notifications.revisionTitle'), shortenText(revision.summary ?? revision.reason));
  }
  return null;
}

export interface TurnEndInput {
  wasBusy: boolean;
  isBusy: boolean;
  busyDurationMs: number;
  focused: boolean;
}

export interface DeriveInput extends TurnEndInput {
  previous: ApprovalSnapshot;
  current: ApprovalSnapshot;
}

const longTurnEnded = (i: Omit<TurnEndInput, 'focused'>): boolean =>
  i.wasBusy && !i.isBusy && i.busyDurationMs >= COMPLETION_NOTIFY_MIN_MS;

export function shouldShowCompletionToast(input: TurnEndInput): boolean {
  return input.focused && longTurnEnded(input);
}

/** The notifications due for one change of a tab; texts in the current language. */
export function deriveDesktopNotifications(input: DeriveInput): DesktopNotification[] {
  if (input.focused) return [];
  const out: DesktopNotification[] = [];
  if (totalPending(input.current) > totalPending(input.previous)) {
    const newest = newestRequestNotification(input.current);
    if (newest) out.push(newest);
  }
  if (longTurnEnded(input)) {
    out.push({
      kind: 'turn_complete',
      title: t('notifications.turnCompleteTitle'),
      body: t('notifications.turnCompleteBody'),
    });
  }
  return out;
}

/** Runs `op`; a rejection or a throw yields `fallback`. */
async function answerOr<T>(op: () => Promise<T>, fallback: T): Promise<T> {
  try {
    return await op();
  } catch {
    return fallback;
  }
}

/**
 * Sends the list unless the window has the focus or permission is missing. The
 * permission prompt is shown at most once per `permission` mark (by default once
 * per page); notifications that cannot be sent are dropped. A failing send does
 * not hold back the others.
 */
export async function dispatchDesktopNotifications(
  list: ReadonlyArray<DesktopNotification>,
  ops: DesktopNotificationOps,
  permission: PermissionMark = pagePermission,
): Promise<void> {
  if (list.length === 0) return;
  if (await answerOr(() => ops.isFocused(), true)) return;
  let granted = await answerOr(() => ops.isPermissionGranted(), false);
  if (!granted && !permission.asked) {
    permission.asked = true;
    const answer = await answerOr<PermissionState>(() => ops.requestPermission(), 'denied');
    granted = answer === 'granted';
  }
  if (!granted) return;
  const sends = list.map(({ title, body }) => answerOr(() => ops.send({ title, body }), undefined));
  await Promise.all(sends);
}

/** A tab's bookkeeping between two runs of its notification effect. */
export interface TabNotificationTracker {
  previous: ApprovalSnapshot;
  wasBusy: boolean;
  /** Milliseconds since the epoch when the current busy period began. */
  busySince: number | null;
}

export function initialNotificationTracker(): TabNotificationTracker {
  return { previous: EMPTY_SNAPSHOT, wasBusy: false, busySince: null };
}

export interface NotificationStep {
  /** The tracker for the next run. */
  next: TabNotificationTracker;
  previous: ApprovalSnapshot;
  current: ApprovalSnapshot;
  wasBusy: boolean;
  isBusy: boolean;
  busyDurationMs: number;
}

/** One run's bookkeeping: the busy period's length when it just ended, and the next tracker. */
export function advanceNotificationTracker(
  tracker: TabNotificationTracker,
  state: PendingLists & Pick<State, 'busy'>,
  now: number,
): NotificationStep {
  const current = snapshotFromState(state);
  const isBusy = state.busy;
  const busyDurationMs =
    tracker.wasBusy && !isBusy && tracker.busySince !== null ? now - tracker.busySince : 0;
  const busySince = isBusy ? (tracker.busySince ?? now) : null;
  return {
    next: { previous: current, wasBusy: isBusy, busySince },
    previous: tracker.previous,
    current,
    wasBusy: tracker.wasBusy,
    isBusy,
    busyDurationMs,
  };
}

/** Shows a toast in the tab; the tab's `flashToast` fits. */
export type ShowToast = (msg: string, options: { duration: number }) => void;

/** Where a step's announcements go. */
export interface NotificationTarget {
  showToast: ShowToast;
  ops: DesktopNotificationOps;
  /**
   * Whether the tab is the shown one. The window's focus counts only for the shown tab:
   * a hidden tab announces through system notifications also while the window is focused.
   */
  shown: boolean;
  permission?: PermissionMark;
}

/** Asks for the focus once, then shows the toast or sends the notifications the step calls for. */
export async function applyNotificationStep(step: NotificationStep, target: NotificationTarget): Promise<void> {
  const { showToast, ops, shown, permission = pagePermission } = target;
  const focused = shown && (await answerOr(() => ops.isFocused(), true));
  const input = { ...step, focused };
  if (shouldShowCompletionToast(input)) {
    showToast(t('app.toast.taskComplete'), { duration: TASK_COMPLETE_TOAST_MS });
  }
  await dispatchDesktopNotifications(
    deriveDesktopNotifications(input),
    { ...ops, isFocused: () => Promise.resolve(focused) },
    permission,
  );
}

/**
 * The tab controller's notification effect: runs whenever the tab's busy flag or one
 * of its pending lists changes, also while the tab is hidden. `shown` is read when the
 * effect runs; a change of it alone announces nothing.
 */
export function useDesktopNotifications(
  state: State,
  showToast: ShowToast,
  shown = true,
  ops: DesktopNotificationOps = platformNotificationOps,
): void {
  const tracker = useRef<TabNotificationTracker>(initialNotificationTracker());
  const latest = useRef({ showToast, ops, shown });
  latest.current = { showToast, ops, shown };

  const {
    busy,
    pendingConfirms,
    pendingPathAccess,
    pendingChoices,
    pendingPlans,
    pendingCheckpoints,
    pendingRevisions,
  } = state;

  useEffect(() => {
    const step = advanceNotificationTracker(
      tracker.current,
      {
        busy,
        pendingConfirms,
        pendingPathAccess,
        pendingChoices,
        pendingPlans,
        pendingCheckpoints,
        pendingRevisions,
      },
      Date.now(),
    );
    // Updated before the focus question, so a later run starts from this state.
    tracker.current = step.next;
    void applyNotificationStep(step, { ...latest.current });
  }, [
    busy,
    pendingConfirms,
    pendingPathAccess,
    pendingChoices,
    pendingPlans,
    pendingCheckpoints,
    pendingRevisions,
  ]);
}

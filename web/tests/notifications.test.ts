import { act, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { initialState } from '../src/App/state';
import type {
  ApprovalPrompt,
  PendingCheckpoint,
  PendingChoice,
  PendingConfirm,
  PendingPathAccess,
  PendingPlan,
  PendingRevision,
  State,
} from '../src/App/types';
import { setLang } from '../src/i18n';
import {
  advanceNotificationTracker,
  deriveDesktopNotifications,
  dispatchDesktopNotifications,
  EMPTY_SNAPSHOT,
  initialNotificationTracker,
  maskedCommand,
  shortenPath,
  shortenText,
  shouldShowCompletionToast,
  snapshotFromState,
  useDesktopNotifications,
  type ApprovalSnapshot,
  type DesktopNotification,
  type DesktopNotificationOps,
  type PermissionMark,
} from '../src/notifications';
import type { PermissionState } from '../src/platform/notification';

const APPROVAL = 'Varnosil is waiting for approval';
const DONE: DesktopNotification = {
  kind: 'turn_complete',
  title: 'Varnosil task complete',
  body: 'The current task finished and is ready for review.',
};

const prompt: ApprovalPrompt = { kind: 'shell', tone: 'accent', title: '', subtitle: '' };
const confirm = (id: number, command: string): PendingConfirm => ({
  id,
  kind: 'run_command',
  command,
  prompt,
});
const access = (id: number, path: string, intent: 'read' | 'write'): PendingPathAccess => ({
  id,
  path,
  intent,
  toolName: 'write_file',
  sandboxRoot: '/w',
  allowPrefix: '/w',
  prompt,
});
const choice = (id: number, question: string): PendingChoice => ({
  id,
  question,
  options: [],
  allowCustom: true,
});
const plan = (id: number, text: string, summary?: string): PendingPlan => ({ id, plan: text, summary });
const checkpoint = (id: number, result: string, title?: string): PendingCheckpoint => ({
  id,
  stepId: 's1',
  title,
  result,
  completed: 1,
  total: 3,
});
const revision = (id: number, reason: string, summary?: string): PendingRevision => ({
  id,
  reason,
  remainingSteps: [],
  summary,
});

function tab(patch: Partial<State> = {}): State {
  return { ...initialState(), ...patch };
}
const snap = (patch: Partial<State>): ApprovalSnapshot => snapshotFromState(tab(patch));

const idle = { wasBusy: false, isBusy: false, busyDurationMs: 0 };

afterEach(() => {
  setLang('en');
  vi.restoreAllMocks();
});

describe('deriveDesktopNotifications: new requests', () => {
  const cases: Array<[string, Partial<State>, Partial<State>, Array<[string, string]>]> = [
    ['a shell confirmation', {}, { pendingConfirms: [confirm(1, 'npm test')] }, [[APPROVAL, 'Command: npm test']]],
    ['a write access', {}, { pendingPathAccess: [access(1, '/w/a.ts', 'write')] }, [[APPROVAL, 'Write: /w/a.ts']]],
    ['a read access', {}, { pendingPathAccess: [access(1, '/etc/hosts', 'read')] }, [[APPROVAL, 'Read: /etc/hosts']]],
    ['a choice', {}, { pendingChoices: [choice(1, 'Which branch?')] }, [['Varnosil is waiting for input', 'Which branch?']]],
    ['a plan with a summary', {}, { pendingPlans: [plan(1, '# Long plan', 'Refactor io')] },
      [['Varnosil is waiting for plan approval', 'Refactor io']]],
    ['a plan without a summary', {}, { pendingPlans: [plan(1, '# Long plan')] },
      [['Varnosil is waiting for plan approval', '# Long plan']]],
    ['a checkpoint with a title', {}, { pendingCheckpoints: [checkpoint(1, 'tests pass', 'Step 1')] },
      [['Varnosil is waiting for checkpoint approval', 'Step 1']]],
    ['a checkpoint without a title', {}, { pendingCheckpoints: [checkpoint(1, 'tests pass')] },
      [['Varnosil is waiting for checkpoint approval', 'tests pass']]],
    ['a revision with a summary', {}, { pendingRevisions: [revision(1, 'API changed', 'Drop step 3')] },
      [['Varnosil proposed a plan revision', 'Drop step 3']]],
    ['a revision without a summary', {}, { pendingRevisions: [revision(1, 'API changed')] },
      [['Varnosil proposed a plan revision', 'API changed']]],
    ['the last of several new confirmations', {}, { pendingConfirms: [confirm(1, 'ls'), confirm(2, 'make')] },
      [[APPROVAL, 'Command: make']]],
    ['a plan arriving beside a waiting confirmation describes the confirmation',
      { pendingConfirms: [confirm(1, 'rm -rf build')] },
      { pendingConfirms: [confirm(1, 'rm -rf build')], pendingPlans: [plan(2, 'p', 'New plan')] },
      [[APPROVAL, 'Command: rm']]],
    ['one request resolved and another arriving between runs', { pendingConfirms: [confirm(1, 'ls')] },
      { pendingChoices: [choice(2, 'Continue?')] }, []],
    ['a resolved request', { pendingConfirms: [confirm(1, 'ls')] }, {}, []],
    ['an unchanged list', { pendingChoices: [choice(1, 'Q?')] }, { pendingChoices: [choice(1, 'Q?')] }, []],
    ['model text kept as plain text, placeholders inside it untouched', {},
      { pendingChoices: [choice(1, 'Use <b>{path}</b> & {command}?')] },
      [['Varnosil is waiting for input', 'Use <b>{path}</b> & {command}?']]],
    ['a command of assignments only', {}, { pendingConfirms: [confirm(1, 'TOKEN=sk-1 ')] }, [[APPROVAL, '']]],
  ];

  it.each(cases)('%s', (_name, before, after, expected) => {
    const list = deriveDesktopNotifications({
      previous: snap(before),
      current: snap(after),
      ...idle,
      focused: false,
    });
    expect(list).toEqual(expected.map(([title, body]) => ({ kind: 'approval', title, body })));
  });

  it('sends nothing while the window is focused', () => {
    const list = deriveDesktopNotifications({
      previous: EMPTY_SNAPSHOT,
      current: snap({ pendingConfirms: [confirm(1, 'ls')] }),
      wasBusy: true,
      isBusy: false,
      busyDurationMs: 60_000,
      focused: true,
    });
    expect(list).toEqual([]);
  });

  it('takes the texts in the language current when the notification is built', () => {
    const current = snap({ pendingConfirms: [confirm(1, 'ls')] });
    setLang('de');
    const list = deriveDesktopNotifications({ previous: EMPTY_SNAPSHOT, current, ...idle, focused: false });
    expect(list).toEqual([{ kind: 'approval', title: 'Varnosil wartet auf Freigabe', body: 'Befehl: ls' }]);
  });
});

describe('what a notification body shows of a value', () => {
  // Arguments and assigned values may hold tokens: only the program stays.
  it.each([
    ["GITHUB_TOKEN=ghp_abc curl -H 'Authorization: Bearer sk-live' https://x", 'curl'],
    ['git commit -m "token sk-1"', 'git commit'],
    ['docker login -u me -p hunter2', 'docker login'],
    ['A="x y" B=\'p q\' C=$(cat ~/.key | tr -d " ") D=`pass show k` E=a\\ b  ls -la', 'ls'],
    ['\tPATH=/opt/bin:$PATH\n npm run build --token=t', 'npm run'],
    ['_X1=1 make deploy', 'make deploy'],
    ['1A=b curl', '1A=b'],
    ['./run.sh NAME=value', './run.sh'],
    ['FOO=bar', ''],
    ['FOO="never closed curl -u u:p', ''],
    ['   ', ''],
  ])('command %j shows %j', (command, shown) => {
    expect(maskedCommand(command)).toBe(shown);
  });

  const pair = '\u{1F600}';
  it.each([
    ['one line, blanks and control characters as one blank', ' a\n\n b\t\u0007c\r\n', 'a b c'],
    ['a text of exactly 120 characters kept', 'x'.repeat(120), 'x'.repeat(120)],
    ['a longer text cut at 119 with "…"', 'y'.repeat(121), `${'y'.repeat(119)}…`],
    ['a pair at the cut kept whole', `${'z'.repeat(118)}${pair}tail`, `${'z'.repeat(118)}…`],
    ['a lone surrogate replaced', 'a\uD800b', 'a\uFFFDb'],
    ['long runs of blanks read past', `${' '.repeat(3000)}a${' \n'.repeat(5000)}b`, 'a b'],
    ['long text after long blanks', `${'\t'.repeat(3000)}${'y'.repeat(5000)}`, `${'y'.repeat(119)}…`],
  ])('text: %s', (_n, text, shown) => {
    expect(shortenText(text)).toBe(shown);
  });

  it.each([
    ['a short path unchanged', '/w/src/a.ts', '/w/src/a.ts'],
    ['a long path cut at its start', `/${'d/'.repeat(100)}file name.ts`, `…${`/${'d/'.repeat(100)}file name.ts`.slice(-119)}`],
    ['a pair at the cut kept whole', `x${pair}${'p'.repeat(118)}`, `…${'p'.repeat(118)}`],
    ['long blanks at its end', `/a/${'q'.repeat(300)}/f.ts${'\n'.repeat(4000)}`, `…${'q'.repeat(114)}/f.ts`],
  ])('path: %s', (_n, path, shown) => {
    expect(shortenPath(path)).toBe(shown);
    expect(shortenPath(path).length).toBeLessThanOrEqual(120);
  });

  it('cuts every kind of request text, and a path keeps its file name', () => {
    const long = `${'word '.repeat(200_000)}end`;
    const bodies = [
      snap({ pendingChoices: [choice(1, long)] }),
      snap({ pendingPlans: [plan(1, long)] }),
      snap({ pendingPlans: [plan(1, 'p', long)] }),
      snap({ pendingCheckpoints: [checkpoint(1, long)] }),
      snap({ pendingCheckpoints: [checkpoint(1, 'r', long)] }),
      snap({ pendingRevisions: [revision(1, long)] }),
      snap({ pendingRevisions: [revision(1, 'r', long)] }),
    ].map((current) => deriveDesktopNotifications({ previous: EMPTY_SNAPSHOT, current, ...idle, focused: false })[0].body);
    for (const body of bodies) expect(body).toBe(`${'word '.repeat(23)}word…`);
    const [{ body }] = deriveDesktopNotifications({
      previous: EMPTY_SNAPSHOT,
      current: snap({ pendingPathAccess: [access(1, `/${'deep/'.repeat(50)}keep-me.ts`, 'write')] }),
      ...idle,
      focused: false,
    });
    expect(body).toMatch(/^Write: ….*\/keep-me\.ts$/);
    expect(body.length).toBe('Write: '.length + 120);
  });
});

describe('finished turns', () => {
  const cases: Array<[string, boolean, boolean, number, boolean]> = [
    // name, wasBusy, isBusy, busyDurationMs, announced
    ['a turn of 14.9 s', true, false, 14_900, false],
    ['a turn one millisecond short', true, false, 14_999, false],
    ['a turn of exactly 15 s', true, false, 15_000, true],
    ['a turn of two minutes', true, false, 120_000, true],
    ['a tab still busy', true, true, 0, false],
    ['a tab that was not busy', false, false, 30_000, false],
  ];

  it.each(cases)('%s: system notification only when unfocused', (_n, wasBusy, isBusy, ms, announced) => {
    const base = { previous: EMPTY_SNAPSHOT, current: EMPTY_SNAPSHOT, wasBusy, isBusy, busyDurationMs: ms };
    expect(deriveDesktopNotifications({ ...base, focused: false })).toEqual(announced ? [DONE] : []);
    expect(shouldShowCompletionToast({ ...base, focused: false })).toBe(false);
  });

  it.each(cases)('%s: toast only when focused', (_n, wasBusy, isBusy, ms, announced) => {
    const base = { previous: EMPTY_SNAPSHOT, current: EMPTY_SNAPSHOT, wasBusy, isBusy, busyDurationMs: ms };
    expect(shouldShowCompletionToast({ ...base, focused: true })).toBe(announced);
    expect(deriveDesktopNotifications({ ...base, focused: true })).toEqual([]);
  });

  it('a new request and a long turn ending together: the request first', () => {
    const list = deriveDesktopNotifications({
      previous: EMPTY_SNAPSHOT,
      current: snap({ pendingChoices: [choice(1, 'Q?')] }),
      wasBusy: true,
      isBusy: false,
      busyDurationMs: 15_000,
      focused: false,
    });
    expect(list.map((n) => n.kind)).toEqual(['approval', 'turn_complete']);
  });
});

describe('advanceNotificationTracker', () => {
  it('measures a busy period from the first busy run to the first idle run', () => {
    let tr = initialNotificationTracker();
    const steps = [
      { busy: true, at: 1_000 },
      { busy: true, at: 9_000 },
      { busy: false, at: 16_000 },
      { busy: false, at: 40_000 },
    ].map(({ busy, at }) => {
      const step = advanceNotificationTracker(tr, tab({ busy }), at);
      tr = step.next;
      return [step.wasBusy, step.isBusy, step.busyDurationMs];
    });
    expect(steps).toEqual([
      [false, true, 0],
      [true, true, 0],
      [true, false, 15_000],
      [false, false, 0],
    ]);
    expect(tr.busySince).toBeNull();
  });

  it('hands over the previous snapshot and stores the current one', () => {
    const first = advanceNotificationTracker(initialNotificationTracker(), tab({ pendingConfirms: [confirm(1, 'ls')] }), 0);
    expect(first.previous).toEqual(EMPTY_SNAPSHOT);
    const second = advanceNotificationTracker(first.next, tab(), 1);
    expect(second.previous.confirms).toEqual([{ id: 1, command: 'ls' }]);
    expect(second.current).toEqual(EMPTY_SNAPSHOT);
  });
});

interface FakeOps extends DesktopNotificationOps {
  sent: Array<{ title: string; body: string }>;
}

function fakeOps(o: {
  focused?: boolean | Error;
  granted?: boolean | Error;
  answer?: PermissionState | Error;
  failSend?: (title: string) => 'reject' | 'throw' | undefined;
} = {}): FakeOps {
  const answer = <T>(v: T | Error): Promise<T> => (v instanceof Error ? Promise.reject(v) : Promise.resolve(v));
  const sent: FakeOps['sent'] = [];
  return {
    sent,
    isFocused: vi.fn(() => answer(o.focused ?? false)),
    isPermissionGranted: vi.fn(() => answer(o.granted ?? true)),
    requestPermission: vi.fn(() => answer(o.answer ?? 'granted')),
    send: vi.fn((n: { title: string; body: string }) => {
      const failure = o.failSend?.(n.title);
      if (failure === 'throw') throw new Error('no service');
      if (failure === 'reject') return Promise.reject('no notification service');
      sent.push(n);
      return Promise.resolve();
    }),
  };
}

const note = (title: string): DesktopNotification => ({ kind: 'approval', title, body: `${title} body` });

describe('dispatchDesktopNotifications', () => {
  it('an empty list asks nothing', async () => {
    const ops = fakeOps();
    await dispatchDesktopNotifications([], ops, { asked: false });
    expect(ops.isFocused).not.toHaveBeenCalled();
    expect(ops.isPermissionGranted).not.toHaveBeenCalled();
  });

  it.each<[string, boolean | Error]>([
    ['the window is focused', true],
    ['the focus question fails', new Error('no window')],
  ])('sends nothing when %s', async (_n, focused) => {
    const ops = fakeOps({ focused });
    await dispatchDesktopNotifications([note('a')], ops, { asked: false });
    expect(ops.sent).toEqual([]);
    expect(ops.isPermissionGranted).not.toHaveBeenCalled();
  });

  it('with permission sends each notification in order, title and body only', async () => {
    const ops = fakeOps();
    await dispatchDesktopNotifications([note('a'), DONE], ops, { asked: false });
    expect(ops.sent).toEqual([
      { title: 'a', body: 'a body' },
      { title: DONE.title, body: DONE.body },
    ]);
    expect(ops.requestPermission).not.toHaveBeenCalled();
  });

  it.each<[string, boolean | Error, PermissionState | Error, boolean]>([
    ['granted at the prompt', false, 'granted', true],
    ['denied at the prompt', false, 'denied', false],
    ['prompt dismissed', false, 'default', false],
    ['the prompt fails', false, new Error('plugin missing'), false],
    ['the permission question fails, then granted at the prompt', new Error('x'), 'granted', true],
  ])('missing permission, %s', async (_n, granted, answer, sends) => {
    const ops = fakeOps({ granted, answer });
    const mark: PermissionMark = { asked: false };
    await dispatchDesktopNotifications([note('a')], ops, mark);
    expect(ops.requestPermission).toHaveBeenCalledTimes(1);
    expect(mark.asked).toBe(true);
    expect(ops.sent.length).toBe(sends ? 1 : 0);
  });

  it('after a refused prompt, later notifications are dropped without asking again', async () => {
    const ops = fakeOps({ granted: false, answer: 'denied' });
    const mark: PermissionMark = { asked: false };
    await dispatchDesktopNotifications([note('a')], ops, mark);
    await dispatchDesktopNotifications([note('b')], ops, mark);
    await dispatchDesktopNotifications([DONE], ops, mark);
    expect(ops.requestPermission).toHaveBeenCalledTimes(1);
    expect(ops.isPermissionGranted).toHaveBeenCalledTimes(3);
    expect(ops.sent).toEqual([]);
  });

  it('two dispatches at the same moment show the prompt once', async () => {
    const ops = fakeOps({ granted: false, answer: 'denied' });
    const mark: PermissionMark = { asked: false };
    await Promise.all([
      dispatchDesktopNotifications([note('a')], ops, mark),
      dispatchDesktopNotifications([note('b')], ops, mark),
    ]);
    expect(ops.requestPermission).toHaveBeenCalledTimes(1);
  });

  it.each<['reject' | 'throw']>([['reject'], ['throw']])(
    'a send that fails (%s) does not stop the others',
    async (how) => {
      const ops = fakeOps({ failSend: (title) => (title === 'b' ? how : undefined) });
      await expect(
        dispatchDesktopNotifications([note('a'), note('b'), note('c')], ops, { asked: false }),
      ).resolves.toBeUndefined();
      expect(ops.send).toHaveBeenCalledTimes(3);
      expect(ops.sent.map((n) => n.title)).toEqual(['a', 'c']);
    },
  );
});

const settle = () => act(() => new Promise<void>((r) => setTimeout(r, 0)));

function mountTab(ops: DesktopNotificationOps, initial: State = tab(), shown = true) {
  const toast = vi.fn();
  const hook = renderHook(({ state, shown }) => useDesktopNotifications(state, toast, shown, ops), {
    initialProps: { state: initial, shown },
  });
  const update = async (state: State) => {
    hook.rerender({ state, shown });
    await settle();
  };
  return { toast, update, hook };
}

describe('useDesktopNotifications', () => {
  it('announces a request once, however often the tab renders', async () => {
    const ops = fakeOps();
    const { update } = mountTab(ops);
    await settle();
    const waiting = tab({ pendingConfirms: [confirm(7, 'make')] });
    await update(waiting);
    await update({ ...waiting, messages: [{ kind: 'status', text: 'x' }] });
    await update({ ...waiting, pendingConfirms: [...waiting.pendingConfirms] });
    expect(ops.sent).toEqual([{ title: APPROVAL, body: 'Command: make' }]);
  });

  it('a request that arrived while focused is not announced when the focus leaves', async () => {
    let focused = true;
    const ops = { ...fakeOps(), isFocused: () => Promise.resolve(focused) };
    const sent = vi.spyOn(ops, 'send');
    const { update } = mountTab(ops);
    await settle();
    const waiting = tab({ pendingChoices: [choice(1, 'Q?')] });
    await update(waiting);
    focused = false;
    await update({ ...waiting, pendingChoices: [...waiting.pendingChoices] });
    await update({ ...waiting, busy: true });
    expect(sent).not.toHaveBeenCalled();
  });

  it.each<[string, boolean | Error, number, boolean, boolean]>([
    // name, focus answer, turn length, toast, notification
    ['a short turn, unfocused', false, 14_900, false, false],
    ['a long turn, unfocused', false, 15_000, false, true],
    ['a long turn, focused', true, 15_000, true, false],
    ['a long turn, focus question failing', new Error('gone'), 20_000, true, false],
  ])('%s', async (_n, focused, length, toasted, notified) => {
    const ops = fakeOps({ focused });
    const clock = vi.spyOn(Date, 'now').mockReturnValue(100_000);
    const { update, toast } = mountTab(ops);
    await settle();
    await update(tab({ busy: true }));
    clock.mockReturnValue(100_000 + length);
    await update(tab({ busy: false, messages: [{ kind: 'error', id: 'e1', message: 'aborted' }] }));
    expect(toast.mock.calls).toEqual(toasted ? [['Task complete', { duration: 2400 }]] : []);
    expect(ops.sent).toEqual(notified ? [{ title: DONE.title, body: DONE.body }] : []);
  });

  it('a hidden tab announces its request and its long turn while the window is focused, without a toast', async () => {
    const ops = fakeOps({ focused: true });
    const clock = vi.spyOn(Date, 'now').mockReturnValue(100_000);
    const { update, toast } = mountTab(ops, tab(), false);
    await settle();
    await update(tab({ busy: true, pendingConfirms: [confirm(1, 'TOKEN=x curl https://x')] }));
    clock.mockReturnValue(120_000);
    await update(tab({ busy: false }));
    expect(ops.sent).toEqual([
      { title: APPROVAL, body: 'Command: curl' },
      { title: DONE.title, body: DONE.body },
    ]);
    expect(toast).not.toHaveBeenCalled();
    expect(ops.isFocused).not.toHaveBeenCalled();
  });

  it('keeps the newest state when an earlier focus answer is still pending', async () => {
    const answers: Array<(v: boolean) => void> = [];
    const ops = { ...fakeOps(), isFocused: () => new Promise<boolean>((r) => answers.push(r)) };
    const sent = vi.spyOn(ops, 'send');
    const { update } = mountTab(ops);
    const one = tab({ pendingConfirms: [confirm(1, 'a')] });
    const two = tab({ pendingConfirms: [confirm(1, 'a')], busy: true });
    await update(one);
    await update(two);
    await act(async () => {
      for (const answer of answers) answer(false);
      await new Promise((r) => setTimeout(r, 0));
    });
    expect(sent.mock.calls.map(([n]) => n.body)).toEqual(['Command: a']);
  });

  it('all tabs of a page share one permission prompt', async () => {
    vi.resetModules();
    const fresh = await import('../src/notifications');
    const ops = fakeOps({ granted: false, answer: 'denied' });
    const tabs = [0, 1].map(() =>
      renderHook(({ state }) => fresh.useDesktopNotifications(state, () => {}, true, ops), {
        initialProps: { state: tab() },
      }),
    );
    await settle();
    for (const [i, h] of tabs.entries()) {
      h.rerender({ state: tab({ pendingConfirms: [confirm(i, 'x')] }) });
      await settle();
    }
    expect(ops.requestPermission).toHaveBeenCalledTimes(1);
    expect(ops.send).not.toHaveBeenCalled();
  });
});

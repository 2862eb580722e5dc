import { describe, expect, it } from 'vitest';
import type { AssistantSegment, ChatMessage } from '../src/App/types';
import {
  assistantCopyText,
  buildJumpItems,
  buildRows,
  closestIndex,
  RowBuilder,
  SEGMENTS_PER_ROW,
  dotView,
  firstPlacement,
  fmtElapsed,
  hasOpenShellCall,
  isAtBottom,
  nearestScrollTop,
  offsetToSave,
  orderPendingRequests,
  parseSavedOffset,
  pendingRequestKey,
  shouldShowJumpButton,
} from '../src/ui/thread-logic';

const user = (turn: number, text = `q${turn}`): ChatMessage => ({ kind: 'user', text, clientId: `c${turn}`, turn });
const reply = (turn: number, segments: AssistantSegment[] = []): ChatMessage => ({
  kind: 'assistant',
  turn,
  segments,
  pending: false,
});
const status = (text: string): ChatMessage => ({ kind: 'status', text });
const warning = (id: string): ChatMessage => ({ kind: 'warning', id, text: 'w', severity: 'high' });
const error = (id: string): ChatMessage => ({ kind: 'error', id, message: 'boom' });

describe('turn dividers', () => {
  it.each<[string, ChatMessage[], (string | undefined)[]]>([
    ['only the opening user message of a turn pair', [user(1), reply(1), user(2)], ['turn 1', undefined, undefined]],
    ['two user messages in a row both', [user(1), user(2)], ['turn 1', 'turn 2']],
    ['none after a status, error or warning', [status('s'), user(1), error('e'), user(2), warning('w'), user(3)], [
      undefined,
      undefined,
      undefined,
      undefined,
      undefined,
      undefined,
    ]],
  ])('%s', (_name, messages, dividers) => {
    expect(buildRows(messages, true).map((r) => r.divider)).toEqual(dividers);
  });

  it('a hidden warning still separates two user messages', () => {
    const rows = buildRows([user(1), warning('w'), user(2)], false);
    expect(rows.map((r) => [r.message.kind, r.divider])).toEqual([
      ['user', 'turn 1'],
      ['user', undefined],
    ]);
  });
});

describe('rows', () => {
  it.each<[boolean | undefined, number]>([
    [false, 2],
    [true, 3],
    [undefined, 3],
  ])('showSystemEvents %s keeps %i rows; errors always stay', (show, count) => {
    const rows = buildRows([warning('w1'), error('e1'), status('s')], show);
    expect(rows).toHaveLength(count);
    expect(rows.some((r) => r.message.kind === 'error')).toBe(true);
  });

  it('keys are unique and survive a delta that replaces one reply', () => {
    const s1 = status('a');
    const s2 = status('a');
    const before = [user(1), reply(1), s1, s2, warning('w'), error('e')];
    const keys = buildRows(before, true).map((r) => r.key);
    expect(new Set(keys).size).toBe(keys.length);
    const after = [...before];
    after[1] = reply(1, [{ kind: 'text', text: 'more' }]);
    expect(buildRows(after, true).map((r) => r.key)).toEqual(keys);
  });

  // Each step's list is built by one builder that saw the steps before, and from scratch.
  it.each<[string, (ms: ChatMessage[]) => ChatMessage[]]>([
    ['append', (ms) => [...ms, user(9), reply(9)]],
    ['replace the last reply', (ms) => [...ms.slice(0, -1), reply(3, [{ kind: 'text', text: 'more' }])]],
    ['replace one in the middle', (ms) => ms.map((m, i) => (i === 2 ? reply(3) : m))],
    ['truncate', (ms) => ms.slice(0, 2)],
    ['clear', () => []],
    ['a duplicate turn', (ms) => [...ms, reply(3), user(3), reply(3)]],
    ['drop one in the middle', (ms) => ms.filter((_, i) => i !== 1)],
    ['a warning whose id looks like a suffixed key', (ms) => [warning('x#1'), warning('x'), warning('x'), ...ms, warning('x#1')]],
  ])('kept rows after %s equal a fresh build', (_name, edit) => {
    const start = [user(1), reply(1), reply(3), warning('w'), user(2), reply(3)];
    const builder = new RowBuilder();
    builder.build(start, true);
    const next = edit(start);
    const once = builder.build(next, true);
    expect(once).toEqual(buildRows(next, true));
    expect(new Set(once.map((r) => r.key)).size).toBe(once.length);
    const again = edit(next);
    expect(builder.build(again, true)).toEqual(buildRows(again, true));
    expect(builder.build(again, false)).toEqual(buildRows(again, false));
  });

  it('a reply of many segments becomes rows of runs; a change in the last run keeps the others', () => {
    const call = (i: number): AssistantSegment => ({ kind: 'tool', callId: `c${i}`, name: 'read_file', args: '{}', startedAt: 0, result: 'x' });
    const segs = Array.from({ length: 2 * SEGMENTS_PER_ROW + 3 }, (_, i) => call(i));
    const builder = new RowBuilder();
    const before = builder.build([user(1), reply(1, segs)], true);
    expect(before.map((r) => [r.part?.segments.length, r.part?.last])).toEqual([
      [undefined, undefined],
      [SEGMENTS_PER_ROW, false],
      [SEGMENTS_PER_ROW, false],
      [3, true],
    ]);
    expect(before.slice(1).flatMap((r) => r.part!.segments)).toEqual(segs);
    const grown = [...segs.slice(0, -1), { ...segs[segs.length - 1], result: 'y' }, call(99)];
    const after = builder.build([user(1), reply(1, grown)], true);
    expect(after.map((r) => r.key)).toEqual(before.map((r) => r.key));
    expect(after[1].part!.segments).toBe(before[1].part!.segments);
    expect(after[2].part!.segments).toBe(before[2].part!.segments);
    expect(after[3].part!.segments).toEqual(grown.slice(2 * SEGMENTS_PER_ROW));
    expect(after).toEqual(buildRows([user(1), reply(1, grown)], true));
  });

  it('10,000 messages of one turn get unique keys', () => {
    const ms = Array.from({ length: 10000 }, (_, i) => (i % 2 ? reply(1) : user(1, `q${i}`)));
    const keys = buildRows(ms, true).map((r) => r.key);
    expect(new Set(keys).size).toBe(ms.length);
    expect(keys.slice(1, 6).filter((_, i) => i % 2 === 0)).toEqual(['a:1', 'a:1#1', 'a:1#2']);
  });

  it('a message prepended before a status row does not change the status row key', () => {
    const s = status('x');
    const k1 = buildRows([s], true)[0].key;
    const rows = buildRows([user(1), s], true);
    expect(rows[1].key).toBe(k1);
  });
});

describe('reply text and shell calls', () => {
  const tool = (name: string, result?: string): AssistantSegment => ({
    kind: 'tool',
    callId: 'c',
    name,
    args: '{}',
    startedAt: 0,
    result,
  });

  it('copies text segments joined by one blank line, without tools or reasoning', () => {
    expect(
      assistantCopyText([
        { kind: 'reasoning', text: 'hmm' },
        { kind: 'text', text: 'first' },
        tool('read_file', 'x'),
        { kind: 'text', text: 'second' },
      ]),
    ).toBe('first\n\nsecond');
  });

  it.each<[AssistantSegment[], boolean]>([
    [[tool('run_command')], true],
    [[tool('run_background')], true],
    [[tool('run_command', 'done')], false],
    [[tool('read_file')], false],
    [[{ kind: 'text', text: 'x' }], false],
  ])('open shell call in %j: %s', (segs, open) => {
    expect(hasOpenShellCall(segs)).toBe(open);
  });
});

describe('pending requests', () => {
  it('are ordered plans, checkpoints, revisions, shell, path, choices, each in arrival order', () => {
    const prompt = { title: '', tone: 'info' } as never;
    const ordered = orderPendingRequests({
      pendingChoices: [{ id: 9, question: '', options: [], allowCustom: false }],
      pendingPathAccess: [
        { id: 7, path: '', intent: 'read', toolName: '', sandboxRoot: '', allowPrefix: '', prompt },
      ],
      pendingConfirms: [
        { id: 5, kind: 'run_command', command: 'a', prompt },
        { id: 4, kind: 'run_command', command: 'b', prompt },
      ],
      pendingRevisions: [{ id: 3, reason: '', remainingSteps: [] }],
      pendingCheckpoints: [{ id: 2, stepId: 's', result: '', completed: 1, total: 2 }],
      pendingPlans: [{ id: 1, plan: 'p' }],
    });
    expect(ordered.map(pendingRequestKey)).toEqual([
      'plan:1',
      'checkpoint:2',
      'revision:3',
      'confirm:5',
      'confirm:4',
      'pathAccess:7',
      'choice:9',
    ]);
  });
});

describe('pinning', () => {
  const m = (scrollTop: number, clientHeight: number, scrollHeight: number) => ({ scrollTop, clientHeight, scrollHeight });

  it.each([
    [m(0, 500, 580), true],
    [m(0, 500, 581), false],
    [m(420, 500, 1000), true],
    [m(419, 500, 1000), false],
    [null, true],
  ])('isAtBottom(%j) is %s', (metrics, at) => {
    expect(isAtBottom(metrics)).toBe(at);
  });

  it.each([
    [false, m(0, 500, 581), true],
    [false, m(0, 500, 580), false],
    [true, m(0, 500, 5000), false],
    [false, null, false],
  ])('unpinned %s with %j shows the jump button: %s', (pinned, metrics, shown) => {
    expect(shouldShowJumpButton(pinned as boolean, metrics)).toBe(shown);
  });

  it.each([
    [null, { pinned: true }],
    [50, { pinned: true }],
    [80, { pinned: true }],
    [81, { pinned: false, scrollTop: 81 }],
    [1500, { pinned: false, scrollTop: 1500 }],
  ])('first placement with saved offset %s', (saved, placement) => {
    expect(firstPlacement(saved)).toEqual(placement);
  });
});

describe('saved offsets', () => {
  it.each([
    [null, null],
    ['', null],
    ['abc', null],
    ['Infinity', null],
    ['NaN', null],
    ['1500', 1500],
    ['12.5', 12.5],
  ])('stored %j reads as %s', (raw, value) => {
    expect(parseSavedOffset(raw)).toBe(value);
  });

  it.each([
    [{ scrollTop: 920, clientHeight: 500, scrollHeight: 1500 }, null],
    [{ scrollTop: 1000, clientHeight: 500, scrollHeight: 1500 }, null],
    [{ scrollTop: 312.6, clientHeight: 500, scrollHeight: 1500 }, '313'],
    [{ scrollTop: 0, clientHeight: 500, scrollHeight: 1500 }, '0'],
  ])('a scroll ending at %j stores %j', (metrics, value) => {
    expect(offsetToSave(metrics)).toBe(value);
  });
});

describe('jump bar', () => {
  it('has one item per user message, text cut to 80 UTF-16 units', () => {
    const long = '😀'.repeat(50);
    const items = buildJumpItems([user(1, long), reply(1), status('s'), user(2, 'short')]);
    expect(items).toEqual([
      { turn: 1, text: long.slice(0, 80) },
      { turn: 2, text: 'short' },
    ]);
    expect(items[0].text.length).toBe(80);
  });

  it('hovering the third of five dots gives widths 14, 20, 32, 20, 14 with rippling delays', () => {
    const views = [0, 1, 2, 3, 4].map((i) => dotView(i, i === 4, 2));
    expect(views.map((v) => v.width)).toEqual([14, 20, 32, 20, 14]);
    expect(views.map((v) => v.d)).toEqual([2, 1, 0, 1, 2]);
    expect(views.map((v) => v.delayMs)).toEqual([40, 20, 0, 20, 40]);
  });

  it.each([
    [0, true, null, { width: 18, accent: true }],
    [0, false, null, { width: 12, accent: false }],
    [5, true, 0, { width: 18, accent: true }],
    [5, false, 0, { width: 12, accent: false }],
  ])('dot %i (active %s, hovered %s)', (i, active, hovered, want) => {
    const v = dotView(i, active, hovered);
    expect(v).toMatchObject(want);
    expect(v.d).toBeUndefined();
  });

  it.each([
    [[10, 30, 50], 29, 1],
    [[10, 30, 50], 20, 0],
    [[10, 30, 50], 1000, 2],
    [[], 5, -1],
  ])('closest middle of %j to %i is index %i', (middles, y, index) => {
    expect(closestIndex(middles, y)).toBe(index);
  });

  it.each([
    [50, 14, 0, 100, 0],
    [90, 14, 0, 100, 4],
    [10, 14, 20, 100, 10],
    [300, 14, 20, 100, 214],
  ])('item at %i (h %i) in view %i+%i scrolls to %i', (top, h, viewTop, viewH, want) => {
    expect(nearestScrollTop(top, h, viewTop, viewH)).toBe(want);
  });
});

describe('fmtElapsed', () => {
  it.each([
    [-250, '0.0s'],
    [0, '0.0s'],
    [3400, '3.4s'],
    [9990, '10.0s'],
    [10000, '10s'],
    [12345, '12s'],
    [65999, '65s'],
  ])('%i ms reads %s', (ms, text) => {
    expect(fmtElapsed(ms)).toBe(text);
  });
});

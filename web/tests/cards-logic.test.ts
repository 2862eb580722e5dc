import { describe, expect, it } from 'vitest';
import type { ActivePlan } from '../src/App/types';
import {
  activePlanToTaskSteps,
  extractCommand,
  mapTone,
  parseReasoning,
  planProgress,
  shellDuration,
  shellLineTone,
  taskProgress,
  toolDuration,
  truncateText,
} from '../src/ui/cards-logic';

describe('extractCommand', () => {
  it.each([
    ['', undefined],
    ['{"command":"npm test"}', 'npm test'],
    ['{"command":""}', ''],
    ['{"command":42}', undefined],
    ['{"cmd":"ls"}', undefined],
    ['["command"]', undefined],
    ['null', undefined],
    ['{"command":"ls"', undefined],
    ['ls -la', undefined],
  ])('%j gives %j', (args, expected) => {
    expect(extractCommand(args)).toBe(expected);
  });
});

describe('mapTone', () => {
  it.each([
    ['error', 'danger'],
    ['accent', 'brand'],
    ['warn', 'warn'],
    ['info', 'info'],
  ])('%s becomes %s', (tone, expected) => expect(mapTone(tone)).toBe(expected));
});

describe('truncateText', () => {
  it('keeps a text of exactly the limit and cuts one unit more', () => {
    expect(truncateText('a'.repeat(600), 600)).toBe('a'.repeat(600));
    expect(truncateText('a'.repeat(601), 600)).toBe(`${'a'.repeat(600)}…`);
  });
  it('counts UTF-16 code units', () => {
    expect(truncateText('😀😀', 2)).toBe('😀…');
  });
});

describe('shell output and durations', () => {
  it.each([
    ['3 passed', 'plain'],
    [' ✗ 1 failed', 'err'],
    ['✗ broken', 'err'],
    ['Error: boom', 'err'],
    ['no ERRORs here', 'err'],
    ['✓ ok', 'ok'],
    [' ✓ ok', 'ok'],
    ['  ✓ two blanks', 'plain'],
  ])('%j is %s', (line, tone) => expect(shellLineTone(line)).toBe(tone));

  it('shows seconds with two decimals only for finished calls with a known, non-zero duration', () => {
    expect(shellDuration('done', 1234)).toBe('1.23s');
    expect(shellDuration('failed', 50)).toBe('0.05s');
    expect(shellDuration('done', 0)).toBeUndefined();
    expect(shellDuration('done', undefined)).toBeUndefined();
    expect(shellDuration('running', 1234)).toBeUndefined();
  });

  it('shows a tool duration of 0 ms but none while running', () => {
    expect(toolDuration('done', 0)).toBe('0 ms');
    expect(toolDuration('failed', 17)).toBe('17 ms');
    expect(toolDuration('running', 5)).toBeUndefined();
    expect(toolDuration('done', undefined)).toBeUndefined();
  });
});

describe('parseReasoning', () => {
  it('splits paragraphs at two or more line feeds only', () => {
    expect(parseReasoning('a\nb\n\nc\n\n\n\nd')).toEqual([
      [{ t: 'text', s: 'a\nb' }],
      [{ t: 'text', s: 'c' }],
      [{ t: 'text', s: 'd' }],
    ]);
  });

  it('keeps tags as text and marks code and bold', () => {
    expect(parseReasoning('<b>x</b> `y` **z**')).toEqual([
      [
        { t: 'text', s: '<b>x</b> ' },
        { t: 'hl', c: [{ t: 'text', s: 'y' }] },
        { t: 'text', s: ' ' },
        { t: 'b', c: [{ t: 'text', s: 'z' }] },
      ],
    ]);
  });

  it('keeps a highlight inside a bold stretch', () => {
    expect(parseReasoning('**see `f` now**')).toEqual([
      [
        {
          t: 'b',
          c: [
            { t: 'text', s: 'see ' },
            { t: 'hl', c: [{ t: 'text', s: 'f' }] },
            { t: 'text', s: ' now' },
          ],
        },
      ],
    ]);
  });

  it.each([
    ['`a **b` c** d', [{ t: 'hl', c: [{ t: 'text', s: 'a **b' }] }, { t: 'text', s: ' c** d' }]],
    ['`**x**` y', [{ t: 'hl', c: [{ t: 'b', c: [{ t: 'text', s: 'x' }] }] }, { t: 'text', s: ' y' }]],
    ['a **b `c` d** e', [{ t: 'text', s: 'a ' }, { t: 'b', c: [{ t: 'text', s: 'b ' }, { t: 'hl', c: [{ t: 'text', s: 'c' }] }, { t: 'text', s: ' d' }] }, { t: 'text', s: ' e' }]],
    ['keep \uE000\uE001\uE002\uE003 **b**', [{ t: 'text', s: 'keep \uE000\uE001\uE002\uE003 ' }, { t: 'b', c: [{ t: 'text', s: 'b' }] }]],
  ])('bold never crosses a code span edge: %j', (text, nodes) => {
    expect(parseReasoning(text)).toEqual([nodes]);
  });

  it('leaves empty stretches alone', () => {
    expect(parseReasoning('`` and ****')).toEqual([[{ t: 'text', s: '`` and ****' }]]);
  });
});

const plan = (completed: string[], n = 4): ActivePlan => ({
  plan: 'do it',
  steps: Array.from({ length: n }, (_, i) => ({ id: `s${i + 1}`, title: `Step ${i + 1}`, action: `act ${i + 1}` })),
  completedStepIds: completed,
  stepResults: {},
});

describe('plan progress', () => {
  it.each([
    [['s1', 's2'], { step: 3, total: 4, percent: 50, nextTitle: 'Step 3' }],
    [['s1', 's2', 's3', 's4'], { step: 4, total: 4, percent: 100, nextTitle: undefined }],
    [[], { step: 1, total: 4, percent: 0, nextTitle: 'Step 1' }],
  ])('completed %j', (completed, expected) => {
    expect(planProgress(plan(completed))).toEqual(expected);
  });

  it('counts a plan without steps as one', () => {
    expect(planProgress(plan([], 0))).toEqual({ step: 1, total: 1, percent: 0, nextTitle: undefined });
  });

  it('marks only a not-completed step at the completed count as running', () => {
    const steps = activePlanToTaskSteps(plan(['s1', 's3']));
    expect(steps.map((s) => s.state)).toEqual(['done', 'queued', 'done', 'queued']);
    expect(steps[1]).toEqual({ n: '2', state: 'queued', label: 'Step 2', hint: 'act 2' });
    expect(activePlanToTaskSteps(plan(['s1'])).map((s) => s.state)).toEqual(['done', 'running', 'queued', 'queued']);
  });

  it('gives a task card without rows a 0 % meter', () => {
    expect(taskProgress([])).toEqual({ done: 0, total: 0, percent: 0 });
  });
});

import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { COMPACTION_SUMMARY_MARKER } from '@varnosil/core-utils';
import type { AssistantSegment, PendingConfirm } from '../src/App/types';
import { loadPageParser } from '../src/markdown-service';
import { AssistantSegments } from '../src/ui/cards';
import { AssistantMsg, type AssistantMsgProps } from '../src/ui/live';

beforeAll(() => loadPageParser());

afterEach(cleanup);

const text = (t: string): AssistantSegment => ({ kind: 'text', text: t });
const reasoning = (t: string): AssistantSegment => ({ kind: 'reasoning', text: t });
const tool = (name: string, args: unknown, extra: Partial<Extract<AssistantSegment, { kind: 'tool' }>> = {}) =>
  ({
    kind: 'tool',
    callId: `c-${Math.random()}`,
    name,
    args: typeof args === 'string' ? args : JSON.stringify(args),
    startedAt: 1,
    ...extra,
  }) as AssistantSegment;

const confirm = (id: number, command: string): PendingConfirm => ({
  id,
  kind: 'run_command',
  command,
  prompt: { kind: 'shell', tone: 'accent', title: 'Run?', subtitle: command },
});

function draw(over: Partial<AssistantMsgProps>) {
  const props: AssistantMsgProps = {
    segments: [],
    pending: false,
    pendingConfirms: [],
    onApproveConfirm: vi.fn(),
    onRejectConfirm: vi.fn(),
    onAlwaysAllowConfirm: vi.fn(),
    renderSegments: (p) => <AssistantSegments {...p} />,
    ...over,
  };
  const view = render(<AssistantMsg {...props} />);
  return {
    ...view,
    props,
    redraw: (more: Partial<AssistantMsgProps>) => view.rerender(<AssistantMsg {...props} {...more} />),
  };
}

const cards = (c: HTMLElement) => Array.from(c.querySelectorAll<HTMLElement>('.card'));
const kindOf = (card: HTMLElement) => card.querySelector('.kind')?.textContent;
const head = (card: HTMLElement) => card.querySelector<HTMLElement>('.card-head')!;

describe('assistant message', () => {
  it('shows no text element and no copy button for white-space text, but still its tool cards', () => {
    const { container } = draw({ segments: [text('  \n '), tool('read_file', { path: 'a' })] });
    expect(container.querySelector('.msg-text')).toBeNull();
    expect(container.querySelector('.copy-btn')).toBeNull();
    expect(cards(container).map(kindOf)).toEqual(['tool']);
  });

  it('draws text as Markdown and copies the texts without the tool call', async () => {
    const writeText = vi.fn().mockResolvedValue(undefined);
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    const { container } = draw({ segments: [text('**one**'), tool('x', '{}'), text('two')] });
    expect(container.querySelectorAll('.msg-text')).toHaveLength(2);
    expect(container.querySelector('.msg-text strong')?.textContent).toBe('one');
    fireEvent.click(screen.getByTitle('Copy this response'));
    expect(writeText).toHaveBeenCalledWith('**one**\n\ntwo');
    expect(await screen.findByText('copied')).toBeTruthy();
  });

  it('turns a text that starts with the compaction marker into a closed card counting the rest', () => {
    const summary = 'x'.repeat(1234);
    const { container } = draw({ segments: [text(COMPACTION_SUMMARY_MARKER + summary)] });
    const [card] = cards(container);
    expect(kindOf(card)).toBe('compaction');
    expect(card.dataset.open).toBe('false');
    expect(card.querySelector('.meta')?.textContent).toBe(`${(1234).toLocaleString()} chars`);
    expect(container.querySelector('.msg-text')).toBeNull();
    fireEvent.click(head(card));
    expect(card.querySelector('.compaction-body')?.textContent).toContain(summary);
  });

  it('keeps a marker after a leading blank as ordinary text', () => {
    const { container } = draw({ segments: [text(` ${COMPACTION_SUMMARY_MARKER}rest`)] });
    expect(cards(container)).toHaveLength(0);
    expect(container.querySelector('.msg-text')).not.toBeNull();
  });

  it('streams only the last reasoning segment of a pending reply', () => {
    const { container, redraw } = draw({ segments: [reasoning('a'), reasoning('b')], pending: true });
    const [first, second] = cards(container);
    expect(first.dataset.open).toBe('false');
    expect(second.dataset.open).toBe('true');
    expect(second.querySelector('[aria-label="streaming…"]')).not.toBeNull();
    redraw({ segments: [reasoning('a'), reasoning('b')], pending: false });
    const [, after] = cards(container);
    expect(after.dataset.open).toBe('true');
    expect(after.querySelector('[aria-label="Complete"]')).not.toBeNull();
  });

  it('shows reasoning markup literally, with code highlighted and bold', () => {
    const { container } = draw({ segments: [reasoning('<img src=x> `a` **b**\n\nnext')], pending: true });
    const stream = container.querySelector('.reason .stream')!;
    expect(stream.querySelector('img')).toBeNull();
    expect(stream.querySelectorAll('p')).toHaveLength(2);
    expect(stream.querySelector('p')?.textContent).toBe('<img src=x> a b');
    expect(stream.querySelector('.hl')?.textContent).toBe('a');
    expect(stream.querySelector('b')?.textContent).toBe('b');
  });
});

describe('shell calls', () => {
  it('styles output lines and shows the duration of a finished call', () => {
    const seg = tool('run_command', { command: 'npm test' }, { result: '3 passed\n ✗ 1 failed\nError: boom', ok: false, durationMs: 1234 });
    const { container } = draw({ segments: [seg] });
    const [card] = cards(container);
    expect(card.dataset.tone).toBe('danger');
    expect(card.dataset.open).toBe('true');
    expect(card.querySelector('.cmd .text')?.textContent).toBe('npm test');
    const rows = Array.from(card.querySelectorAll('.out .rows-piece > div'));
    expect(rows.map((r) => r.className)).toEqual(['', 'err', 'err']);
    expect(card.querySelector('.meta-dur')?.textContent).toBe('1.23s');
    expect(card.querySelector('[aria-label="failed"]')).not.toBeNull();
  });

  it('starts a done call closed and shows no duration for a replayed one', () => {
    const { container } = draw({ segments: [tool('run_background', { command: 'ls' }, { result: 'a', ok: true, durationMs: 0 })] });
    const [card] = cards(container);
    expect(card.dataset.tone).toBe('success');
    expect(card.dataset.open).toBe('false');
    expect(card.querySelector('.meta-dur')).toBeNull();
  });

  it('shows raw arguments as the command and offers no approval when they hold no command', () => {
    const { container } = draw({
      segments: [tool('run_command', 'not json')],
      pendingConfirms: [confirm(1, 'not json')],
    });
    const [card] = cards(container);
    expect(card.querySelector('.cmd .text')?.textContent).toBe('not json');
    expect(card.querySelector('.approve-row')).toBeNull();
    expect(card.querySelector('[aria-label="Running"]')).not.toBeNull();
  });

  it('attaches the first matching confirmation and answers it three ways', () => {
    const { container, props } = draw({
      segments: [
        tool('run_command', { command: 'npm run build --watch' }, { result: 'old', ok: true }),
        tool('run_command', { command: 'npm run build --watch' }),
        tool('run_command', { command: 'ls' }),
      ],
      pendingConfirms: [confirm(7, 'npm run build'), confirm(8, 'npm run build --watch'), confirm(9, 'npm run build --watch')],
    });
    const [finished, first, second] = cards(container);
    expect(finished.querySelector('.approve-row')).toBeNull();
    expect(second.querySelector('.approve-row')).toBeNull();
    const row = within(first.querySelector<HTMLElement>('.approve-row')!);
    expect(first.querySelector('[aria-label="Waiting approval"]')).not.toBeNull();
    fireEvent.click(row.getByText('Run'));
    fireEvent.click(row.getByText('Reject'));
    fireEvent.click(row.getByText('Always allow "npm run"'));
    expect(props.onApproveConfirm).toHaveBeenCalledWith(8);
    expect(props.onRejectConfirm).toHaveBeenCalledWith(8);
    expect(props.onAlwaysAllowConfirm).toHaveBeenCalledWith(8, 'npm run');
  });

  it('keeps a card open through the answer and the result, and a closed one closed', () => {
    const call = tool('run_command', { command: 'make' });
    const { container, redraw } = draw({ segments: [call], pendingConfirms: [confirm(1, 'make')] });
    expect(cards(container)[0].dataset.open).toBe('true');
    redraw({ segments: [call], pendingConfirms: [] });
    expect(cards(container)[0].querySelector('[aria-label="Running"]')).not.toBeNull();
    fireEvent.click(head(cards(container)[0]));
    redraw({ segments: [{ ...call, result: 'ok', ok: true, durationMs: 10 } as AssistantSegment], pendingConfirms: [] });
    expect(cards(container)[0].dataset.open).toBe('false');
    fireEvent.click(head(cards(container)[0]));
    expect(cards(container)[0].querySelector('.out')?.textContent).toBe('ok');
  });
});

describe('long results', () => {
  const LINES = 1234;
  const shellOutput = Array.from({ length: LINES }, (_, i) => (i % 100 === 7 ? `error ${i}` : i % 100 === 8 ? '' : `line ${i}`)).join('\n');
  const edit = ['edited big.ts (1 replacement)', `@@ -1,${LINES} +1,${LINES} @@`, ...Array.from({ length: LINES }, (_, i) => (i % 2 ? `+n${i}` : ` c${i}`))].join('\n');
  const shellTexts = () => shellOutput.split('\n').map((l) => (l === '' ? '\n' : l));
  const shellClasses = () => shellOutput.split('\n').map((l) => (l.startsWith('error') ? 'err' : ''));
  const diffClasses = () => ['ln hunk', ...Array.from({ length: LINES }, (_, i) => (i % 2 ? 'ln add' : 'ln'))];
  // A row's text: its number cells, then "+ " or two blanks and the code.
  function diffTexts(): string[] {
    const texts = [`@@ -1,${LINES} +1,${LINES} @@`];
    let [l, r] = [1, 1];
    for (let i = 0; i < LINES; i++) texts.push(i % 2 ? `${r++}+ n${i}` : `${l++}${r++}  c${i}`);
    return texts;
  }
  const rowTexts = (card: HTMLElement, box: string) => Array.from(card.querySelectorAll(`${box} .rows-piece > div`), (r) => r.textContent);

  it.each([
    ['shell output', tool('run_command', { command: 'find' }, { result: shellOutput, ok: false }), '.out', shellTexts(), shellClasses()],
    ['diff', tool('edit_file', {}, { result: edit, ok: true }), '.diff .lines', diffTexts(), diffClasses()],
  ])('draws every row of a long %s, in order, the first ones at once', async (_, seg, box, want, classes) => {
    const { container } = draw({ segments: [seg] });
    const [card] = cards(container);
    const first = rowTexts(card, box);
    expect(first.length).toBeGreaterThan(0);
    expect(first.length).toBeLessThan(want.length);
    expect(first).toEqual(want.slice(0, first.length));
    await waitFor(() => expect(rowTexts(card, box)).toHaveLength(want.length), { timeout: 30_000 });
    expect(rowTexts(card, box)).toEqual(want);
    expect(Array.from(card.querySelectorAll(`${box} .rows-piece > div`), (r) => r.className)).toEqual(classes);
  });
});

const EDIT = [
  'edited src/a.ts (2 replacements)',
  '@@ -10,3 +10,4 @@',
  ' ctx1',
  '-old',
  '+new1',
  '+new2',
  ' ctx2',
].join('\n');

describe('edit calls and tool cards', () => {
  it('draws one diff card per file with numbered lines and counts', () => {
    const { container } = draw({ segments: [tool('edit_file', {}, { result: EDIT, ok: true })] });
    const [card] = cards(container);
    expect(kindOf(card)).toBe('edit');
    expect(card.querySelector('.name')?.textContent).toBe('src/a.ts');
    expect(card.dataset.tone).toBe('success');
    expect(card.querySelector('.meta')?.textContent).toContain('+2');
    expect(card.querySelector('.meta')?.textContent).toContain('\u22121');
    expect(card.querySelector('[aria-label="applied"]')).not.toBeNull();
    const rows = Array.from(card.querySelectorAll('.diff .ln')).map((ln) => [
      ln.className,
      ...Array.from(ln.querySelectorAll('.num')).map((n) => n.textContent),
      ln.querySelector('.code')?.textContent ?? ln.textContent,
    ]);
    expect(rows).toEqual([
      ['ln hunk', '@@ -10,3 +10,4 @@'],
      ['ln', '10', '10', '  ctx1'],
      ['ln rm', '11', '', '\u2212 old'],
      ['ln add', '', '11', '+ new1'],
      ['ln add', '', '12', '+ new2'],
      ['ln', '12', '13', '  ctx2'],
    ]);
  });

  it('draws multi-file results in order and a failed edit as waiting', () => {
    const result = ['multi_edit: 2 files', '# a.ts', '@@ -1,1 +1,1 @@', '-a', '+b', '# b.ts', '@@ -1,2 +1,2 @@', ' x', '-y', '+z', '# c.ts'].join('\n');
    const { container } = draw({ segments: [tool('multi_edit', {}, { result, ok: false })] });
    const all = cards(container);
    expect(all.map((c) => c.querySelector('.name')?.textContent)).toEqual(['a.ts', 'b.ts']);
    expect(all[0].dataset.tone).toBe('accent');
    expect(all[0].querySelector('[aria-label="Waiting approval"]')).not.toBeNull();
  });

  it('falls back to a tool card for an edit result without diff lines, and while it runs', () => {
    const { container } = draw({
      segments: [tool('edit_file', { path: 'a' }, { result: 'no changes', ok: true, durationMs: 0 }), tool('edit_file', { path: 'b' })],
    });
    const [done, running] = cards(container);
    expect([kindOf(done), kindOf(running)]).toEqual(['tool', 'tool']);
    expect(done.querySelector('.meta-dur')?.textContent).toBe('0 ms');
    expect(running.dataset.tone).toBe('default');
    expect(running.querySelector('[aria-label="Running"]')).not.toBeNull();
  });

  it('shows cut arguments and a failed result in the error style, only once opened', () => {
    const args = `{"q":"${'a'.repeat(700)}"}`;
    const { container } = draw({ segments: [tool('grep', args, { result: 'bad', ok: false, durationMs: 5 })] });
    const [card] = cards(container);
    expect(card.dataset.tone).toBe('danger');
    expect(card.querySelector('.card-body')).toBeNull();
    fireEvent.click(head(card));
    const rows = Array.from(card.querySelectorAll('.tool-call .row'));
    expect(rows[0].querySelector('.k')?.textContent).toBe('args');
    expect(rows[0].querySelector('.v')?.textContent).toBe(`${args.slice(0, 600)}…`);
    expect(rows[1].querySelector('.k')?.textContent).toBe('error');
    expect(rows[1].querySelector('.v')?.className).toBe('v num');
  });

  it('shows an empty successful result as a result row', () => {
    const { container } = draw({ segments: [tool('noop', '', { result: '', ok: true })] });
    const [card] = cards(container);
    fireEvent.click(head(card));
    const rows = Array.from(card.querySelectorAll('.tool-call .row'));
    expect(rows).toHaveLength(1);
    expect(rows[0].querySelector('.k')?.textContent).toBe('result');
    expect(rows[0].querySelector('.v')?.className).toBe('v str');
  });
});

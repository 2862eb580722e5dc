import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AssistantSegment, ChatMessage, PendingConfirm } from '../src/App/types';
import type { AssistantBodyProps } from '../src/ui/live';
import { useRef } from 'react';
import { JumpBar } from '../src/ui/jump-bar';
import { Thread, type ThreadNav, type ThreadProps } from '../src/ui/thread';
import { loadPageParser } from '../src/markdown-service';

// Rows are drawn once the page's parser is in.
beforeAll(() => loadPageParser());

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const user = (turn: number, text = `question ${turn}`): ChatMessage => ({ kind: 'user', text, clientId: `c${turn}`, turn });
const reply = (turn: number, segments: AssistantSegment[] = [], pending = false): ChatMessage => ({
  kind: 'assistant',
  turn,
  segments,
  pending,
});
const text = (t: string): AssistantSegment => ({ kind: 'text', text: t });
const shell = (command: string): AssistantSegment => ({
  kind: 'tool',
  callId: command,
  name: 'run_command',
  args: JSON.stringify({ command }),
  startedAt: 1,
});

const renderSegments = vi.fn((p: AssistantBodyProps) =>
  p.segments.map((s, i) => <p key={i}>{s.kind === 'tool' ? `[${s.name}]` : s.text}</p>),
);

beforeEach(() => {
  renderSegments.mockClear();
});

function props(over: Partial<ThreadProps> = {}): ThreadProps {
  return {
    messages: [],
    pendingPlans: [],
    pendingCheckpoints: [],
    pendingRevisions: [],
    pendingConfirms: [],
    pendingPathAccess: [],
    pendingChoices: [],
    activePlan: null,
    busy: false,
    ready: true,
    renderSegments,
    renderApproval: (r) => <div className="approval">{`${r.kind}:${r.request.id}`}</div>,
    onDismissError: vi.fn(),
    onApproveConfirm: vi.fn(),
    onRejectConfirm: vi.fn(),
    onAlwaysAllowConfirm: vi.fn(),
    ...over,
  };
}

// The frame's parts in order, with the drawn message rows in place of their list.
const rows = (c: HTMLElement) =>
  Array.from(c.querySelector('.thread-inner')!.children).flatMap((el) =>
    el.classList.contains('thread-head')
      ? Array.from(el.children)
      : el.classList.contains('thread-rows')
        ? Array.from(el.querySelectorAll('.thread-row')).flatMap((r) => Array.from(r.children))
        : [el],
  ) as HTMLElement[];

describe('transcript rows', () => {
  it('draws a divider only before the opening user message and before a user message that follows one', () => {
    const { container, rerender } = render(<Thread {...props({ messages: [user(1), reply(1, [text('a')]), user(2)] })} />);
    expect(Array.from(container.querySelectorAll('.turn-divider')).map((d) => d.textContent)).toEqual(['turn 1']);
    expect(container.querySelector('[data-turn="1"] .turn-divider')).not.toBeNull();

    rerender(<Thread {...props({ messages: [user(1), user(2)] })} />);
    expect(container.querySelectorAll('.turn-divider')).toHaveLength(2);
  });

  it('keeps the line breaks of a status row in its place in the list', () => {
    const status: ChatMessage = { kind: 'status', text: '\u226B btw\nfirst line\nsecond line' };
    const { container } = render(<Thread {...props({ messages: [user(1), status, reply(1, [text('a')])] })} />);
    const row = rows(container)[1];
    expect(row.className).toBe('status-row');
    expect(row.textContent!.split('\n')).toHaveLength(3);
    expect(getComputedStyle(row).whiteSpace).toBe('pre-wrap');
  });

  it('hides warnings while system events are off and always shows errors', () => {
    const messages: ChatMessage[] = [
      { kind: 'warning', id: 'w1', text: 'context nearly full', severity: 'high' },
      { kind: 'error', id: 'e1', message: 'request failed' },
    ];
    const { container, rerender } = render(<Thread {...props({ messages, showSystemEvents: false })} />);
    expect(container.querySelector('.sys-event-row')).toBeNull();
    expect(container.querySelector('.warn-card')).not.toBeNull();
    rerender(<Thread {...props({ messages, showSystemEvents: true })} />);
    expect(container.querySelector('.sys-event-row')?.getAttribute('title')).toBe('context nearly full');
    rerender(<Thread {...props({ messages })} />);
    expect(container.querySelector('.sys-event-row')).not.toBeNull();
  });

  it.each([
    [true, 'Warning'],
    [false, 'Error'],
  ])('an error card (recoverable %s) is titled %s and its dismiss reports the id', (recoverable, title) => {
    const onDismissError = vi.fn();
    const { container } = render(
      <Thread {...props({ messages: [{ kind: 'error', id: 'e7', message: 'boom', recoverable }], onDismissError })} />,
    );
    expect(container.querySelector('.warn-card .tt')?.textContent).toBe(title);
    fireEvent.click(container.querySelector('.warn-card-dismiss')!);
    expect(onDismissError).toHaveBeenCalledWith('e7');
  });

  it('orders the frame: plan, messages, approvals by list, connecting line', () => {
    const prompt = {} as never;
    const { container } = render(
      <Thread
        {...props({
          messages: [user(1)],
          ready: false,
          activePlan: { plan: 'p', steps: [], completedStepIds: [], stepResults: {} },
          renderActivePlan: () => <div className="plan-banner" />,
          pendingChoices: [{ id: 3, question: 'q', options: [], allowCustom: true }],
          pendingConfirms: [{ id: 2, kind: 'run_command', command: 'ls', prompt }],
          pendingPlans: [{ id: 1, plan: 'p' }],
        })}
      />,
    );
    expect(rows(container).map((r) => r.className || r.textContent)).toEqual([
      'plan-banner',
      'turn 1question 1',
      'approval',
      'approval',
      'approval',
      'thread-connecting',
    ]);
    expect(Array.from(container.querySelectorAll('.approval')).map((a) => a.textContent)).toEqual([
      'plan:1',
      'confirm:2',
      'choice:3',
    ]);
    expect(container.querySelector('.thread-connecting')?.textContent).toBe('Connecting to varnosil core…');
  });

  it('shows the welcome view only while there are no messages', () => {
    const welcome = <div className="empty-state" />;
    const { container, rerender } = render(<Thread {...props({ welcome })} />);
    expect(container.querySelector('.empty-state')).not.toBeNull();
    rerender(<Thread {...props({ welcome, messages: [user(1)] })} />);
    expect(container.querySelector('.empty-state')).toBeNull();
  });

  it('adds the changes summary once a reply that wrote a file is finished', () => {
    const write: AssistantSegment = {
      kind: 'tool',
      callId: 'w',
      name: 'write_file',
      args: JSON.stringify({ path: 'a.txt', content: 'one\ntwo\n' }),
      startedAt: 1,
      result: 'ok',
      ok: true,
    };
    const { container, rerender } = render(<Thread {...props({ messages: [reply(1, [write], true)] })} />);
    expect(container.querySelector('.diff-stats')).toBeNull();
    rerender(<Thread {...props({ messages: [reply(1, [write], false)] })} />);
    expect(container.querySelector('.diff-stats')?.textContent).toContain('1 file changed');
  });
});

describe('message actions', () => {
  function mockClipboard(writeText: (s: string) => Promise<void>) {
    vi.stubGlobal('navigator', { ...navigator, clipboard: { writeText } });
  }

  it('copies a reply as its text segments joined by a blank line and confirms for 1200 ms', async () => {
    vi.useFakeTimers();
    const writeText = vi.fn(() => Promise.resolve());
    mockClipboard(writeText);
    const messages = [reply(1, [text('first'), shell('ls'), text('second')])];
    const { container } = render(<Thread {...props({ messages })} />);
    const btn = container.querySelector('.msg.assistant .copy-btn') as HTMLButtonElement;
    expect(btn.title).toBe('Copy this response');
    await act(async () => {
      fireEvent.click(btn);
    });
    expect(writeText).toHaveBeenCalledWith('first\n\nsecond');
    expect(btn.classList.contains('done')).toBe(true);
    expect(btn.textContent).toBe('copied');
    act(() => vi.advanceTimersByTime(1200));
    expect(btn.classList.contains('done')).toBe(false);
  });

  it('leaves the copy button as it was when the clipboard refuses', async () => {
    mockClipboard(() => Promise.reject(new Error('denied')));
    const { container } = render(<Thread {...props({ messages: [user(1, 'hello')] })} />);
    const btn = container.querySelector('.msg.user .copy-btn') as HTMLButtonElement;
    await act(async () => {
      fireEvent.click(btn);
    });
    expect(btn.classList.contains('done')).toBe(false);
  });

  it('has no copy button on a reply without text', () => {
    const { container } = render(<Thread {...props({ messages: [reply(1, [shell('ls')])] })} />);
    expect(container.querySelector('.msg.assistant .copy-btn')).toBeNull();
  });

  it('offers editing only when the controller handles it, with the message text', () => {
    const onEditMessage = vi.fn();
    const { container, rerender } = render(<Thread {...props({ messages: [user(1, 'fix  it\nplease')] })} />);
    expect(container.querySelector('.edit-btn')).toBeNull();
    rerender(<Thread {...props({ messages: [user(1, 'fix  it\nplease')], onEditMessage })} />);
    fireEvent.click(container.querySelector('.edit-btn')!);
    expect(onEditMessage).toHaveBeenCalledWith('fix  it\nplease');
  });
});

describe('redrawing', () => {
  it('a streamed delta redraws only the reply it changed', () => {
    const history: ChatMessage[] = [];
    for (let turn = 1; turn <= 3; turn++) history.push(user(turn), reply(turn, [text(`answer ${turn}`)]));
    const streaming = reply(4, [text('par')], true);
    const { container, rerender } = render(<Thread {...props({ messages: [...history, user(4), streaming] })} />);
    expect(renderSegments).toHaveBeenCalledTimes(4);
    renderSegments.mockClear();

    const grown = reply(4, [text('partial answer')], true);
    rerender(<Thread {...props({ messages: [...history, user(4), grown], onDismissError: vi.fn() })} />);
    expect(renderSegments).toHaveBeenCalledTimes(1);
    expect(renderSegments.mock.calls[0][0].segments).toBe((grown as { segments: AssistantSegment[] }).segments);
    expect(container.textContent).toContain('partial answer');
  });

  it('new pending confirmations redraw only replies with a shell call awaiting its result', () => {
    const messages = [user(1), reply(1, [text('plain')]), user(2), reply(2, [shell('rm -rf build')], true)];
    const { rerender } = render(<Thread {...props({ messages })} />);
    renderSegments.mockClear();
    const confirm: PendingConfirm = { id: 4, kind: 'run_command', command: 'rm -rf build', prompt: {} as never };
    rerender(<Thread {...props({ messages, pendingConfirms: [confirm] })} />);
    expect(renderSegments).toHaveBeenCalledTimes(1);
    expect(renderSegments.mock.calls[0][0].pendingConfirms).toEqual([confirm]);
  });

  it('answers reach the latest callbacks without redrawing rows', () => {
    const onApprove = vi.fn();
    const messages = [reply(1, [shell('ls')], true)];
    const { rerender } = render(<Thread {...props({ messages })} />);
    rerender(<Thread {...props({ messages, onApproveConfirm: onApprove })} />);
    const last = renderSegments.mock.calls.at(-1)![0];
    last.onApproveConfirm(4);
    expect(onApprove).toHaveBeenCalledWith(4);
  });
});

describe('with the reply cards', () => {
  it('draws reply text through the default renderer and answers a shell approval with its id', () => {
    const onApproveConfirm = vi.fn();
    const confirm: PendingConfirm = { id: 8, kind: 'run_command', command: 'npm test', prompt: {} as never };
    const { container } = render(
      <Thread
        {...props({
          renderSegments: undefined,
          messages: [reply(1, [text('Running the tests.'), shell('npm test')], true)],
          pendingConfirms: [confirm],
          onApproveConfirm,
        })}
      />,
    );
    expect(container.querySelector('.msg.assistant .msg-text')?.textContent).toContain('Running the tests.');
    const run = Array.from(container.querySelectorAll<HTMLButtonElement>('.approve-row button')).find((b) =>
      b.textContent?.includes('Run'),
    );
    expect(run).toBeDefined();
    fireEvent.click(run!);
    expect(onApproveConfirm).toHaveBeenCalledWith(8);
  });
});

describe('beside the jump bar', () => {
  it('the jump bar reaches the transcript through its navigation', () => {
    const messages = [user(1), reply(1, [text('a')]), user(2), reply(2, [text('b')])];
    function Column() {
      const nav = useRef<ThreadNav>(null);
      return (
        <>
          <Thread {...props({ messages, navRef: nav })} />
          <JumpBar messages={messages} onJump={(turn) => nav.current?.scrollToTurn(turn)} />
        </>
      );
    }
    const { container } = render(<Column />);
    const thread = container.querySelector('.thread') as HTMLElement;
    const scrollTo = vi.fn();
    thread.scrollTo = scrollTo as typeof thread.scrollTo;
    fireEvent.click(container.querySelector('.jump-item[data-turn="2"]')!);
    expect(scrollTo).toHaveBeenCalledWith(expect.objectContaining({ behavior: 'smooth' }));
  });

  it('the edit button calls the latest callback the controller gave', () => {
    const first = vi.fn();
    const second = vi.fn();
    const messages = [user(1, 'again')];
    const { container, rerender } = render(<Thread {...props({ messages, onEditMessage: first })} />);
    const btn = container.querySelector('.edit-btn')!;
    rerender(<Thread {...props({ messages, onEditMessage: second })} />);
    expect(container.querySelector('.edit-btn')).toBe(btn);
    fireEvent.click(btn);
    expect(second).toHaveBeenCalledWith('again');
    expect(first).not.toHaveBeenCalled();
  });
});


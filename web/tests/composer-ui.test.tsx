import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { createRef, useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { MentionResults } from '../src/App/types';
import { Composer, type ComposerProps, type SlashCmd } from '../src/ui/composer';

type Ipc = { invoke: (cmd: string, args?: Record<string, unknown>) => Promise<unknown> };

function setIpc(invoke: Ipc['invoke']) {
  (globalThis as { __VARNOSIL_IPC__?: unknown }).__VARNOSIL_IPC__ = {
    invoke,
    listen: () => Promise.resolve(1),
    unlisten: () => {},
  };
}

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  delete (globalThis as { __VARNOSIL_IPC__?: unknown }).__VARNOSIL_IPC__;
});

function setup(over: Partial<ComposerProps> = {}, initialDraft = '') {
  const help = vi.fn();
  const skillRun = vi.fn();
  const slash: SlashCmd[] = [
    { cmd: '/help', desc: 'Show all commands', run: help },
    { cmd: '/model', desc: 'Switch model', run: vi.fn() },
    { cmd: '/model plan', desc: 'Set mode to plan', run: vi.fn() },
    { cmd: '/compact', desc: 'Fold', run: vi.fn() },
    { cmd: '/review-pr', desc: 'Review', run: skillRun, insertOnly: true },
  ];
  const textareaRef = createRef<HTMLTextAreaElement>();
  const base = {
    onSend: vi.fn(),
    onAbort: vi.fn(),
    disabled: false,
    busy: false,
    busyLabel: 'Reasoning',
    modelLabel: 'deepseek-v4-flash',
    reasoningEffort: 'high' as const,
    onModelChange: vi.fn(),
    onEffortChange: vi.fn(),
    editMode: 'review' as const,
    onEditModeChange: vi.fn(),
    textareaRef,
    slashCommands: slash,
    onMentionQuery: vi.fn(),
    onMentionPreview: vi.fn(),
    onMentionPicked: vi.fn(),
    mentionResults: null as MentionResults | null,
    workspaceDir: '/w/app',
    queuedSends: [] as string[],
    onQueueWhileBusy: vi.fn(),
    onDequeueSend: vi.fn(),
  };
  // Overrides here are plain values, never the spied callbacks.
  const props = { ...base, ...over } as typeof base;
  // Stands in for the tab: owns the draft; "/help" sets it to "/", a send or queue clears it.
  let setOuter: (s: string) => void = () => {};
  let extra: Partial<ComposerProps> = {};
  let rerenderTab: () => void = () => {};
  function Tab() {
    const [draft, setDraft] = useState(initialDraft);
    const [, force] = useState(0);
    setOuter = setDraft;
    rerenderTab = () => force((n) => n + 1);
    return (
      <Composer
        {...props}
        {...extra}
        draft={draft}
        setDraft={setDraft}
        onSend={() => {
          props.onSend(draft);
          setDraft('');
        }}
        onQueueWhileBusy={(text) => {
          props.onQueueWhileBusy(text);
          setDraft('');
        }}
      />
    );
  }
  help.mockImplementation(() => setOuter('/'));
  render(<Tab />);
  const ta = () => textareaRef.current!;
  const type = (value: string) => fireEvent.change(ta(), { target: { value } });
  const update = (more: Partial<ComposerProps>) => {
    extra = { ...extra, ...more };
    act(() => rerenderTab());
  };
  const setDraftFromTab = (v: string) => act(() => setOuter(v));
  return { props, ta, type, update, setDraftFromTab, help, skillRun };
}

const rowTexts = () =>
  Array.from(document.querySelectorAll('.popup .popup-item')).map((r) => r.querySelector('.cmd, .name')?.textContent);
const activeRow = () => document.querySelector('.popup .popup-item[data-active="true"]');
const chips = () => Array.from(document.querySelectorAll('.composer-tags .chip')).map((c) => `${c.className}:${c.textContent}`);

describe('slash popup', () => {
  it('opens on a trailing "/" word, filters it, and closes on a blank', () => {
    const { type } = setup();
    type('hello /mo');
    expect(document.querySelector('.popup .tok')?.textContent).toBe('/');
    expect(rowTexts()).toEqual(['/model', '/model plan']);
    type('hello /mo ');
    expect(document.querySelector('.popup')).toBeNull();
    type('a/b');
    expect(document.querySelector('.popup')).toBeNull();
  });

  it('says "No matches", and Enter then closes it, keeps the line break and sends nothing', () => {
    const { type, ta, props } = setup();
    type('/zzz');
    expect(screen.getByText('No matches')).toBeTruthy();
    const notPrevented = fireEvent.keyDown(ta(), { key: 'Enter' });
    expect(notPrevented).toBe(true);
    expect(document.querySelector('.popup')).toBeNull();
    expect(props.onSend).not.toHaveBeenCalled();
  });

  it('wraps the highlight with the arrow keys and picks with Shift+Enter', () => {
    const { type, ta } = setup();
    type('/mo');
    fireEvent.keyDown(ta(), { key: 'ArrowUp' });
    expect(activeRow()?.textContent).toContain('/model plan');
    fireEvent.keyDown(ta(), { key: 'ArrowDown' });
    expect(activeRow()?.textContent).toContain('/model');
    fireEvent.keyDown(ta(), { key: 'ArrowDown' });
    fireEvent.keyDown(ta(), { key: 'Enter', shiftKey: true });
    expect(ta().value).toBe('');
    expect(chips()).toEqual(['chip slash:model plan']);
  });

  it('inserts a skill without running it; Enter then sends it and clears the chips', () => {
    const { type, ta, skillRun, props } = setup();
    type('please /rev');
    fireEvent.click(screen.getByText('/review-pr'));
    expect(ta().value).toBe('please /review-pr ');
    expect(skillRun).not.toHaveBeenCalled();
    expect(chips()).toEqual(['chip slash:review-pr']);
    expect(document.activeElement).toBe(ta());
    fireEvent.keyDown(ta(), { key: 'Enter' });
    expect(props.onSend).toHaveBeenCalledWith('please /review-pr ');
    expect(chips()).toEqual([]);
    expect(ta().value).toBe('');
  });

  it('reopens after "/help" sets the draft to "/", also when the draft already was "/"', () => {
    const { type, ta, help } = setup();
    type('/');
    fireEvent.keyDown(ta(), { key: 'Enter' });
    expect(help).toHaveBeenCalledTimes(1);
    expect(ta().value).toBe('/');
    expect(rowTexts()).toHaveLength(5);
  });

  it('opens when the tab sets the draft to "/", and from the commands button', () => {
    const { setDraftFromTab, ta } = setup();
    setDraftFromTab('/');
    expect(rowTexts()).toHaveLength(5);
    fireEvent.keyDown(ta(), { key: 'Escape' });
    expect(document.querySelector('.popup')).toBeNull();
    fireEvent.click(screen.getByText('commands', { selector: '.cf-btn span' }));
    expect(rowTexts()).toHaveLength(5);
    fireEvent.click(document.querySelector('.popup .ph .x')!);
    expect(document.querySelector('.popup')).toBeNull();
  });

  it('keeps the focus in the text area on a press inside the popup', () => {
    const { type } = setup();
    type('/');
    const notPrevented = fireEvent.mouseDown(document.querySelector('.popup-item')!);
    expect(notPrevented).toBe(false);
  });
});

describe('mention popup', () => {
  it('queries on every change with a fresh nonce and shows only the matching answer', () => {
    const { type, update, props } = setup();
    type('fix @src/ui/c');
    type('fix @src/ui/co');
    const calls = props.onMentionQuery.mock.calls;
    expect(calls.map((c) => c[0])).toEqual(['src/ui/c', 'src/ui/co']);
    const [older, current] = [calls[0][1], calls[1][1]];
    expect(current).toBeGreaterThan(older);

    update({ mentionResults: { nonce: older, query: 'src/ui/c', results: ['src/ui/cards/'] } });
    expect(rowTexts()).toEqual(['..']);
    expect(document.querySelector('.popup-item .desc')?.textContent).toBe('↑ src/');

    update({ mentionResults: { nonce: current, query: 'src/ui/co', results: ['src/ui/composer.tsx', 'src/ui/components/'] } });
    expect(rowTexts()).toEqual(['..', 'src/ui/composer.tsx', 'src/ui/components/']);
    expect(document.querySelector('.popup-list')?.className).toBe('popup-list at-popup-list');
  });

  it('goes up with the ".." row and queries the parent', () => {
    const { type, ta, props } = setup();
    type('fix @src/ui/co');
    fireEvent.click(screen.getByText('..'));
    expect(ta().value).toBe('fix @src/');
    expect(props.onMentionQuery).toHaveBeenLastCalledWith('src/', expect.any(Number));
    expect(document.querySelector('.popup')).not.toBeNull();
    expect(props.onMentionPicked).not.toHaveBeenCalled();

    type('@src/co');
    fireEvent.keyDown(ta(), { key: 'Tab' });
    expect(ta().value).toBe('@');
    expect(props.onMentionQuery).toHaveBeenLastCalledWith('', expect.any(Number));
  });

  it('enters a directory on Tab and picks a file with Enter', () => {
    const { type, ta, update, props } = setup();
    type('see @src/comp');
    const nonce = props.onMentionQuery.mock.calls[0][1];
    update({ mentionResults: { nonce, query: 'src/comp', results: ['src/components/', 'src/comp.ts'] } });
    // Row 0 is "..", and the first real row, the directory, is highlighted.
    expect(activeRow()?.textContent).toContain('src/components/');
    expect(fireEvent.keyDown(ta(), { key: 'Tab' })).toBe(false);
    expect(ta().value).toBe('see @src/components/');
    expect(props.onMentionQuery).toHaveBeenLastCalledWith('src/components/', nonce + 1);

    update({ mentionResults: { nonce: nonce + 1, query: 'src/components/', results: ['src/components/a.tsx'] } });
    // Tab on a file keeps its ordinary meaning.
    expect(fireEvent.keyDown(ta(), { key: 'Tab' })).toBe(true);
    fireEvent.keyDown(ta(), { key: 'Enter' });
    expect(ta().value).toBe('see @src/components/a.tsx ');
    expect(props.onMentionPicked).toHaveBeenCalledWith('src/components/a.tsx');
    expect(chips()).toEqual(['chip at:src/components/a.tsx']);
    expect(document.querySelector('.popup')).toBeNull();
  });

  it('previews hovered rows with the popup nonce', () => {
    const { type, update, props } = setup();
    type('@a');
    const nonce = props.onMentionQuery.mock.calls[0][1];
    update({ mentionResults: { nonce, query: 'a', results: ['a.ts', 'b.ts'] } });
    fireEvent.mouseEnter(screen.getByText('b.ts', { selector: '.name' }));
    expect(props.onMentionPreview).toHaveBeenCalledWith('b.ts', nonce);
    expect(activeRow()?.textContent).toContain('b.ts');
  });

  it('does not open on a sign inside a word', () => {
    const { type, props } = setup();
    type('a@b');
    expect(document.querySelector('.popup')).toBeNull();
    expect(props.onMentionQuery).not.toHaveBeenCalled();
  });
});

describe('sending, queueing and history', () => {
  it('recalls sent prompts with Up at position 0 and restores the draft with Down', () => {
    const { type, ta, props } = setup();
    type('same');
    fireEvent.keyDown(ta(), { key: 'Enter' });
    type('same');
    fireEvent.keyDown(ta(), { key: 'Enter' });
    expect(props.onSend).toHaveBeenCalledTimes(2);

    type('draft in progress');
    ta().setSelectionRange(3, 3);
    expect(fireEvent.keyDown(ta(), { key: 'ArrowUp' })).toBe(true);
    ta().setSelectionRange(0, 0);
    fireEvent.keyDown(ta(), { key: 'ArrowUp' });
    expect(ta().value).toBe('same');
    ta().setSelectionRange(0, 0);
    fireEvent.keyDown(ta(), { key: 'ArrowUp' });
    expect(ta().value).toBe('same');
    ta().setSelectionRange(4, 4);
    fireEvent.keyDown(ta(), { key: 'ArrowDown' });
    fireEvent.keyDown(ta(), { key: 'ArrowDown' });
    expect(ta().value).toBe('draft in progress');
  });

  it('does not send within 50 ms after a composition ends', () => {
    const now = vi.spyOn(Date, 'now').mockReturnValue(10_000);
    const { type, ta, props } = setup();
    type('你好');
    fireEvent.compositionStart(ta());
    fireEvent.keyDown(ta(), { key: 'Enter' });
    fireEvent.compositionEnd(ta());
    now.mockReturnValue(10_049);
    fireEvent.keyDown(ta(), { key: 'Enter' });
    expect(props.onSend).not.toHaveBeenCalled();
    now.mockReturnValue(10_050);
    fireEvent.keyDown(ta(), { key: 'Enter' });
    expect(props.onSend).toHaveBeenCalledTimes(1);
  });

  it('while disabled the text area and send button are disabled and Enter sends nothing', () => {
    const { ta, props, type } = setup({ disabled: true }, 'hi');
    expect(ta().disabled).toBe(true);
    expect((document.querySelector('.send-btn') as HTMLButtonElement).disabled).toBe(true);
    type('hi there');
    fireEvent.keyDown(ta(), { key: 'Enter' });
    expect(props.onSend).not.toHaveBeenCalled();
  });

  it('the send button sends a non-blank draft only', () => {
    const { type, props } = setup();
    const btn = () => document.querySelector('.send-btn') as HTMLButtonElement;
    type('   ');
    expect(btn().disabled).toBe(true);
    type(' go ');
    fireEvent.click(btn());
    expect(props.onSend).toHaveBeenCalledWith(' go ');
  });

  it('the busy line times the turn from its start: tenths of a second, then whole seconds', () => {
    vi.useFakeTimers();
    try {
      setup({ busy: true });
      const time = () => document.querySelector('.composer-busy-time')?.textContent;
      expect(time()).toBe('0.0s');
      act(() => vi.advanceTimersByTime(3_400));
      expect(time()).toBe('3.4s');
      act(() => vi.advanceTimersByTime(8_960));
      expect(time()).toBe('12s');
    } finally {
      vi.useRealTimers();
    }
  });

  it('while busy Enter queues the trimmed text, Escape does not stop, the stop button does', () => {
    const { type, ta, props } = setup({ busy: true, busyLabel: 'Skill · review' });
    expect(document.querySelector('.composer-busy-label')?.textContent).toBe('Skill · review');
    expect(document.querySelector('.hint-row')?.textContent).toContain('queue');
    fireEvent.keyDown(ta(), { key: 'Enter' });
    expect(props.onQueueWhileBusy).not.toHaveBeenCalled();
    type('/rev');
    fireEvent.click(screen.getByText('/review-pr'));
    expect(chips()).toHaveLength(1);
    type('  next step ');
    fireEvent.keyDown(ta(), { key: 'Enter' });
    expect(props.onQueueWhileBusy).toHaveBeenCalledWith('next step');
    expect(ta().value).toBe('');
    expect(chips()).toEqual([]);
    fireEvent.keyDown(ta(), { key: 'Escape' });
    expect(props.onAbort).not.toHaveBeenCalled();
    fireEvent.click(document.querySelector('.send-btn')!);
    expect(props.onAbort).toHaveBeenCalledTimes(1);
    expect(props.onSend).not.toHaveBeenCalled();
  });

  it('lists queued texts and removes one by index', () => {
    const { props } = setup({ queuedSends: ['first', 'second'] });
    expect(document.querySelector('.composer-queued-label')?.textContent).toBe('queued 2');
    const chip = document.querySelectorAll('.composer-queue-chip')[1];
    expect(chip.getAttribute('title')).toBe('second');
    fireEvent.click(chip.querySelector('.x')!);
    expect(props.onDequeueSend).toHaveBeenCalledWith(1);
  });

  it('a chip mark removes only that chip and leaves the draft', () => {
    const { type, ta } = setup();
    type('/rev');
    fireEvent.click(screen.getByText('/review-pr'));
    type('/review-pr /mo');
    fireEvent.click(screen.getByText('/model'));
    expect(chips()).toEqual(['chip slash:review-pr', 'chip slash:model']);
    fireEvent.click(document.querySelectorAll('.composer-tags .chip .x')[0]);
    expect(chips()).toEqual(['chip slash:model']);
    expect(ta().value).toBe('/review-pr');
  });
});

describe('files and images', () => {
  function pasteEvent(items: Array<{ type: string; file: File | null }>) {
    return {
      clipboardData: {
        items: items.map((it) => ({ type: it.type, kind: 'file', getAsFile: () => it.file })),
      },
    };
  }

  it('saves a pasted image and mentions it relative to the workspace', async () => {
    const calls: Array<Record<string, unknown>> = [];
    setIpc((cmd, args) => {
      if (cmd !== 'save_clipboard_image') return Promise.reject(`unexpected ${cmd}`);
      calls.push(args!);
      return Promise.resolve('/w/app/.varnosil/paste/1.xicon');
    });
    const { type, ta, props } = setup();
    type('look  ');
    const file = new File([new Uint8Array([1, 2, 3])], 'x.ico', { type: 'image/x-icon' });
    const notPrevented = fireEvent.paste(ta(), pasteEvent([{ type: 'text/plain', file: null }, { type: 'image/x-icon', file }]));
    expect(notPrevented).toBe(false);
    await act(async () => {
      await new Promise((r) => setTimeout(r, 0));
    });
    expect(calls).toHaveLength(1);
    // The image goes to the channel as it is, which sends it as a request body.
    expect(calls[0].bytes).toBe(file);
    expect(calls[0].extension).toBe('xicon');
    expect(ta().value).toBe('look @.varnosil/paste/1.xicon ');
    expect(props.onMentionPicked).toHaveBeenCalledWith('.varnosil/paste/1.xicon');
    expect(chips()).toEqual(['chip at:.varnosil/paste/1.xicon']);
  });

  it('lets a text-only paste through', () => {
    const { ta } = setup();
    expect(fireEvent.paste(ta(), pasteEvent([{ type: 'text/plain', file: null }]))).toBe(true);
  });

  it('logs a failed save and inserts nothing', async () => {
    setIpc(() => Promise.reject('disk full'));
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { ta } = setup({}, 'keep');
    const file = new File([new Uint8Array([9])], 'p.png', { type: 'image/png' });
    expect(fireEvent.paste(ta(), pasteEvent([{ type: 'image/png', file }]))).toBe(false);
    await act(async () => {
      await new Promise((r) => setTimeout(r, 0));
    });
    expect(error).toHaveBeenCalledWith('clipboard image paste failed', 'disk full');
    expect(ta().value).toBe('keep');
  });

  it('an empty paste event keeps its ordinary paste and saves the image the clipboard holds', async () => {
    const saved: Array<Record<string, unknown>> = [];
    setIpc((_cmd, args) => {
      saved.push(args!);
      return Promise.resolve('/tmp/varnosil-pasted-images/varnosil-pasted-1.png');
    });
    const image = new Blob([new Uint8Array([137, 80])], { type: 'image/png' });
    const read = vi.fn(async () => [{ types: ['image/png'], getType: async () => image }]);
    vi.stubGlobal('navigator', { ...navigator, clipboard: { read } });
    try {
      const { ta } = setup({}, 'see');
      expect(fireEvent.paste(ta(), { clipboardData: { items: [], types: [] } })).toBe(true);
      await act(async () => {
        await new Promise((r) => setTimeout(r, 0));
      });
      expect(read).toHaveBeenCalledTimes(1);
      expect(Array.from(new Uint8Array(await (saved[0].bytes as Blob).arrayBuffer()))).toEqual([137, 80]);
      expect(ta().value).toBe('see @/tmp/varnosil-pasted-images/varnosil-pasted-1.png ');
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it.each([
    ['saves the image it reads', { type: 'image/jpeg', size: 2, bytes: new Uint8Array([255, 216]) }, 'see @/tmp/p/1.jpg ', null],
    ['refuses one over the bound', { type: 'image/png', size: 60 * 1024 * 1024, bytes: null }, 'see', 'image too large: 60.0 MiB, at most 50.0 MiB'],
    ['leaves the draft alone without an image', null, 'see', null],
  ])('in the window, an empty paste event reads the clipboard natively and %s', async (_name, image, draft, failure) => {
    const saved: Array<Record<string, unknown>> = [];
    const clipboardImage = vi.fn(async () => image);
    (globalThis as { __VARNOSIL_IPC__?: unknown }).__VARNOSIL_IPC__ = {
      invoke: (_cmd: string, args: Record<string, unknown>) => {
        saved.push(args);
        return Promise.resolve('/tmp/p/1.jpg');
      },
      listen: () => Promise.resolve(1),
      unlisten: () => {},
      clipboardImage,
    };
    const read = vi.fn();
    vi.stubGlobal('navigator', { ...navigator, clipboard: { read } });
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    try {
      const { ta } = setup({}, 'see');
      expect(fireEvent.paste(ta(), { clipboardData: { items: [], types: [] } })).toBe(true);
      await act(async () => {
        await new Promise((r) => setTimeout(r, 0));
      });
      expect(clipboardImage).toHaveBeenCalledWith(50 * 1024 * 1024);
      expect(read).not.toHaveBeenCalled();
      expect(saved).toEqual(image?.bytes ? [{ bytes: image.bytes, extension: 'jpg' }] : []);
      expect(ta().value).toBe(draft);
      expect(error.mock.calls).toEqual(failure ? [['clipboard image paste failed', new Error(failure)]] : []);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it('refuses an image over the bound without saving it', async () => {
    const ipc = vi.fn();
    setIpc(ipc);
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { ta } = setup({}, 'keep');
    const huge = { type: 'image/png', size: 60 * 1024 * 1024, arrayBuffer: vi.fn() } as unknown as File;
    expect(fireEvent.paste(ta(), pasteEvent([{ type: 'image/png', file: huge }]))).toBe(false);
    await act(async () => {
      await new Promise((r) => setTimeout(r, 0));
    });
    expect(error).toHaveBeenCalledWith('clipboard image paste failed', new Error('image too large: 60.0 MiB, at most 50.0 MiB'));
    expect(huge.arrayBuffer).not.toHaveBeenCalled();
    expect(ipc).not.toHaveBeenCalled();
    expect(ta().value).toBe('keep');
  });

  it('opens the image panel in the workspace and inserts the chosen file', async () => {
    const opened: unknown[] = [];
    setIpc((cmd, args) => {
      opened.push([cmd, args]);
      return Promise.resolve('/w/app2/shot.png');
    });
    const { ta, props } = setup();
    fireEvent.click(screen.getByTitle('Insert image (@ mention)'));
    await act(async () => {
      await new Promise((r) => setTimeout(r, 0));
    });
    expect(opened).toEqual([
      [
        'plugin:dialog|open',
        {
          options: {
            multiple: false,
            directory: false,
            defaultPath: '/w/app',
            filters: [{ name: 'Images', extensions: ['png', 'jpg', 'jpeg', 'gif', 'webp', 'svg'] }],
          },
        },
      ],
    ]);
    expect(ta().value).toBe('@/w/app2/shot.png ');
    expect(props.onMentionPicked).toHaveBeenCalledWith('/w/app2/shot.png');
  });

  it('does nothing when the panel is cancelled and logs a failing panel', async () => {
    let answer: Promise<unknown> = Promise.resolve(null);
    setIpc(() => answer);
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { ta } = setup({}, 'x');
    fireEvent.click(screen.getByTitle('Insert file (@ mention)'));
    await act(async () => {
      await new Promise((r) => setTimeout(r, 0));
    });
    expect(ta().value).toBe('x');
    answer = Promise.reject('no portal');
    fireEvent.click(screen.getByTitle('Insert file (@ mention)'));
    await act(async () => {
      await new Promise((r) => setTimeout(r, 0));
    });
    expect(error).toHaveBeenCalledWith('attach failed', 'no portal');
    expect(ta().value).toBe('x');
  });
});

describe('mode switch and model menu', () => {
  it('marks the current mode and reports every click, also on the current one', () => {
    const { props } = setup({ editMode: 'yolo' });
    const sw = document.querySelector('.mode-switch')!;
    expect(sw.getAttribute('data-mode')).toBe('yolo');
    const segs = Array.from(sw.querySelectorAll('.ms-seg'));
    expect(segs.map((s) => `${s.getAttribute('data-k')}:${s.getAttribute('data-on')}`)).toEqual([
      'plan:false',
      'review:false',
      'auto:false',
      'yolo:true',
    ]);
    expect(segs[3].getAttribute('title')).toBe('All auto-approved · Use with caution');
    fireEvent.click(segs[3]);
    fireEvent.click(segs[0]);
    expect(props.onEditModeChange.mock.calls).toEqual([['yolo'], ['plan']]);
  });

  it('picks models and efforts, confirms only a new custom id, and closes on an outside press', () => {
    const { props } = setup();
    const pill = () => document.querySelector('.model-pill') as HTMLElement;
    const menu = () => document.querySelector('.model-menu');
    expect(pill().textContent).toContain('deepseek-v4-flash');
    expect(pill().querySelector('.badge')?.textContent).toBe('high');

    fireEvent.click(pill());
    const field = menu()!.querySelector('input') as HTMLInputElement;
    const confirm = screen.getByText('confirm') as HTMLButtonElement;
    expect(field.value).toBe('deepseek-v4-flash');
    expect(confirm.disabled).toBe(true);
    fireEvent.change(field, { target: { value: '   ' } });
    expect(confirm.disabled).toBe(true);
    fireEvent.change(field, { target: { value: '  my-model ' } });
    fireEvent.click(confirm);
    expect(props.onModelChange).toHaveBeenCalledWith('my-model');
    expect(menu()).toBeNull();

    fireEvent.click(pill());
    fireEvent.click(screen.getByText('deepseek-v4-flash', { selector: '.model-menu .nm' }));
    expect(props.onModelChange).toHaveBeenLastCalledWith('deepseek-v4-flash');

    fireEvent.click(pill());
    const efforts = Array.from(menu()!.querySelectorAll('.popup-item')).slice(-4);
    expect(efforts.map((r) => r.textContent)).toEqual([
      'low fastest — minimal reasoning',
      'medium balanced',
      'high default — safe for vLLM / Azure',
      'max DeepSeek extension; rejected by stock OpenAI / vLLM',
    ]);
    expect(efforts.map((r) => r.getAttribute('data-active'))).toEqual([null, null, 'true', null]);
    fireEvent.click(efforts[3]);
    expect(props.onEffortChange).toHaveBeenCalledWith('max');
    expect(menu()).toBeNull();

    fireEvent.click(pill());
    fireEvent.mouseDown(menu()!.querySelector('input')!);
    expect(menu()).not.toBeNull();
    fireEvent.mouseDown(document.body);
    expect(menu()).toBeNull();
    fireEvent.click(pill());
    fireEvent.click(pill());
    expect(menu()).toBeNull();
  });
});

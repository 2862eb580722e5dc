import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DRAG_REGION_ATTR } from '../src/platform/window';
import { TitleBar, type TitleBarProps } from '../src/ui/titlebar';

type Handler = (e: { event: string; id: number; payload: unknown }) => void;

/** A stand-in for the native channel: records commands, answers is_maximized, delivers events. */
function fakeNative() {
  const calls: string[] = [];
  const listeners = new Map<string, Handler>();
  const native = {
    calls,
    maximized: false,
    listening: (event: string) => listeners.has(event),
    emit(event: string, payload: unknown) {
      listeners.get(event)?.({ event, id: 1, payload });
    },
  };
  (globalThis as { __VARNOSIL_IPC__?: unknown }).__VARNOSIL_IPC__ = {
    invoke: (cmd: string) => {
      calls.push(cmd);
      return Promise.resolve(cmd === 'plugin:window|is_maximized' ? native.maximized : null);
    },
    listen: (event: string, h: Handler) => {
      listeners.set(event, h);
      return Promise.resolve(1);
    },
    unlisten: (event: string) => listeners.delete(event),
  };
  return native;
}

function props(over: Partial<TitleBarProps> = {}): TitleBarProps {
  return {
    session: 'Refactor parser',
    model: 'deepseek-chat',
    leftOpen: true,
    rightOpen: false,
    onToggleLeft: vi.fn(),
    onToggleRight: vi.fn(),
    onOpenPalette: vi.fn(),
    onOpenSettings: vi.fn(),
    onCopyMarkdown: vi.fn(),
    onExport: vi.fn(),
    onClear: vi.fn(),
    hasMessages: true,
    ...over,
  };
}

async function mount(p: TitleBarProps) {
  const view = render(<TitleBar {...p} />);
  await act(async () => {});
  return view;
}

let native: ReturnType<typeof fakeNative>;
beforeEach(() => {
  native = fakeNative();
});
afterEach(() => {
  cleanup();
  document.documentElement.removeAttribute('data-platform');
  delete (globalThis as { __VARNOSIL_IPC__?: unknown }).__VARNOSIL_IPC__;
});

describe('window controls', () => {
  it.each([
    ['macos', 'tb-left', 'mac-controls', 'win-controls'],
    ['windows', 'tb-right', 'win-controls', 'mac-controls'],
    ['default', 'tb-right', 'win-controls', 'mac-controls'],
  ])('on %s they sit in %s', async (platform, group, shown, absent) => {
    document.documentElement.setAttribute('data-platform', platform);
    const { container } = await mount(props());
    const controls = container.querySelector(`.${shown}`)!;
    expect(controls.parentElement!.className).toBe(group);
    expect(container.querySelector(`.${absent}`)).toBeNull();
    const labels = [...controls.querySelectorAll('button')].map((b) => b.getAttribute('title'));
    expect(labels).toEqual(platform === 'macos' ? ['Close', 'Minimize', 'Maximize'] : ['Minimize', 'Maximize', 'Close']);
  });

  it.each(['macos', 'default'])('on %s the zoom title follows maximisation, read at mount and on resize', async (platform) => {
    document.documentElement.setAttribute('data-platform', platform);
    native.maximized = true;
    const { container, unmount } = await mount(props());
    const group = container.querySelector(platform === 'macos' ? '.mac-controls' : '.win-controls')!;
    const zoom = () => group.querySelectorAll('button')[platform === 'macos' ? 2 : 1].getAttribute('title');
    expect(zoom()).toBe('Restore');
    native.maximized = false;
    await act(async () => native.emit('window:resized', { width: 800, height: 600 }));
    expect(zoom()).toBe('Maximize');
    expect(native.calls.filter((c) => c === 'plugin:window|is_maximized')).toHaveLength(2);
    unmount();
    expect(native.listening('window:resized')).toBe(false);
  });

  it('act on the press, not the click, and keep the press from the drag handler', async () => {
    const reachedWindow = vi.fn();
    window.addEventListener('mousedown', reachedWindow);
    await mount(props());
    native.calls.length = 0;
    for (const [label, cmd] of [
      ['Minimize', 'plugin:window|minimize'],
      ['Maximize', 'plugin:window|toggle_maximize'],
      ['Close', 'plugin:window|close'],
    ]) {
      const button = screen.getByTitle(label);
      fireEvent.click(button);
      expect(native.calls).not.toContain(cmd);
      fireEvent.mouseDown(button);
      expect(native.calls).toContain(cmd);
    }
    fireEvent.mouseDown(screen.getByTitle('Close'), { button: 2 });
    expect(native.calls.filter((c) => c === 'plugin:window|close')).toHaveLength(1);
    expect(reachedWindow).not.toHaveBeenCalled();
    window.removeEventListener('mousedown', reachedWindow);
  });
});

describe('title bar', () => {
  it('marks the brand block, brand, crumbs and spacer as drag regions, and nothing with buttons', async () => {
    const { container } = await mount(props());
    const marked = [...container.querySelectorAll(`[${DRAG_REGION_ATTR}]`)].map((el) => el.className);
    expect(marked).toEqual(['tb-meta', 'brand', 'crumbs', 'grow']);
    for (const button of container.querySelectorAll('button')) {
      expect(button.closest(`[${DRAG_REGION_ATTR}]`)).toBeNull();
    }
  });

  it.each([
    ['Refactor parser', 'deepseek-chat', 'deepseek-chat'],
    ['Refactor parser', undefined, '—'],
    ['', 'deepseek-chat', null],
  ])('session %j with model %j shows crumb %j', async (session, model, crumb) => {
    const { container } = await mount(props({ session, model }));
    expect(container.querySelector('.brand-name')!.textContent).toBe('Varnosil');
    expect(container.querySelector('.crumbs .cur')?.textContent ?? null).toBe(crumb);
  });

  it('panel toggles show their state and report presses', async () => {
    const p = props({ leftOpen: true, rightOpen: false });
    await mount(p);
    const left = screen.getByLabelText(/^Sidebar/);
    const right = screen.getByTitle('Context panel');
    expect([left.getAttribute('data-on'), right.getAttribute('data-on')]).toEqual(['true', null]);
    fireEvent.click(left);
    fireEvent.click(right);
    expect([p.onToggleLeft, p.onToggleRight].map((f) => (f as ReturnType<typeof vi.fn>).mock.calls.length)).toEqual([1, 1]);
  });

  it("the sidebar toggle names its shortcut with the platform's Mod label", async () => {
    document.documentElement.setAttribute('data-platform', 'macos');
    const { unmount } = await mount(props());
    expect(screen.getByLabelText(/^Sidebar/).getAttribute('title')).toBe('Sidebar (⌘B)');
    unmount();
    document.documentElement.setAttribute('data-platform', 'default');
    await mount(props());
    const title = screen.getByLabelText(/^Sidebar/).getAttribute('title')!;
    expect(title).toContain('Ctrl');
    expect(title).not.toContain('⌘');
  });
});

describe('More menu', () => {
  const openMenu = () => fireEvent.click(screen.getByTitle('More'));
  const menu = () => document.querySelector('.popup');

  it('runs the chosen row and closes', async () => {
    const p = props();
    await mount(p);
    for (const [label, cb] of [
      ['Command palette', p.onOpenPalette],
      ['Copy conversation as Markdown', p.onCopyMarkdown],
      ['Export Markdown', p.onExport],
      ['Clear screen', p.onClear],
      ['Settings', p.onOpenSettings],
    ] as const) {
      openMenu();
      fireEvent.click(screen.getByText(label));
      expect(cb).toHaveBeenCalledTimes(1);
      expect(menu()).toBeNull();
    }
  });

  it('shows the key caps of the palette and settings rows', async () => {
    await mount(props());
    openMenu();
    const caps = [...menu()!.querySelectorAll('.shortcut')].map((s) => s.textContent);
    expect(caps).toEqual(['CtrlK', 'Ctrl,']);
  });

  it('copy and export do nothing while the conversation is empty', async () => {
    const p = props({ hasMessages: false });
    await mount(p);
    openMenu();
    for (const label of ['Copy conversation as Markdown', 'Export Markdown']) {
      const row = screen.getByText(label).closest('button')!;
      expect(row.style.opacity).toBe('0.5');
      fireEvent.click(row);
    }
    expect(p.onCopyMarkdown).not.toHaveBeenCalled();
    expect(p.onExport).not.toHaveBeenCalled();
  });

  it('closes on a press outside it, not on one inside, and the button toggles it', async () => {
    await mount(props());
    openMenu();
    fireEvent.mouseDown(menu()!);
    expect(menu()).not.toBeNull();
    fireEvent.mouseDown(document.body);
    expect(menu()).toBeNull();
    openMenu();
    openMenu();
    expect(menu()).toBeNull();
  });
});

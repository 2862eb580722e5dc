import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { buildCommands, CommandPalette, preloadPaletteView, useCommandPalette, type CommandHandlers } from '../src/CommandPalette';
import { setLang } from '../src/i18n';

// The view's code in first, so that each opening draws at once.
beforeAll(() => preloadPaletteView());

afterEach(() => {
  cleanup();
  act(() => setLang('en'));
});

function makeHandlers(flags: Partial<CommandHandlers> = {}): CommandHandlers {
  return {
    newChat: vi.fn(), clearChat: vi.fn(), focusComposer: vi.fn(), openSettings: vi.fn(), about: vi.fn(),
    abort: vi.fn(), copyLast: vi.fn(), conversationCopy: vi.fn(), exportMarkdown: vi.fn(), pickWorkspace: vi.fn(),
    newTab: vi.fn(), closeTab: vi.fn(), busy: false, canCloseTab: true, hasMessages: true, ...flags,
  };
}

function Harness({ handlers, active = true }: { handlers: CommandHandlers; active?: boolean }) {
  const { open, setOpen } = useCommandPalette(active);
  return <CommandPalette open={open} onClose={() => setOpen(false)} commands={buildCommands(handlers)} />;
}

const modK = (init: KeyboardEventInit = { ctrlKey: true, key: 'k' }) =>
  fireEvent.keyDown(window, init);
const field = () => screen.getByPlaceholderText('Search commands…') as HTMLInputElement;
const rows = () => [...document.querySelectorAll('.cmdk-row')];
const activeLabel = () => document.querySelector('.cmdk-row[data-active]')?.querySelector('.l')?.textContent;
const count = () => document.querySelector('.cmdk-foot')!.lastElementChild!.textContent;

describe('useCommandPalette', () => {
  it('toggles on Mod+K with Control or Command and either case, and closes on Escape', () => {
    render(<Harness handlers={makeHandlers()} />);
    expect(document.querySelector('.cmdk-mask')).toBeNull();
    const ev = new KeyboardEvent('keydown', { key: 'k', ctrlKey: true, cancelable: true });
    act(() => {
      window.dispatchEvent(ev);
    });
    expect(ev.defaultPrevented).toBe(true);
    expect(document.querySelector('.cmdk-mask')).not.toBeNull();
    modK({ metaKey: true, key: 'K' });
    expect(document.querySelector('.cmdk-mask')).toBeNull();
    modK({ metaKey: true, key: 'k' });
    expect(document.querySelector('.cmdk')).not.toBeNull();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(document.querySelector('.cmdk')).toBeNull();
  });

  it('ignores K without a modifier and every key while the tab is hidden', () => {
    const { rerender } = render(<Harness handlers={makeHandlers()} active={false} />);
    modK();
    expect(document.querySelector('.cmdk')).toBeNull();
    rerender(<Harness handlers={makeHandlers()} active />);
    fireEvent.keyDown(window, { key: 'k' });
    expect(document.querySelector('.cmdk')).toBeNull();
    modK();
    expect(document.querySelector('.cmdk')).not.toBeNull();
  });
});

describe('CommandPalette', () => {
  it('draws nothing while closed', () => {
    const { container } = render(<CommandPalette open={false} onClose={() => {}} commands={buildCommands(makeHandlers())} />);
    expect(container.innerHTML).toBe('');
  });

  it('opens with an empty query, the first row highlighted and the field focused', async () => {
    render(<Harness handlers={makeHandlers()} />);
    modK();
    expect(field().value).toBe('');
    expect(activeLabel()).toBe('New chat');
    await waitFor(() => expect(document.activeElement).toBe(field()));
  });

  it('groups rows in order with captions, indexes them in the filtered list and counts them', () => {
    render(<Harness handlers={makeHandlers({ busy: true })} />);
    modK();
    const captions = [...document.querySelectorAll('.cmdk-group > .cmdk-gh')].map((g) => g.textContent);
    expect(captions).toEqual(['Navigate', 'Action', 'Workspace', 'Settings']);
    expect(rows().map((r) => r.getAttribute('data-idx'))).toEqual(rows().map((_, i) => String(i)));
    expect(count()).toBe('12 items');
    const first = rows()[0];
    expect(first.querySelector('.g')!.textContent).toBe('Navigate');
    expect(first.querySelector('.ic svg')).not.toBeNull();
    expect(first.querySelector('.shortcut.kb')!.querySelectorAll('kbd')).toHaveLength(2);
    const copyLast = rows().find((r) => r.querySelector('.l')!.textContent === 'Copy last reply')!;
    expect(copyLast.querySelector('.kb-empty')).not.toBeNull();
    expect(copyLast.querySelector('.kb')).toBeNull();
  });

  it('filters on label and hint, drops empty groups, and shows "No matches" with count 0', () => {
    render(<Harness handlers={makeHandlers()} />);
    modK();
    fireEvent.change(field(), { target: { value: 'markdown' } });
    expect(rows().map((r) => r.querySelector('.l')!.textContent)).toEqual([
      'Copy conversation as Markdown',
      'Export conversation as Markdown',
    ]);
    expect([...document.querySelectorAll('.cmdk-gh')].map((g) => g.textContent)).toEqual(['Action']);
    expect(rows().map((r) => r.getAttribute('data-idx'))).toEqual(['0', '1']);
    fireEvent.change(field(), { target: { value: 'nothing like this' } });
    expect(screen.getByText('No matches').className).toBe('cmdk-empty');
    expect(count()).toBe('0 items');
  });

  it('moves the highlight with Up and Down without wrapping, and Enter runs it and closes', () => {
    const h = makeHandlers();
    render(<Harness handlers={h} />);
    modK();
    fireEvent.change(field(), { target: { value: 'tab' } });
    expect(activeLabel()).toBe('New tab');
    fireEvent.keyDown(field(), { key: 'ArrowUp' });
    expect(activeLabel()).toBe('New tab');
    fireEvent.keyDown(field(), { key: 'ArrowDown' });
    expect(activeLabel()).toBe('Close tab');
    fireEvent.keyDown(field(), { key: 'ArrowDown' });
    expect(activeLabel()).toBe('Close tab');
    fireEvent.keyDown(field(), { key: 'Enter' });
    expect(h.closeTab).toHaveBeenCalledTimes(1);
    expect(h.newTab).not.toHaveBeenCalled();
    expect(document.querySelector('.cmdk')).toBeNull();
  });

  it('Enter with no matching row does nothing and keeps the palette open', () => {
    const h = makeHandlers();
    render(<Harness handlers={h} />);
    modK();
    fireEvent.change(field(), { target: { value: 'zzzz' } });
    fireEvent.keyDown(field(), { key: 'ArrowDown' });
    fireEvent.keyDown(field(), { key: 'Enter' });
    expect(document.querySelector('.cmdk')).not.toBeNull();
    for (const fn of Object.values(h)) if (typeof fn === 'function') expect(fn).not.toHaveBeenCalled();
  });

  it('clamps the highlight to the last row when the list shrinks', () => {
    render(<Harness handlers={makeHandlers()} />);
    modK();
    for (let i = 0; i < 20; i++) fireEvent.keyDown(field(), { key: 'ArrowDown' });
    expect(activeLabel()).toBe('About Varnosil');
    fireEvent.change(field(), { target: { value: 'tab' } });
    expect(activeLabel()).toBe('Close tab');
    fireEvent.keyDown(field(), { key: 'ArrowUp' });
    expect(activeLabel()).toBe('New tab');
  });

  it('highlights a hovered row and runs a clicked one', () => {
    const h = makeHandlers();
    render(<Harness handlers={h} />);
    modK();
    const settings = rows().find((r) => r.querySelector('.l')!.textContent === 'Settings')!;
    fireEvent.mouseEnter(settings);
    expect(activeLabel()).toBe('Settings');
    fireEvent.click(settings);
    expect(h.openSettings).toHaveBeenCalledTimes(1);
    expect(document.querySelector('.cmdk')).toBeNull();
  });

  it('closes on a press on the mask but not inside the palette', () => {
    render(<Harness handlers={makeHandlers()} />);
    modK();
    fireEvent.mouseDown(field());
    fireEvent.mouseDown(document.querySelector('.cmdk')!);
    expect(document.querySelector('.cmdk')).not.toBeNull();
    fireEvent.mouseDown(document.querySelector('.cmdk-mask')!);
    expect(document.querySelector('.cmdk')).toBeNull();
  });

  it('starts afresh at each opening', () => {
    render(<Harness handlers={makeHandlers()} />);
    modK();
    fireEvent.change(field(), { target: { value: 'tab' } });
    fireEvent.keyDown(field(), { key: 'ArrowDown' });
    modK();
    modK();
    expect(field().value).toBe('');
    expect(activeLabel()).toBe('New chat');
  });

  it('scrolls the highlighted row into view', () => {
    const spy = vi.fn();
    const proto = HTMLElement.prototype as unknown as { scrollIntoView?: unknown };
    const before = proto.scrollIntoView;
    proto.scrollIntoView = spy;
    try {
      render(<Harness handlers={makeHandlers()} />);
      modK();
      spy.mockClear();
      fireEvent.keyDown(field(), { key: 'ArrowDown' });
      expect(spy).toHaveBeenCalledWith({ block: 'nearest' });
      expect(spy.mock.contexts.at(-1)).toBe(rows()[1]);
    } finally {
      proto.scrollIntoView = before;
    }
  });

  it('re-draws its own texts when the language changes', () => {
    render(<CommandPalette open onClose={() => {}} commands={[]} />);
    expect(screen.getByText('No matches')).toBeTruthy();
    act(() => setLang('de'));
    expect(screen.queryByText('No matches')).toBeNull();
    expect(document.querySelector('.cmdk-empty')!.textContent).not.toBe('');
  });
});

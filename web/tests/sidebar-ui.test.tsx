import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ExternalSessionApp, SessionInfo } from '../src/protocol/types';
import { Sidebar, type SidebarProps } from '../src/ui/sidebar';

const WINDOW = { innerWidth: window.innerWidth, innerHeight: window.innerHeight };

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  Object.assign(window, WINDOW);
});

const NOW = Date.parse('2026-03-20T12:00:00Z');

const sessions: SessionInfo[] = [
  { name: 'desktop-202603201130', messageCount: 4, mtime: new Date(NOW - 30 * 60_000).toISOString() },
  { name: 'desktop-notes', messageCount: 9, mtime: 'not a date', summary: '  Parser work  ' },
  { name: 'desktop-other', messageCount: 1, mtime: new Date(NOW - 3 * 86_400_000).toISOString() },
];

const apps = (claude: boolean, codex: boolean): ExternalSessionApp[] => [
  { source: 'claude', label: 'Claude Code', available: claude, sessionCount: claude ? 5 : 0 },
  { source: 'codex', label: 'Codex CLI', available: codex, sessionCount: codex ? 2 : 0 },
];

function setup(over: Partial<SidebarProps> = {}) {
  const props: SidebarProps = {
    sessions,
    importSources: [],
    activeName: 'desktop-202603201130',
    workspaceDir: '/home/dev/varnosil',
    onNewChat: vi.fn(),
    onLoadSession: vi.fn(),
    onDeleteSession: vi.fn(),
    onRenameSession: vi.fn(),
    onRefreshImportSources: vi.fn(),
    onImportDetectedSessions: vi.fn(),
    onImportSession: vi.fn(),
    onOpenWorkdir: vi.fn(),
    onOpenSettings: vi.fn(),
    onOpenRules: vi.fn(),
    onOpenCommands: vi.fn(),
    onOpenAbout: vi.fn(),
    now: () => NOW,
    ...over,
  };
  const view = render(<Sidebar {...props} />);
  const rerender = (more: Partial<SidebarProps>) => {
    Object.assign(props, more);
    view.rerender(<Sidebar {...props} />);
  };
  return { props, view, rerender };
}

const row = (title: string) => screen.getByText(title).closest('.session-item') as HTMLElement;

/** Gives elements matching `selector` a measured box; others keep jsdom's empty one. */
function mockRects(boxes: Record<string, Partial<DOMRect>>) {
  const original = HTMLElement.prototype.getBoundingClientRect;
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
    for (const [selector, box] of Object.entries(boxes)) {
      if (this.matches(selector)) {
        const left = box.left ?? 0;
        const top = box.top ?? 0;
        const width = box.width ?? 0;
        const height = box.height ?? 0;
        return { left, top, width, height, right: left + width, bottom: top + height, x: left, y: top, toJSON() {} } as DOMRect;
      }
    }
    return original.call(this);
  });
}

describe('session list', () => {
  it('shows titles, counts and ages, with the raw text for an unparsable date', () => {
    setup();
    const first = row('Session 03-20 11:30');
    expect(first.dataset.active).toBe('true');
    expect(first.getAttribute('title')).toBe('desktop-202603201130');
    expect(within(first).getByText(/4 messages/).textContent).toBe('4 messages·30m ago');
    expect(within(row('Parser work')).getByText(/9 messages/).textContent).toBe('9 messages·not a date');
    expect(row('other').dataset.active).toBeUndefined();
  });

  it('filters by title or name and counts the rows shown', () => {
    setup();
    const search = screen.getByPlaceholderText('Search sessions…');
    const count = () => document.querySelector('.side-section .count')?.textContent;
    expect(count()).toBe('3');
    fireEvent.change(search, { target: { value: 'PARSER' } });
    expect(document.querySelectorAll('.session-item')).toHaveLength(1);
    expect(count()).toBe('1');
    fireEvent.change(search, { target: { value: 'desktop-oth' } });
    expect(screen.getByText('other')).toBeTruthy();
    fireEvent.change(search, { target: { value: 'nothing here' } });
    expect(screen.getByText('No matches')).toBeTruthy();
    expect(count()).toBe('0');
  });

  it('says so when the tab has no sessions, whatever the search', () => {
    setup({ sessions: [] });
    fireEvent.change(screen.getByPlaceholderText('Search sessions…'), { target: { value: 'x' } });
    expect(screen.getByText('No sessions yet')).toBeTruthy();
    expect(screen.queryByText('No matches')).toBeNull();
  });

  it('loads another session on click or Enter, never the loaded one', () => {
    const { props } = setup();
    fireEvent.click(row('Session 03-20 11:30'));
    fireEvent.keyDown(row('Session 03-20 11:30'), { key: 'Enter' });
    expect(props.onLoadSession).not.toHaveBeenCalled();
    fireEvent.keyDown(row('other'), { key: 'Enter' });
    fireEvent.click(row('Parser work'));
    expect(props.onLoadSession).toHaveBeenNthCalledWith(1, 'desktop-other');
    expect(props.onLoadSession).toHaveBeenNthCalledWith(2, 'desktop-notes');
  });

  it('keeps clicks and keys of the row buttons from loading the row', () => {
    const { props } = setup();
    const other = row('other');
    const rename = within(other).getByRole('button', { name: 'Rename session' });
    fireEvent.keyDown(rename, { key: 'Enter' });
    fireEvent.click(within(other).getByRole('button', { name: 'Delete session' }));
    fireEvent.click(rename);
    const field = screen.getByRole('textbox', { name: 'Rename session' });
    fireEvent.click(field);
    fireEvent.keyDown(field, { key: 'a' });
    expect(props.onLoadSession).not.toHaveBeenCalled();
  });
});

describe('rename', () => {
  const startRename = (title: string) => {
    fireEvent.click(within(row(title)).getByRole('button', { name: 'Rename session' }));
    return screen.getByRole('textbox', { name: 'Rename session' }) as HTMLInputElement;
  };

  it('opens a focused field holding the trimmed summary, or empty without one', () => {
    setup();
    const field = startRename('Parser work');
    expect(field.value).toBe('Parser work');
    expect(document.activeElement).toBe(field);
    expect(field.closest('.session-item')?.getAttribute('data-editing')).toBe('true');
    expect(field.closest('.session-item')?.getAttribute('tabindex')).toBe('-1');
    fireEvent.keyDown(field, { key: 'Escape' });
    expect(startRename('other').value).toBe('');
  });

  it('sends nothing for a title equal to the trimmed summary', () => {
    const { props } = setup();
    const field = startRename('Parser work');
    fireEvent.change(field, { target: { value: '  Parser work ' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(props.onRenameSession).not.toHaveBeenCalled();
    expect(screen.queryByRole('textbox', { name: 'Rename session' })).toBeNull();
  });

  it('commits the trimmed text on Enter, and a cleared field sends an empty title on blur', () => {
    const { props } = setup();
    let field = startRename('other');
    fireEvent.change(field, { target: { value: '  Fresh title  ' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(props.onRenameSession).toHaveBeenCalledTimes(1);
    expect(props.onRenameSession).toHaveBeenLastCalledWith('desktop-other', 'Fresh title');

    field = startRename('Parser work');
    fireEvent.change(field, { target: { value: '' } });
    fireEvent.blur(field);
    expect(props.onRenameSession).toHaveBeenLastCalledWith('desktop-notes', '');
  });

  it('cuts 250 typed characters to 200', () => {
    const { props } = setup();
    const field = startRename('other');
    fireEvent.change(field, { target: { value: 'y'.repeat(250) } });
    expect(field.value).toHaveLength(200);
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(props.onRenameSession).toHaveBeenCalledWith('desktop-other', 'y'.repeat(200));
  });

  it('leaves rename mode on Escape without a change', () => {
    const { props } = setup();
    const field = startRename('other');
    fireEvent.change(field, { target: { value: 'Discarded' } });
    fireEvent.keyDown(field, { key: 'Escape' });
    expect(props.onRenameSession).not.toHaveBeenCalled();
    expect(screen.getByText('other')).toBeTruthy();
  });

  it('keeps one row in rename mode: starting another commits the first', () => {
    const { props } = setup();
    const field = startRename('other');
    fireEvent.change(field, { target: { value: 'Renamed' } });
    fireEvent.blur(field);
    startRename('Parser work');
    expect(screen.getAllByRole('textbox', { name: 'Rename session' })).toHaveLength(1);
    expect(props.onRenameSession).toHaveBeenCalledWith('desktop-other', 'Renamed');
  });
});

describe('delete popover', () => {
  const openDelete = (title: string) =>
    fireEvent.click(within(row(title)).getByRole('button', { name: 'Delete session' }));

  it('names the session, focuses Cancel, and deletes on confirm', () => {
    const { props } = setup();
    openDelete('Parser work');
    const dialog = screen.getByRole('dialog');
    expect(dialog.className).toBe('session-delete-popover');
    expect(dialog.querySelector('.name')?.textContent).toBe('Parser work');
    expect(document.activeElement?.textContent).toBe('Cancel');
    fireEvent.click(within(dialog).getByRole('button', { name: /Delete/ }));
    expect(props.onDeleteSession).toHaveBeenCalledWith('desktop-notes');
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it.each([
    ['Cancel', () => fireEvent.click(screen.getByRole('button', { name: 'Cancel' }))],
    ['Escape', () => fireEvent.keyDown(document.body, { key: 'Escape' })],
    ['a press outside', () => fireEvent.mouseDown(screen.getByText('Recent'))],
  ])('%s closes it without deleting', (_, close) => {
    const { props } = setup();
    openDelete('other');
    fireEvent.mouseDown(screen.getByRole('dialog'));
    expect(screen.getByRole('dialog')).toBeTruthy();
    close();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(props.onDeleteSession).not.toHaveBeenCalled();
  });

  it('opens at the button corner and stays 8px inside the window near its edges', () => {
    Object.assign(window, { innerWidth: 400, innerHeight: 300 });
    mockRects({
      '.delete-btn': { left: 378, top: 280, width: 22, height: 22 },
      '.session-delete-popover': { width: 240, height: 90 },
    });
    setup();
    openDelete('other');
    const style = screen.getByRole('dialog').style;
    expect([style.left, style.top]).toEqual(['152px', '202px']);
  });

  it('keeps the anchor point when the popover fits', () => {
    Object.assign(window, { innerWidth: 1200, innerHeight: 800 });
    mockRects({
      '.delete-btn': { left: 200, top: 100, width: 22, height: 22 },
      '.session-delete-popover': { width: 240, height: 90 },
    });
    setup();
    openDelete('other');
    const style = screen.getByRole('dialog').style;
    expect([style.left, style.top]).toEqual(['222px', '122px']);
  });
});

describe('import popover', () => {
  const openImport = () => fireEvent.click(screen.getByRole('button', { name: 'Import session' }));
  const appRow = (label: string) => screen.getByText(label).closest('.import-app-row') as HTMLElement;
  const isOn = (label: string) => appRow(label).querySelector('.switch')?.getAttribute('data-on') === 'true';

  it('requests a scan on opening and shows the scanning text until sources arrive', () => {
    const { props, rerender } = setup();
    openImport();
    expect(props.onRefreshImportSources).toHaveBeenCalledTimes(1);
    expect(screen.getByText('Scanning local apps…')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Continue' })).toHaveProperty('disabled', true);
    rerender({ importSources: apps(true, false) });
    expect(within(appRow('Claude Code')).getByText('5 sessions · imports all')).toBeTruthy();
    expect(within(appRow('Codex CLI')).getByText('No local sessions found')).toBeTruthy();
    expect(appRow('Codex CLI').dataset.disabled).toBe('true');
    expect(isOn('Claude Code')).toBe(true);
  });

  it('keeps a selection that is still available and falls back to all when it is lost', () => {
    const { rerender } = setup({ importSources: apps(true, true) });
    openImport();
    expect([isOn('Claude Code'), isOn('Codex CLI')]).toEqual([true, true]);
    fireEvent.click(appRow('Claude Code'));
    expect([isOn('Claude Code'), isOn('Codex CLI')]).toEqual([false, true]);
    rerender({ importSources: apps(true, true) });
    expect([isOn('Claude Code'), isOn('Codex CLI')]).toEqual([false, true]);
    rerender({ importSources: apps(true, false) });
    expect([isOn('Claude Code'), isOn('Codex CLI')]).toEqual([true, false]);
  });

  it('ignores clicks on unavailable apps and continues with the sources in selection order', () => {
    const { props, rerender } = setup({ importSources: apps(true, false) });
    openImport();
    fireEvent.click(appRow('Codex CLI'));
    expect(isOn('Codex CLI')).toBe(false);
    rerender({ importSources: apps(true, true) });
    fireEvent.click(appRow('Claude Code'));
    fireEvent.click(appRow('Codex CLI'));
    fireEvent.click(appRow('Claude Code'));
    fireEvent.click(screen.getByRole('button', { name: 'Continue' }));
    expect(props.onImportDetectedSessions).toHaveBeenCalledWith(['codex', 'claude']);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('starts afresh on each opening', () => {
    setup({ importSources: apps(true, true) });
    openImport();
    fireEvent.click(appRow('Claude Code'));
    fireEvent.click(screen.getByRole('button', { name: 'Custom' }));
    fireEvent.keyDown(document.body, { key: 'Escape' });
    openImport();
    expect(screen.getByRole('button', { name: 'Detected' }).dataset.on).toBe('true');
    expect(isOn('Claude Code')).toBe(true);
  });

  it('refresh asks for a new scan; a press outside closes, a press inside does not', () => {
    const { props } = setup({ importSources: apps(true, true) });
    openImport();
    fireEvent.mouseDown(screen.getByText('Found apps'));
    fireEvent.click(screen.getByRole('button', { name: 'Refresh' }));
    expect(props.onRefreshImportSources).toHaveBeenCalledTimes(2);
    fireEvent.mouseDown(screen.getByText('Recent'));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  describe('custom mode', () => {
    const openCustom = (browse?: SidebarProps['browseSessionFile']) => {
      const s = setup(browse ? { browseSessionFile: browse } : {});
      openImport();
      fireEvent.click(screen.getByRole('button', { name: 'Custom' }));
      return s;
    };
    const pathField = () => screen.getByRole('textbox', { name: 'Session file path' }) as HTMLInputElement;
    const nameField = () => screen.getByRole('textbox', { name: 'Session name' });

    it('focuses the path; Enter with a blank path does nothing', () => {
      const { props } = openCustom();
      expect(document.activeElement).toBe(pathField());
      fireEvent.change(pathField(), { target: { value: '   ' } });
      fireEvent.keyDown(nameField(), { key: 'Enter' });
      expect(props.onImportSession).not.toHaveBeenCalled();
      expect(screen.getByRole('button', { name: 'Import' })).toHaveProperty('disabled', true);
      expect(screen.getByRole('dialog')).toBeTruthy();
    });

    it('imports the trimmed path, leaving out an empty name', () => {
      const { props } = openCustom();
      fireEvent.change(pathField(), { target: { value: '  /tmp/s.jsonl ' } });
      fireEvent.change(nameField(), { target: { value: '   ' } });
      fireEvent.keyDown(pathField(), { key: 'Enter' });
      expect(props.onImportSession).toHaveBeenCalledWith({ source: 'claude', path: '/tmp/s.jsonl' });
      expect(Object.keys(vi.mocked(props.onImportSession).mock.calls[0][0])).not.toContain('name');
      expect(screen.queryByRole('dialog')).toBeNull();
    });

    it('sends the chosen source and the trimmed name', () => {
      const { props } = openCustom();
      fireEvent.click(screen.getByRole('button', { name: 'Codex' }));
      expect(screen.getByRole('button', { name: 'Codex' }).dataset.on).toBe('true');
      fireEvent.change(pathField(), { target: { value: '/tmp/r.json' } });
      fireEvent.change(nameField(), { target: { value: ' Old work ' } });
      fireEvent.click(screen.getByRole('button', { name: 'Import' }));
      expect(props.onImportSession).toHaveBeenCalledWith({ source: 'codex', path: '/tmp/r.json', name: 'Old work' });
    });

    it('Browse fills the path; a cancel or a failure keeps it', async () => {
      const browse = vi
        .fn<() => Promise<string | null>>()
        .mockResolvedValueOnce('/home/dev/a.jsonl')
        .mockResolvedValueOnce(null)
        .mockRejectedValueOnce('panel broke');
      const log = vi.spyOn(console, 'error').mockImplementation(() => {});
      openCustom(browse);
      const click = () => act(async () => fireEvent.click(screen.getByRole('button', { name: 'Browse' })));
      await click();
      expect(pathField().value).toBe('/home/dev/a.jsonl');
      await click();
      await click();
      expect(pathField().value).toBe('/home/dev/a.jsonl');
      expect(log).toHaveBeenCalledWith('session import browse failed', 'panel broke');
    });
  });
});

describe('head, workspace and footer', () => {
  it('names the workspace folder and opens the picker 6px below the button', () => {
    mockRects({ '.workspace-btn': { left: 12, top: 50, width: 200, height: 34 } });
    const { props } = setup();
    const btn = screen.getByTitle('Switch workspace · /home/dev/varnosil');
    expect(btn.querySelector('.name')?.textContent).toBe('varnosil');
    fireEvent.click(btn);
    expect(props.onOpenWorkdir).toHaveBeenCalledWith({ top: 90, left: 12 });
  });

  it('offers to pick a workspace when there is none', () => {
    setup({ workspaceDir: undefined });
    expect(screen.getByTitle('Pick workspace').querySelector('.name')?.textContent).toBe('No workspace');
  });

  it.each([
    ['New chat', 'onNewChat'],
    ['Command palette', 'onOpenCommands'],
    ['Approval rules', 'onOpenRules'],
    ['About', 'onOpenAbout'],
    ['Settings', 'onOpenSettings'],
  ] as const)('%s calls %s', (label, handler) => {
    const { props } = setup();
    fireEvent.click(screen.getByRole('button', { name: new RegExp(`^${label}`) }));
    expect(props[handler]).toHaveBeenCalledTimes(1);
  });
});

describe('sessions that share a name', () => {
  const dup = (summary: string, messageCount: number): SessionInfo => ({ name: 'dup', summary, messageCount, mtime: 'x' });
  const titles = () => [...document.querySelectorAll('.session-item .title')].map((e) => e.textContent);
  const search = (q: string) => fireEvent.change(screen.getByPlaceholderText('Search sessions…'), { target: { value: q } });

  it('both show through a search and its clearing; rename and delete go to the row used', () => {
    const list = [dup('first dup', 1), { name: 'solo', messageCount: 3, mtime: 'x', summary: 'solo' }, dup('second dup', 2)];
    const { props, rerender } = setup({ sessions: list, activeName: undefined });
    expect(titles()).toEqual(['first dup', 'solo', 'second dup']);
    search('dup');
    expect(titles()).toEqual(['first dup', 'second dup']);
    search('');
    expect(titles()).toEqual(['first dup', 'solo', 'second dup']);

    // Only the pencil's own row enters rename mode.
    fireEvent.click(within(row('second dup')).getByLabelText('Rename session'));
    expect(document.querySelectorAll('.title-edit')).toHaveLength(1);
    const field = document.querySelector<HTMLInputElement>('.title-edit')!;
    expect(field.value).toBe('second dup');
    fireEvent.change(field, { target: { value: 'renamed' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(props.onRenameSession).toHaveBeenCalledWith('dup', 'renamed');
    rerender({ sessions: [list[0], list[1], dup('renamed', 2)] });
    expect(titles()).toEqual(['first dup', 'solo', 'renamed']);

    fireEvent.click(within(row('first dup')).getByLabelText('Delete session'));
    expect(document.querySelector('.session-delete-popover .name')!.textContent).toBe('first dup');
    fireEvent.click(screen.getByRole('button', { name: /^Delete$/ }));
    expect(props.onDeleteSession).toHaveBeenCalledWith('dup');
    rerender({ sessions: [list[1], dup('renamed', 2)] });
    expect(titles()).toEqual(['solo', 'renamed']);
    search('dup');
    expect(titles()).toEqual(['renamed']);

    fireEvent.click(row('renamed'));
    expect(props.onLoadSession).toHaveBeenCalledWith('dup');
  });
});

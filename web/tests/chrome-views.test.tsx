import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { EmptyState } from '../src/ui/empty-state';
import { MainHead, type MainHeadProps } from '../src/ui/main-head';
import { NeedsSetupView } from '../src/ui/needs-setup';
import { TabBar, type TabBarProps } from '../src/ui/tabbar';

afterEach(() => {
  cleanup();
  document.documentElement.removeAttribute('data-platform');
});

describe('TabBar', () => {
  function bar(over: Partial<TabBarProps> = {}) {
    const p: TabBarProps = {
      tabs: [
        { id: 'a', workspaceDir: '/home/ana/site/' },
        { id: 'b' },
      ],
      activeId: 'a',
      onActivate: vi.fn(),
      onClose: vi.fn(),
      onNewTab: vi.fn(),
      single: false,
      ...over,
    };
    const view = render(<TabBar {...p} />);
    const pills = [...view.container.querySelectorAll('.tab:not(.newtab)')] as HTMLElement[];
    return { p, pills, ...view };
  }

  it('labels pills by folder name, titles them by folder, and marks the active one', () => {
    const { pills } = bar();
    expect(pills.map((el) => el.querySelector('.label')!.textContent)).toEqual(['site', 'workspace']);
    expect(pills.map((el) => el.title)).toEqual(['/home/ana/site/', 'workspace']);
    expect(pills.map((el) => el.getAttribute('data-active'))).toEqual(['true', null]);
    expect(pills.map((el) => el.querySelector('.dot')!.getAttribute('data-state'))).toEqual(['running', 'running']);
  });

  it('a click on a pill activates it', () => {
    const { p, pills } = bar();
    fireEvent.click(pills[1]);
    expect(p.onActivate).toHaveBeenCalledWith('b');
  });

  it('closing asks for that tab without activating it, and the pill stays until the agent answers', () => {
    const { p, pills, container } = bar();
    fireEvent.click(pills[1].querySelector('.close')!);
    expect(p.onClose).toHaveBeenCalledWith('b');
    expect(p.onActivate).not.toHaveBeenCalled();
    expect(container.querySelectorAll('.tab:not(.newtab)')).toHaveLength(2);
  });

  it('a single tab has no close mark', () => {
    const { pills } = bar({ tabs: [{ id: 'a', workspaceDir: '/w' }], single: true });
    expect(pills).toHaveLength(1);
    expect(pills[0].querySelector('.close')).toBeNull();
  });

  it('the new-tab pill asks for a tab and names its shortcut', () => {
    document.documentElement.setAttribute('data-platform', 'macos');
    const { p } = bar();
    const newTab = screen.getByText('New tab').closest('button')!;
    expect(newTab.title).toBe('New tab ⌘T');
    fireEvent.click(newTab);
    expect(p.onNewTab).toHaveBeenCalledTimes(1);
  });
});

describe('MainHead', () => {
  function head(over: Partial<MainHeadProps> = {}) {
    const p: MainHeadProps = {
      session: 'Fix build',
      model: 'deepseek-chat',
      workspaceDir: '/home/ana/site',
      busy: false,
      hasMessages: true,
      onAbort: vi.fn(),
      onNewChat: vi.fn(),
      onCopyMarkdown: vi.fn(),
      onExport: vi.fn(),
      onOpenWorkdir: vi.fn(),
      ...over,
    };
    return { p, ...render(<MainHead {...p} />) };
  }
  const button = (label: string) => screen.getByText(label).closest('button')!;

  it.each([
    ['/home/ana/site', 'site', '/home/ana/site'],
    ['/home/ana/site/', 'site', '/home/ana/site/'],
    [undefined, 'No workspace selected', 'Click to select workspace'],
  ])('folder %j shows crumb %j titled %j', (workspaceDir, text, title) => {
    const { container } = head({ workspaceDir });
    const crumb = container.querySelector('.ws-crumb') as HTMLElement;
    expect(crumb.textContent).toBe(text);
    expect(crumb.title).toBe(title);
  });

  it('opens the workspace popover 6 px below the crumb at its left edge', () => {
    const { p, container } = head();
    const crumb = container.querySelector('.ws-crumb') as HTMLElement;
    crumb.getBoundingClientRect = () => ({ top: 40, bottom: 58, left: 120, right: 200, width: 80, height: 18, x: 120, y: 40, toJSON() {} });
    fireEvent.click(crumb);
    expect(p.onOpenWorkdir).toHaveBeenCalledWith({ top: 64, left: 120 });
  });

  it('while busy shows Running and a Stop button that aborts', () => {
    const { p, rerender } = head({ busy: false });
    expect(screen.queryByText('Running')).toBeNull();
    expect(screen.queryByText('Stop')).toBeNull();
    rerender(<MainHead {...p} busy />);
    expect(screen.getByText('Running')).toBeTruthy();
    fireEvent.click(button('Stop'));
    expect(p.onAbort).toHaveBeenCalledTimes(1);
  });

  it('copy and export are disabled without messages; new chat always works', () => {
    const { p } = head({ hasMessages: false });
    expect([button('Copy').disabled, button('Export').disabled]).toEqual([true, true]);
    fireEvent.click(button('New chat'));
    expect(p.onNewChat).toHaveBeenCalledTimes(1);
  });

  it('shows the model pill only when the model is known', () => {
    const { container, rerender, p } = head();
    expect(container.querySelector('.sub .pill')!.textContent).toBe('deepseek-chat');
    rerender(<MainHead {...p} model={undefined} />);
    expect(container.querySelector('.sub .pill')).toBeNull();
  });
});

describe('EmptyState', () => {
  it.each([
    ['/home/ana/site', 'Current workspace: site'],
    ['/home/ana/site/', 'Current workspace: site'],
    [undefined, 'Select a workspace from the top bar first'],
  ])('folder %j reads %j', (workspaceDir, line) => {
    render(<EmptyState workspaceDir={workspaceDir} onPick={() => {}} />);
    expect(screen.getByText((_, el) => el?.tagName === 'DIV' && el.textContent === line && el.children.length <= 1)).toBeTruthy();
  });

  it('hands the chosen suggestion text to the pick callback, in order', () => {
    const onPick = vi.fn();
    const { container } = render(<EmptyState workspaceDir="/w" onPick={onPick} />);
    const buttons = [...container.querySelectorAll('button.btn')];
    expect(buttons.map((b) => b.textContent)).toEqual([
      'Review my latest commit changes',
      'Fix all TypeScript errors in the current file',
      'Translate README to Chinese/English',
      'Generate a CHANGELOG for this repo',
      '/help',
    ]);
    fireEvent.click(buttons[4]);
    expect(onPick).toHaveBeenCalledWith('/help');
  });
});

describe('NeedsSetupView', () => {
  function setup(workspaceDir?: string) {
    const onSubmit = vi.fn();
    const onChooseWorkspace = vi.fn();
    const view = render(<NeedsSetupView workspaceDir={workspaceDir} onChooseWorkspace={onChooseWorkspace} onSubmit={onSubmit} />);
    const field = view.container.querySelector('input.field.mono') as HTMLInputElement;
    const save = screen.getByText('Save & start') as HTMLButtonElement;
    return { onSubmit, onChooseWorkspace, field, save, ...view };
  }

  it.each(['', '   ', '\t\n'])('the save button is disabled for the blank key %j, and Enter sends nothing', (key) => {
    const { field, save, onSubmit } = setup('/w');
    fireEvent.change(field, { target: { value: key } });
    expect(save.disabled).toBe(true);
    fireEvent.submit(field.form!);
    expect(onSubmit).not.toHaveBeenCalled();
  });

  it('submits the trimmed key and keeps the typed text in the masked field', () => {
    const { field, save, onSubmit } = setup('/w');
    expect(field.type).toBe('password');
    fireEvent.change(field, { target: { value: '  sk-abc123  ' } });
    expect(save.disabled).toBe(false);
    fireEvent.click(save);
    expect(onSubmit).toHaveBeenCalledWith('sk-abc123');
    expect(field.value).toBe('  sk-abc123  ');
  });

  it('shows the folder or "Not selected" and opens the folder choice', () => {
    const { onChooseWorkspace, rerender } = setup(undefined);
    expect(screen.getByText('Not selected')).toBeTruthy();
    fireEvent.click(screen.getByText('Choose…'));
    expect(onChooseWorkspace).toHaveBeenCalledTimes(1);
    rerender(<NeedsSetupView workspaceDir="/home/ana/site" onChooseWorkspace={() => {}} onSubmit={() => {}} />);
    expect(screen.getByText('/home/ana/site')).toBeTruthy();
  });
});

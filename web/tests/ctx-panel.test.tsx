import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { initialState } from '../src/App/state';
import type { MemoryEntryInfo, SessionFile, Settings } from '../src/App/types';
import { ContextPanel, openContextFile, type ContextPanelProps } from '../src/ui/context-panel';
import { formatCount } from '../src/ui/panels-logic';

afterEach(cleanup);

const settings = (over: Partial<Settings> = {}): Settings => ({
  reasoningEffort: 'high',
  editMode: 'review',
  budgetUsd: null,
  workspaceDir: '/w',
  recentWorkspaces: [],
  model: 'm',
  version: '1',
  ...over,
});

function panel(over: Partial<ContextPanelProps> = {}) {
  const props: ContextPanelProps = {
    settings: settings(),
    usage: initialState().usage,
    mcpSpecs: [],
    mcpBridged: false,
    sessionFiles: [],
    memory: [],
    memoryDetail: null,
    onReadMemory: vi.fn(),
    onOpenFile: vi.fn(),
    ...over,
  };
  const view = render(<ContextPanel {...props} />);
  return { ...view, props, rerender: (more: Partial<ContextPanelProps>) => view.rerender(<ContextPanel {...props} {...more} />) };
}

const tab = (name: string) => fireEvent.click(screen.getByRole('tab', { name }));

describe('ContextPanel', () => {
  it('shows the meter and empty lists before the agent answers, files first', () => {
    const { container } = panel();
    expect(container.querySelector('.h .right')!.textContent).toBe(`${formatCount(0)} / ${formatCount(1_000_000)}`);
    expect(screen.getByRole('tab', { name: 'Files' }).getAttribute('data-active')).toBe('true');
    expect(screen.getByText('No files in context yet.')).toBeTruthy();
    tab('Tools');
    expect(screen.getByText('No MCP servers configured')).toBeTruthy();
    expect(screen.getByRole('tab', { name: 'Files' }).hasAttribute('data-active')).toBe(false);
    tab('Memory');
    expect(screen.getByText('No memories saved yet.')).toBeTruthy();
  });

  it('meter header and bar widths follow the usage', () => {
    const { container } = panel({
      usage: { ...initialState().usage, reservedTokens: 20_000, lastCallCacheHit: 50_000, lastCallCacheMiss: 10_000, liveLogTokens: 30_000 },
    });
    expect(container.querySelector('.h .right')!.textContent).toBe(`${formatCount(60_000)} / ${formatCount(1_000_000)}`);
    const widths = [...container.querySelectorAll<HTMLElement>('.meter > span')].map((s) => [s.className, s.style.width]);
    expect(widths).toEqual([
      ['rsvd', '2%'],
      ['cached', '3%'],
      ['used', '1%'],
    ]);
    const legend = [...container.querySelectorAll('.legend .v')].map((v) => v.textContent);
    expect(legend).toEqual([20_000, 30_000, 10_000, 940_000].map(formatCount));
  });

  it('files show as a tree with "/" paths; open and copy use the shown path', async () => {
    const writeText = vi.fn(() => Promise.resolve());
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    const files: SessionFile[] = [
      { path: 'src\\b.ts', status: 'm' },
      { path: 'src/a.ts', status: 'c' },
      { path: 'README.md', status: 'c' },
    ];
    const { container, props } = panel({ sessionFiles: files });
    const nodes = [...container.querySelectorAll('.tree .node')];
    expect(nodes.map((n) => `${n.getAttribute('data-kind')}:${n.querySelector('.nm')!.textContent}`)).toEqual([
      'file:README.md',
      'dir:src/',
      'file:a.ts',
      'file:b.ts',
    ]);
    expect((nodes[2] as HTMLElement).style.paddingLeft).toBe('18px');
    expect(screen.getByText('3 files')).toBeTruthy();
    const b = nodes[3];
    expect(b.getAttribute('title')).toBe('src/b.ts');
    expect(b.querySelector('.dot')!.getAttribute('title')).toBe('modified');
    expect(nodes[2].querySelector('.dot')!.getAttribute('title')).toBe('in context');
    fireEvent.click(within(b as HTMLElement).getByRole('button', { name: 'Open file: src/b.ts' }));
    expect(props.onOpenFile).toHaveBeenCalledWith('src/b.ts');
    fireEvent.click(within(b as HTMLElement).getByRole('button', { name: 'Copy path: src/b.ts' }));
    expect(writeText).toHaveBeenCalledWith('src/b.ts');
  });

  it('a failing page shows its error in place of the block, and is drawn anew after switching back', () => {
    const err = vi.spyOn(console, 'error').mockImplementation(() => {});
    const bad = [{ path: null, status: 'c' }] as unknown as SessionFile[];
    const { rerender } = panel({ sessionFiles: bad });
    expect(screen.getByText(/^files panel render error: /)).toBeTruthy();
    expect(screen.getByText('Context · tokens')).toBeTruthy();
    tab('Rules');
    expect(screen.getByText('Review mode · every tool call requires confirmation')).toBeTruthy();
    rerender({ sessionFiles: [{ path: 'ok.ts', status: 'c' }] });
    tab('Files');
    expect(screen.queryByText(/render error/)).toBeNull();
    expect(screen.getAllByText('ok.ts').length).toBeGreaterThan(0);
    err.mockRestore();
  });

  it('tools list each server with its transport, suffix and light', () => {
    const { container } = panel({
      mcpSpecs: [
        { raw: 'a', name: 'fs', summary: 'npx fs', transport: 'stdio', status: 'connected', toolCount: 5 },
        { raw: 'b', summary: 'http://x', transport: 'sse', status: 'handshake', parseError: 'bad' },
      ],
    });
    tab('Tools');
    expect(screen.getByText('1/2 ready')).toBeTruthy();
    const rows = [...container.querySelectorAll('.mcp-row')].map((r) => [
      r.querySelector('.n')!.textContent,
      r.querySelector('.m')!.textContent,
      r.querySelector('.status')!.getAttribute('data-s'),
    ]);
    expect(rows).toEqual([
      ['fs', 'stdio · 5 tools', 'ok'],
      ['http://x', 'sse · connecting', 'off'],
    ]);
  });

  it('memory rows load their entry and the loaded one is marked with its body below', () => {
    const memory: MemoryEntryInfo[] = [
      { path: 'p/a.md', name: 'a', description: 'Uses pnpm', kind: 'fact', scope: 'project' },
      { path: 'g/b.md', name: 'b-name', description: '', kind: 'fact', scope: 'user' },
    ];
    const { container, props, rerender } = panel({ memory });
    tab('Memory');
    expect(screen.getByText('2 items')).toBeTruthy();
    const rows = [...container.querySelectorAll('.mem-row')];
    expect(rows.map((r) => [r.querySelector('.scope')!.textContent, r.querySelector('.txt')!.textContent])).toEqual([
      ['project', 'Uses pnpm'],
      ['global', 'b-name'],
    ]);
    fireEvent.click(rows[1]);
    expect(props.onReadMemory).toHaveBeenCalledWith('g/b.md');
    rerender({ memoryDetail: { path: 'g/b.md', body: '<b>line 1</b>\nline 2' } });
    expect(container.querySelectorAll('.mem-row')[1].getAttribute('data-active')).toBe('true');
    expect(container.querySelectorAll('.mem-row')[0].hasAttribute('data-active')).toBe(false);
    const detail = container.querySelector('pre.mem-detail')!;
    expect(detail.textContent).toBe('<b>line 1</b>\nline 2');
    expect(detail.querySelector('b')).toBeNull();
  });

  it('rules follow the edit mode; plan mode lists the single review row', () => {
    const { container, rerender } = panel({ settings: settings({ editMode: 'plan' }) });
    tab('Rules');
    const read = () =>
      [...container.querySelectorAll('.rule')].map((r) => `${r.querySelector('.sw')!.className}|${r.querySelector('.pat')!.textContent}`);
    expect(read()).toEqual(['sw deny|*']);
    expect(screen.getByText('plan')).toBeTruthy();
    rerender({ settings: settings({ editMode: 'yolo' }) });
    expect(read()).toEqual(['sw|*']);
    rerender({ settings: null });
    expect(screen.getByText('review')).toBeTruthy();
  });
});

describe('openContextFile', () => {
  const deps = () => ({ invoke: vi.fn(() => Promise.resolve(null)), openPath: vi.fn(() => Promise.resolve()) });

  it('opens a workspace-relative path in the configured editor', async () => {
    const d = deps();
    await openContextFile({ workspaceDir: '/w', editor: '  code -g ' }, 'src/x.ts', d);
    expect(d.invoke).toHaveBeenCalledWith('open_in_editor', { command: 'code -g', path: '/w/src/x.ts', line: null });
    expect(d.openPath).not.toHaveBeenCalled();
  });

  it('without an editor hands the absolute path to the system; failures stay silent', async () => {
    const d = deps();
    d.openPath.mockImplementation(() => Promise.reject('no application'));
    await expect(openContextFile({ workspaceDir: '/w', editor: ' ' }, '/etc/hosts', d)).resolves.toBeUndefined();
    expect(d.openPath).toHaveBeenCalledWith('/etc/hosts');
    expect(d.invoke).not.toHaveBeenCalled();
  });
});

import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { initialState } from '../src/App/state';
import type { JobInfo, Settings } from '../src/App/types';
import { StatusBar, type StatusBarProps } from '../src/ui/statusbar';

afterEach(cleanup);

const settings = (over: Partial<Settings> = {}): Settings => ({
  reasoningEffort: 'max',
  editMode: 'review',
  budgetUsd: null,
  workspaceDir: '/home/u/proj',
  recentWorkspaces: [],
  model: 'deep-chat',
  version: '1',
  ...over,
});

const job = (id: number, running: boolean): JobInfo => ({ id, command: 'x', sessionLabel: 's', running, startedAt: 0, exitCode: null });

function bar(over: Partial<StatusBarProps> = {}) {
  const props: StatusBarProps = {
    settings: settings(),
    balance: null,
    usage: { ...initialState().usage, totalCostUsd: 0.01 },
    busy: false,
    ready: true,
    currency: 'CNY',
    theme: 'dark',
    themeStyle: 'graphite',
    jobs: [],
    jobsOpen: false,
    onToggleJobs: vi.fn(),
    onSetThemeStyle: vi.fn(),
    onToggleCurrency: vi.fn(),
    onOpenSettings: vi.fn(),
    onOpenWorkdir: vi.fn(),
    ...over,
  };
  const view = render(<StatusBar {...props} />);
  return { ...view, props, rerender: (more: Partial<StatusBarProps>) => view.rerender(<StatusBar {...props} {...more} />) };
}

const seg = (container: HTMLElement, title: string) => container.querySelector<HTMLElement>(`.seg[title="${title}"]`)!;

describe('StatusBar', () => {
  it('connection reads Offline until ready, then Running or Online', () => {
    const { container, rerender } = bar({ ready: false, busy: true, settings: null });
    const conn = () => seg(container, 'API · api.deepseek.com');
    expect(conn().textContent).toBe('api.deepseek.comOffline');
    expect(conn().querySelector('.sw')!.className).toBe('sw warn');
    expect(screen.queryByTitle(/^Switch workspace/)).toBeNull();
    rerender({ ready: true, busy: true, settings: null });
    expect(conn().textContent).toContain('Running');
    expect(conn().querySelector('.sw')!.className).toBe('sw');
    rerender({ ready: true, busy: false, settings: null });
    expect(conn().textContent).toContain('Online');
  });

  it('cost follows the display currency, the balance keeps its own', () => {
    const balance = { currency: 'CNY', total: 1, isAvailable: true, infos: [{ currency: 'USD', total: 10 }, { currency: 'CNY', total: 5 }] };
    const { container, props, rerender } = bar({ balance });
    const values = () => [...container.querySelectorAll('.v.ok')].map((v) => v.textContent);
    expect(values()).toEqual(['¥ 0.0720', '$ 10.00 / ¥ 5.00']);
    rerender({ currency: 'USD' });
    expect(values()).toEqual(['$ 0.0100', '$ 10.00 / ¥ 5.00']);
    fireEvent.click(seg(container, 'Switch currency (CNY / USD)'));
    expect(props.onToggleCurrency).toHaveBeenCalledTimes(1);
  });

  it('jobs segment counts running jobs, marks the open popover and toggles it', () => {
    const { container, props, rerender } = bar({ jobs: [job(1, true), job(2, false), job(3, true)] });
    const jobs = () => container.querySelector<HTMLElement>('.seg.jobs')!;
    expect(jobs().querySelector('.v.acc')!.textContent).toBe('2');
    expect(jobs().getAttribute('title')).toBe('Background processes · Ctrl+J');
    expect(jobs().classList.contains('active')).toBe(false);
    fireEvent.click(jobs());
    expect(props.onToggleJobs).toHaveBeenCalledTimes(1);
    rerender({ jobsOpen: true, jobs: [job(2, false)] });
    expect(jobs().classList.contains('active')).toBe(true);
    expect(jobs().querySelector('.v')!.className).toBe('v');
  });

  it('workspace opens the picker just above the segment; model opens settings', () => {
    const { container, props } = bar();
    const ws = seg(container, 'Switch workspace · /home/u/proj');
    expect(ws.textContent).toBe('proj');
    ws.getBoundingClientRect = () => ({ top: 700, left: 420, bottom: 724, right: 500, width: 80, height: 24, x: 420, y: 700, toJSON: () => ({}) });
    fireEvent.click(ws);
    expect(props.onOpenWorkdir).toHaveBeenCalledWith({ bottom: window.innerHeight - 700 + 6, left: 420 });
    const model = seg(container, 'model · effort max');
    expect(model.querySelector('.v.vio')!.textContent).toBe('deep-chat');
    fireEvent.click(model);
    expect(props.onOpenSettings).toHaveBeenCalledTimes(1);
  });

  it('model and effort fall back before the settings arrive', () => {
    const { container } = bar({ settings: null });
    expect(seg(container, 'model · effort high').textContent).toBe('—high');
  });

  it('token and cache segments read the session usage', () => {
    const { container } = bar({ usage: { ...initialState().usage, cacheHitTokens: 3_000, cacheMissTokens: 1_000 } });
    expect(seg(container, 'cache hit').querySelector('.v.acc')!.textContent).toBe('75%');
    expect(screen.getByText('4.0k')).toBeTruthy();
  });

  it('style menu lists the four styles, picks one and closes; a press outside closes it', () => {
    const { container, props } = bar({ theme: 'light', themeStyle: 'porcelain' });
    const trigger = container.querySelector<HTMLElement>('.seg.theme-trigger')!;
    expect(trigger.textContent).toBe('Porcelain');
    fireEvent.click(trigger);
    expect(trigger.classList.contains('active')).toBe(true);
    const menu = screen.getByRole('menu', { name: 'Style' });
    const items = [...menu.querySelectorAll('.theme-pop-item')];
    expect(items.map((i) => `${i.getAttribute('data-style')}:${i.querySelector('.md')!.textContent}:${i.hasAttribute('data-on')}`)).toEqual([
      'graphite:dark:false',
      'sandstone:light:false',
      'porcelain:light:true',
      'midnight:dark:false',
    ]);
    fireEvent.pointerDown(items[0]);
    expect(screen.queryByRole('menu')).not.toBeNull();
    fireEvent.click(items[3]);
    expect(props.onSetThemeStyle).toHaveBeenCalledWith('midnight');
    expect(screen.queryByRole('menu')).toBeNull();

    fireEvent.click(trigger);
    fireEvent.pointerDown(document.body);
    expect(screen.queryByRole('menu')).toBeNull();
    fireEvent.click(trigger);
    fireEvent.pointerDown(trigger);
    fireEvent.click(trigger);
    expect(screen.queryByRole('menu')).toBeNull();
  });
});

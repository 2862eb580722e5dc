import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { JobInfo } from '../src/App/types';
import { JobsPop, type JobsPopProps } from '../src/ui/jobs-pop';

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const job = (over: Partial<JobInfo>): JobInfo => ({
  id: 1,
  command: 'npm run dev',
  sessionLabel: 'chat-1',
  running: false,
  startedAt: 0,
  exitCode: null,
  ...over,
});

function pop(over: Partial<JobsPopProps> = {}) {
  const props: JobsPopProps = {
    open: true,
    onClose: vi.fn(),
    jobs: [],
    onStop: vi.fn(),
    onStopAll: vi.fn(),
    onPoll: vi.fn(),
    ...over,
  };
  const view = render(<JobsPop {...props} />);
  return { ...view, props, rerender: (more: Partial<JobsPopProps>) => view.rerender(<JobsPop {...props} {...more} />) };
}

describe('JobsPop', () => {
  it('polls at once and every 1500 ms while open, and stops when closed', () => {
    const { props, rerender } = pop();
    expect(props.onPoll).toHaveBeenCalledTimes(1);
    act(() => vi.advanceTimersByTime(1500 * 3));
    expect(props.onPoll).toHaveBeenCalledTimes(4);
    rerender({ open: false });
    act(() => vi.advanceTimersByTime(1500 * 3));
    expect(props.onPoll).toHaveBeenCalledTimes(4);
  });

  it('in a hidden tab the popover closes, polls nothing and takes no Escape', () => {
    const { props } = pop({ active: false });
    expect(props.onClose).toHaveBeenCalledTimes(1);
    act(() => vi.advanceTimersByTime(5000));
    const escape = new KeyboardEvent('keydown', { key: 'Escape', cancelable: true });
    window.dispatchEvent(escape);
    expect(props.onPoll).not.toHaveBeenCalled();
    expect(props.onClose).toHaveBeenCalledTimes(1);
    expect(escape.defaultPrevented).toBe(false);
  });

  it('closes on Escape and on the mask, not on clicks inside', () => {
    const { props, container, rerender } = pop();
    fireEvent.click(container.querySelector('.jobs-pop')!);
    fireEvent.click(screen.getByText('Background jobs'));
    expect(props.onClose).not.toHaveBeenCalled();
    fireEvent.click(container.querySelector('.jobs-mask')!);
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(props.onClose).toHaveBeenCalledTimes(2);
    rerender({ open: false });
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(props.onClose).toHaveBeenCalledTimes(2);
    expect(container.querySelector('.jobs-mask')).toBeNull();
  });

  it('an empty list shows its message and no Stop all', () => {
    pop();
    expect(screen.getByText('No background jobs in this workspace yet.')).toBeTruthy();
    expect(screen.queryByText('Stop all')).toBeNull();
  });

  it('groups running before exited, each in the agent order, with exit readings', () => {
    const jobs = [
      job({ id: 1, command: 'a', exitCode: 0 }),
      job({ id: 2, command: 'b', running: true, startedAt: 1000 }),
      job({ id: 3, command: 'c', exitCode: 2 }),
      job({ id: 4, command: 'd', exitCode: null, spawnError: 'ENOENT' }),
    ];
    const { container } = pop({ jobs, now: () => 3500 });
    const body = container.querySelector('.jobs-body')!;
    const order = [...body.querySelectorAll('.jobs-grp, .job-row')].map((el) =>
      el.classList.contains('jobs-grp') ? `[${el.textContent}]` : el.querySelector('.nm')!.textContent,
    );
    expect(order).toEqual(['[running]', 'b', '[exited]', 'a', 'c', 'd']);
    const row = (cmd: string) => [...body.querySelectorAll('.job-row')].find((r) => r.querySelector('.nm')!.textContent === cmd)!;
    const read = (cmd: string) => [row(cmd).querySelector('.sub')!.textContent, row(cmd).querySelector('.jr-act')!.textContent];
    expect(read('a')).toEqual(['chat-1', 'ok']);
    expect(read('c')).toEqual(['chat-1 · exit 2', 'exit 2']);
    expect(read('d')).toEqual(['chat-1 · ENOENT', 'exit ?']);
    expect(row('d').querySelector('.jr-exit')!.getAttribute('title')).toBe('exit —');
    expect(row('b').getAttribute('data-status')).toBe('running');
    expect(row('b').querySelector('.jr-time')!.textContent).toBe('2.5s');
    expect(container.querySelector('.jobs-head .b.ok')!.textContent).toBe('1');
    expect(container.querySelector('.jobs-head .b.mut')!.textContent).toBe('3');
  });

  it('running times advance with the clock while open', () => {
    let clock = 0;
    const { container } = pop({ jobs: [job({ running: true, startedAt: 0 })], now: () => clock });
    expect(container.querySelector('.jr-time')!.textContent).toBe('0ms');
    clock = 61_000;
    act(() => vi.advanceTimersByTime(600));
    expect(container.querySelector('.jr-time')!.textContent).toBe('1m1s');
  });

  it('Stop stops one job without opening its details; the row toggles its details', () => {
    const jobs = [job({ id: 7, running: true, pid: 4242, outputTail: 'listening on :3000\n' }), job({ id: 8, exitCode: 0 })];
    const { container, props } = pop({ jobs, now: () => 0 });
    fireEvent.click(screen.getByRole('button', { name: 'Stop' }));
    expect(props.onStop).toHaveBeenCalledWith(7);
    expect(container.querySelector('.jr-detail')).toBeNull();
    fireEvent.click(screen.getByText('Stop all'));
    expect(props.onStopAll).toHaveBeenCalledTimes(1);

    const mains = container.querySelectorAll('.jr-main');
    fireEvent.click(mains[0]);
    const detail = container.querySelector('.jr-detail')!;
    expect([...detail.querySelectorAll('.kv-grid > *')].map((e) => e.textContent)).toEqual([
      'job_id', '7', 'pid', '4242', 'elapsed', '0ms',
    ]);
    expect(detail.querySelector('pre.jr-log')!.textContent).toBe('listening on :3000\n');
    fireEvent.click(mains[1]);
    const second = container.querySelectorAll('.jr-detail')[1];
    expect(second.querySelector('.kv-grid')!.textContent).toBe('job_id8pid—elapsed—');
    expect(second.querySelector('.jr-log')).toBeNull();
    fireEvent.click(mains[0]);
    expect(container.querySelectorAll('.jr-detail')).toHaveLength(1);
  });
});

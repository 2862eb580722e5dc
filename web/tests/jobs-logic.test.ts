import { describe, expect, it } from 'vitest';
import type { JobInfo } from '../src/App/types';
import { formatElapsed, jobExit, jobExitNote, jobTime, runningCount, splitJobs } from '../src/ui/panels-logic';

const job = (over: Partial<JobInfo>): JobInfo => ({
  id: 1,
  command: 'npm run dev',
  sessionLabel: 's',
  running: false,
  startedAt: 0,
  exitCode: null,
  ...over,
});

describe('formatElapsed', () => {
  it.each([
    [0, '0ms'],
    [999, '999ms'],
    [1_000, '1.0s'],
    [59_999, '60.0s'],
    [60_000, '1m0s'],
    [125_000, '2m5s'],
    [3_725_000, '62m5s'],
    [-50, '0ms'],
  ])('%i ms', (ms, text) => expect(formatElapsed(ms)).toBe(text));
});

describe('job readings', () => {
  it('a running job counts from its start on the given clock; an exited one shows a dash', () => {
    expect(jobTime(job({ running: true, startedAt: 10_000 }), 12_500)).toBe('2.5s');
    expect(jobTime(job({ running: false, startedAt: 10_000, exitCode: 0 }), 12_500)).toBe('—');
  });

  it.each([
    [0, { text: 'ok', title: 'exit 0' }, null],
    [2, { text: 'exit 2', title: 'exit 2' }, 'exit 2'],
    [-15, { text: 'exit -15', title: 'exit -15' }, 'exit -15'],
    [null, { text: 'exit ?', title: 'exit —' }, null],
  ])('exit code %s', (code, exit, note) => {
    const j = job({ exitCode: code });
    expect(jobExit(j)).toEqual(exit);
    expect(jobExitNote(j)).toBe(note);
  });

  it('groups keep the agent order', () => {
    const jobs = [job({ id: 1 }), job({ id: 2, running: true }), job({ id: 3 }), job({ id: 4, running: true })];
    const { running, exited } = splitJobs(jobs);
    expect(running.map((j) => j.id)).toEqual([2, 4]);
    expect(exited.map((j) => j.id)).toEqual([1, 3]);
    expect(runningCount(jobs)).toBe(2);
  });
});

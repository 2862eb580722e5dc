// The background jobs popover: running and exited shell jobs, their output tails, Stop.
import { memo, useCallback, useEffect, useMemo, useRef, useState, type ReactElement } from 'react';
import { t } from '../i18n';
import { I } from '../icons';
import type { JobInfo } from '../App/types';
import { Shortcut } from './shortcut';
import { JOBS_POLL_MS, JOBS_TICK_MS, jobExit, jobExitNote, jobTime, splitJobs } from './panels-logic';
import { VirtualList } from './virtual-list';

/** Expected height of a job row before it is measured, in CSS px. */
const ROW_ESTIMATE = 52;

type JobsItem = { kind: 'group'; label: 'running' | 'exited' } | { kind: 'job'; job: JobInfo };

export interface JobsPopProps {
  open: boolean;
  onClose: () => void;
  jobs: readonly JobInfo[];
  onStop: (jobId: number) => void;
  onStopAll: () => void;
  /** Asks for the job list; called at once and every 1500 ms while open and active. */
  onPoll?: () => void;
  /** False for a hidden tab: no polling and no key listener. */
  active?: boolean;
  /** Milliseconds since 1970; Date.now unless given. */
  now?: () => number;
}

/** Calls `poll` at once and then every 1500 ms while `enabled`. */
export function useJobsPolling(enabled: boolean, poll: (() => void) | undefined): void {
  const latest = useRef(poll);
  latest.current = poll;
  useEffect(() => {
    if (!enabled) return;
    latest.current?.();
    const id = setInterval(() => latest.current?.(), JOBS_POLL_MS);
    return () => clearInterval(id);
  }, [enabled]);
}

export function JobsPop({ open, onClose, jobs, onStop, onStopAll, onPoll, active = true, now = Date.now }: JobsPopProps): ReactElement | null {
  const [, setTick] = useState(0);
  useJobsPolling(open && active, onPoll);

  useEffect(() => {
    if (!open) return;
    const id = setInterval(() => setTick((n) => n + 1), JOBS_TICK_MS);
    return () => clearInterval(id);
  }, [open]);

  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  useEffect(() => {
    if (open && !active) closeRef.current();
  }, [open, active]);
  // Capture phase: the Escape that closes the popover does nothing else.
  useEffect(() => {
    if (!open || !active) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      closeRef.current();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [open, active]);

  // Expanded rows by job id, kept while a row scrolls out of view.
  const [expanded, setExpanded] = useState<ReadonlySet<number>>(() => new Set());
  const toggle = useCallback(
    (id: number) =>
      setExpanded((cur) => {
        const next = new Set(cur);
        if (!next.delete(id)) next.add(id);
        return next;
      }),
    [],
  );
  const { running, exited } = useMemo(() => splitJobs(jobs), [jobs]);
  const items = useMemo<JobsItem[]>(() => {
    const out: JobsItem[] = [];
    if (running.length > 0) out.push({ kind: 'group', label: 'running' }, ...running.map((job) => ({ kind: 'job' as const, job })));
    if (exited.length > 0) out.push({ kind: 'group', label: 'exited' }, ...exited.map((job) => ({ kind: 'job' as const, job })));
    return out;
  }, [running, exited]);

  if (!open) return null;
  const at = now();

  return (
    <div className="jobs-mask" onClick={(e) => e.target === e.currentTarget && onClose()}>
      <div className="jobs-pop" role="dialog" aria-label={t('jobs.title')}>
        <div className="jobs-head">
          <span className="ico">
            <I.cpu />
          </span>
          <div>
            <div className="tt">{t('jobs.title')}</div>
            <div className="ss">
              <span className="b ok">{running.length}</span> {t('jobs.running')} · <span className="b mut">{exited.length}</span>{' '}
              {t('jobs.exited')}
            </div>
          </div>
          <span className="grow" />
          {running.length > 0 && (
            <button type="button" className="btn danger sm" title={t('jobs.stopAllTip')} onClick={onStopAll}>
              <I.stop />
              {t('jobs.stopAll')}
            </button>
          )}
        </div>
        <div className="jobs-body">
          {jobs.length === 0 ? (
            <div className="jobs-empty">{t('jobs.empty')}</div>
          ) : (
            <VirtualList
              count={items.length}
              getKey={(i) => {
                const item = items[i];
                return item.kind === 'group' ? `g:${item.label}` : `j:${item.job.id}`;
              }}
              estimateSize={ROW_ESTIMATE}
              renderRow={(i) => {
                const item = items[i];
                if (item.kind === 'group') return <div className="jobs-grp">{t(item.label === 'running' ? 'jobs.running' : 'jobs.exited')}</div>;
                return <JobRow job={item.job} now={at} expanded={expanded.has(item.job.id)} onToggle={toggle} onStop={onStop} />;
              }}
            />
          )}
        </div>
        <div className="jobs-foot">
          <div className="row">
            <I.zap />
            {t('jobs.running')} <span className="v">{running.length}</span>
            <span>·</span>
            {t('jobs.exited')} <span className="v">{exited.length}</span>
            <span className="grow" />
            <Shortcut keys={['mod', 'J']} /> {t('jobs.kbToggle')}
            <span>·</span>
            <Shortcut keys={['esc']} /> {t('jobs.kbClose')}
          </div>
        </div>
      </div>
    </div>
  );
}

const JobRow = memo(function JobRow({
  job,
  now,
  expanded,
  onToggle,
  onStop,
}: {
  job: JobInfo;
  now: number;
  expanded: boolean;
  onToggle: (jobId: number) => void;
  onStop: (jobId: number) => void;
}): ReactElement {
  const time = jobTime(job, now);
  const note = jobExitNote(job);
  const exit = job.running ? null : jobExit(job);
  return (
    <div className="job-row" data-status={job.running ? 'running' : 'exited'}>
      <div className="jr-main" aria-expanded={expanded} onClick={() => onToggle(job.id)}>
        <span className="jr-state">{job.running ? <span className="spin" /> : <I.history />}</span>
        <span className="jr-kind">
          <I.terminal />
          shell
        </span>
        <span className="jr-body">
          <span className="nm" title={job.command}>
            {job.command}
          </span>
          <span className="sub">
            <span className="ses">{job.sessionLabel}</span>
            {job.spawnError && (
              <>
                {' · '}
                <span className="rk">{job.spawnError}</span>
              </>
            )}
            {note && (
              <>
                {' · '}
                <span className="rk">{note}</span>
              </>
            )}
          </span>
        </span>
        <span className="jr-time">{time}</span>
        <span className="jr-act">
          {exit ? (
            <span className="jr-exit" title={exit.title}>
              {exit.text}
            </span>
          ) : (
            <button
              type="button"
              className="btn danger sm"
              title={t('jobs.stopOne')}
              onClick={(e) => {
                e.stopPropagation();
                onStop(job.id);
              }}
            >
              <I.stop />
              {t('jobs.stop')}
            </button>
          )}
        </span>
      </div>
      {expanded && (
        <div className="jr-detail">
          <div className="kv-grid">
            <span className="k">job_id</span>
            <span className="v">{job.id}</span>
            <span className="k">pid</span>
            <span className="v">{job.pid ?? '—'}</span>
            <span className="k">elapsed</span>
            <span className="v">{time}</span>
          </div>
          {job.outputTail && <pre className="jr-log">{job.outputTail}</pre>}
        </div>
      )}
    </div>
  );
});

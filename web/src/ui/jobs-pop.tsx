// The background jobs popover: running and exited shell jobs, their output tails, Stop.
import { useEffect, useRef, useState, type ReactElement } from 'react';
import { t } from '../i18n';
import { I } from '../icons';
import type { JobInfo } from '../App/types';
import { Shortcut } from './shortcut';
import { JOBS_POLL_MS, JOBS_TICK_MS, jobExit, jobExitNote, jobTime, splitJobs } from './panels-logic';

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
    if (!open || !active) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') closeRef.current();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [open, active]);

  if (!open) return null;
  const { running, exited } = splitJobs(jobs);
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
            <>
              {running.length > 0 && <div className="jobs-grp">{t('jobs.running')}</div>}
              {running.map((job) => (
                <JobRow key={job.id} job={job} now={at} onStop={onStop} />
              ))}
              {exited.length > 0 && <div className="jobs-grp">{t('jobs.exited')}</div>}
              {exited.map((job) => (
                <JobRow key={job.id} job={job} now={at} onStop={onStop} />
              ))}
            </>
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

function JobRow({ job, now, onStop }: { job: JobInfo; now: number; onStop: (jobId: number) => void }): ReactElement {
  const [expanded, setExpanded] = useState(false);
  const time = jobTime(job, now);
  const note = jobExitNote(job);
  const exit = job.running ? null : jobExit(job);
  return (
    <div className="job-row" data-status={job.running ? 'running' : 'exited'}>
      <div className="jr-main" aria-expanded={expanded} onClick={() => setExpanded((v) => !v)}>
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
}

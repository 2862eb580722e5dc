// The six approval cards listed at the transcript's end, and the plan banner
// and task card shown at its head while a plan runs.
import type { ReactElement } from 'react';
import type {
  ActivePlan,
  ApprovalPrompt,
  PendingCheckpoint,
  PendingChoice,
  PendingPlan,
  PendingRevision,
} from '../App/types';
import { t, tn } from '../i18n';
import { I } from '../icons';
import {
  actionLabel,
  activePlanToTaskSteps,
  mapTone,
  planProgress,
  promptIntent,
  promptPrefix,
  taskProgress,
  type TaskStepView,
} from './cards-logic';
import { ApprovalCard } from './cards/approval-card';

const MUTED = 'var(--muted)';
const KEEP_BREAKS = { whiteSpace: 'pre-wrap' } as const;

export interface PlanApprovalCardProps {
  plan: PendingPlan;
  onApprove: () => void;
  onCancel: () => void;
  onRefine: () => void;
}

export function PlanApprovalCard({ plan, onApprove, onCancel, onRefine }: PlanApprovalCardProps): ReactElement {
  const count = plan.steps?.length ?? 0;
  return (
    <ApprovalCard
      kind={t('thread.planConfirmationKind')}
      tone="info"
      title={t('thread.startPlan')}
      sub={count > 0 ? tn('thread.planStepCount', { count }) : undefined}
      body={
        <>
          {plan.summary !== undefined && plan.summary !== '' && (
            <div className="ap-summary" style={{ marginBottom: 6 }}>
              {plan.summary}
            </div>
          )}
          <div className="ap-plan" style={KEEP_BREAKS}>
            {plan.plan}
          </div>
        </>
      }
      meta={`plan/#${plan.id}`}
      primaryLabel={t('thread.approve')}
      onPrimary={onApprove}
      secondaryLabel={t('thread.cancel')}
      onSecondary={onCancel}
      tertiaryLabel={t('thread.refine')}
      onTertiary={onRefine}
    />
  );
}

export interface CheckpointApprovalCardProps {
  checkpoint: PendingCheckpoint;
  onContinue: () => void;
  onStop: () => void;
  onRevise: () => void;
}

export function CheckpointApprovalCard({
  checkpoint: cp,
  onContinue,
  onStop,
  onRevise,
}: CheckpointApprovalCardProps): ReactElement {
  const counts = { completed: cp.completed, total: cp.total };
  return (
    <ApprovalCard
      kind={t('thread.checkpointKind')}
      tone="brand"
      title={cp.title !== undefined && cp.title !== '' ? cp.title : t('thread.checkpointTitle', counts)}
      sub={t('thread.checkpointSub', counts)}
      body={
        <>
          <div style={KEEP_BREAKS}>{cp.result}</div>
          {cp.notes !== undefined && cp.notes !== '' && (
            <div className="ap-notes" style={{ color: MUTED, fontSize: 11.5, marginTop: 8 }}>
              {cp.notes}
            </div>
          )}
        </>
      }
      meta={`checkpoint · ${cp.stepId}`}
      primaryLabel={t('thread.continue')}
      onPrimary={onContinue}
      secondaryLabel={t('thread.stop')}
      onSecondary={onStop}
      tertiaryLabel={t('thread.revise')}
      onTertiary={onRevise}
    />
  );
}

function riskColour(risk: string): string {
  if (risk === 'high') return 'var(--tone-err)';
  if (risk === 'med') return 'var(--tone-warn)';
  return MUTED;
}

export interface RevisionApprovalCardProps {
  revision: PendingRevision;
  onAccept: () => void;
  onReject: () => void;
}

export function RevisionApprovalCard({ revision, onAccept, onReject }: RevisionApprovalCardProps): ReactElement {
  return (
    <ApprovalCard
      kind={t('thread.planRevisionKind')}
      tone="warn"
      title={t('thread.rewritePlan')}
      sub={tn('thread.keepSteps', { n: revision.remainingSteps.length }, 'n')}
      body={
        <>
          <div style={{ marginBottom: 8 }}>{revision.reason}</div>
          {revision.summary !== undefined && revision.summary !== '' && (
            <div style={{ color: MUTED, fontSize: 11.5, marginBottom: 8 }}>{revision.summary}</div>
          )}
          <ul className="ap-steps">
            {revision.remainingSteps.map((step, i) => (
              <li key={`${i}:${step.id}`}>
                <span style={{ fontSize: 12 }}>{step.title}</span>
                {step.risk !== undefined && step.risk !== '' && (
                  <span className="risk" data-risk={step.risk} style={{ fontSize: 10, color: riskColour(step.risk) }}>
                    {' '}
                    [{step.risk}]
                  </span>
                )}
              </li>
            ))}
          </ul>
        </>
      }
      meta={t('thread.revisionMeta')}
      primaryLabel={t('thread.approveRewrite')}
      onPrimary={onAccept}
      secondaryLabel={t('thread.keepOriginal')}
      onSecondary={onReject}
    />
  );
}

/**
 * The always-allow label that shows the prefix its answer sends: the agent's wording with
 * the prefix added in quotation marks when it lacks it, else our own. None for a blank
 * prefix, which would match every command.
 */
export function alwaysAllowLabel(agentLabel: string | undefined, prefix: string, ownLabel: string): string | undefined {
  if (prefix.trim() === '') return undefined;
  if (agentLabel === undefined) return ownLabel;
  return agentLabel.includes(prefix) ? agentLabel : `${agentLabel} "${prefix}"`;
}

export interface PromptAnswerProps {
  prompt: ApprovalPrompt;
  onRunOnce: () => void;
  onDeny: () => void;
  onAlwaysAllow: (prefix: string) => void;
}

export function ConfirmApprovalCard({ prompt, onRunOnce, onDeny, onAlwaysAllow }: PromptAnswerProps): ReactElement {
  const prefix = promptPrefix(prompt);
  return (
    <ApprovalCard
      kind={t('thread.shellConfirmationKind')}
      tone={mapTone(prompt.tone)}
      title={prompt.title}
      sub={prompt.subtitle}
      preview={
        <>
          <span style={{ color: 'var(--accent)' }}>$</span> {prompt.preview || prompt.subtitle}
        </>
      }
      meta={t('thread.riskMedium', { kind: prompt.kind === 'shell' ? 'run_command' : 'run_background' })}
      primaryLabel={actionLabel(prompt, 'allow_once') ?? t('thread.execute')}
      onPrimary={onRunOnce}
      secondaryLabel={actionLabel(prompt, 'reject') ?? t('thread.reject')}
      onSecondary={onDeny}
      tertiaryLabel={alwaysAllowLabel(actionLabel(prompt, 'allow_always'), prefix, t('thread.alwaysAllow', { prefix }))}
      onTertiary={() => onAlwaysAllow(prefix)}
    />
  );
}

/** Shown before the sandbox folder of a path request. */
const WORKSPACE_LEAD = 'workspace: ';

export function PathAccessApprovalCard({ prompt, onRunOnce, onDeny, onAlwaysAllow }: PromptAnswerProps): ReactElement {
  const prefix = promptPrefix(prompt);
  const intent = promptIntent(prompt);
  const root = prompt.meta?.sandboxRoot ?? '';
  return (
    <ApprovalCard
      kind={t('thread.pathAccessKind')}
      tone={mapTone(prompt.tone)}
      title={prompt.title}
      sub={prompt.subtitle}
      preview={
        <>
          <div>{prompt.preview || prompt.subtitle}</div>
          {root !== '' && (
            <div className="ap-root" style={{ color: MUTED, marginTop: 4 }}>
              {WORKSPACE_LEAD}
              {root}
            </div>
          )}
        </>
      }
      meta={t('thread.riskMedium', { kind: intent })}
      primaryLabel={
        actionLabel(prompt, 'allow_once') ?? (intent === 'write' ? t('thread.allowWrite') : t('thread.allowRead'))
      }
      onPrimary={onRunOnce}
      secondaryLabel={actionLabel(prompt, 'reject') ?? t('thread.reject')}
      onSecondary={onDeny}
      tertiaryLabel={alwaysAllowLabel(
        actionLabel(prompt, 'allow_always'),
        prefix,
        t('thread.alwaysAllowPrefix', { prefix }),
      )}
      onTertiary={() => onAlwaysAllow(prefix)}
    />
  );
}

export interface ChoiceApprovalCardProps {
  choice: PendingChoice;
  onPick: (optionId: string) => void;
  onCancel: () => void;
}

export function ChoiceApprovalCard({ choice, onPick, onCancel }: ChoiceApprovalCardProps): ReactElement {
  return (
    <ApprovalCard
      kind={t('thread.userChoiceKind')}
      tone="info"
      title={choice.question}
      sub={tn('thread.optionCount', { count: choice.options.length })}
      body={
        <div className="ap-options" style={{ display: 'flex', flexDirection: 'column', gap: 6 }}>
          {choice.options.map((opt, i) => (
            <button
              key={`${i}:${opt.id}`}
              type="button"
              className="btn ap-option"
              data-option={opt.id}
              style={{ textAlign: 'left' }}
              onClick={() => onPick(opt.id)}
            >
              <b>{opt.title}</b>
              {opt.summary !== undefined && opt.summary !== '' && (
                <div style={{ color: MUTED, fontSize: 11 }}>{opt.summary}</div>
              )}
            </button>
          ))}
        </div>
      }
      primaryLabel={t('thread.cancel')}
      onPrimary={onCancel}
    />
  );
}

// ---------------------------------------------------------------------------
// The running plan

export function PlanBanner({ plan, onDismiss }: { plan: ActivePlan; onDismiss?: () => void }): ReactElement {
  const { step, total, percent, nextTitle } = planProgress(plan);
  const head = t('thread.planRunning', { step, total });
  return (
    <div className="plan-banner">
      <span className="ico">
        <I.list />
      </span>
      <div className="body">
        <div className="t">{nextTitle !== undefined ? `${head} — ${nextTitle}` : head}</div>
        <div className="s">{plan.plan}</div>
      </div>
      <div className="prog">
        <span className="meter-mini" data-percent={percent}>
          <span className="fill" style={{ display: 'block', height: '100%', width: `${percent}%` }} />
        </span>
        {onDismiss !== undefined && (
          <button type="button" className="btn ghost sm" onClick={onDismiss}>
            {t('thread.collapse')}
          </button>
        )}
      </div>
    </div>
  );
}

export interface TaskCardProps {
  title: string;
  subtitle?: string;
  steps: readonly TaskStepView[];
}

export function TaskCard({ title, subtitle, steps }: TaskCardProps): ReactElement {
  const { done, total, percent } = taskProgress(steps);
  return (
    <div className="task-card">
      <div className="th">
        <span className="ico">
          <I.list />
        </span>
        <span className="tt">{title}</span>
        {subtitle !== undefined && subtitle !== '' && <span className="ss">{subtitle}</span>}
        <span className="grow" />
        <span className="ss">
          {done}/{total}
        </span>
        <span className="meter" data-percent={percent}>
          <span className="fill" style={{ display: 'block', height: '100%', width: `${percent}%` }} />
        </span>
      </div>
      <div className="tb">
        {steps.map((s, i) => (
          <div key={i} className="task-step" data-state={s.state}>
            <span className="nx">step.{s.n}</span>
            <span className="st" />
            <div className="l">
              {s.label}
              {s.hint !== undefined && s.hint !== '' && <div className="h">{s.hint}</div>}
            </div>
            <span className="t">—</span>
          </div>
        ))}
      </div>
    </div>
  );
}

export function ActivePlanTaskCard({ plan }: { plan: ActivePlan }): ReactElement {
  return <TaskCard title={t('thread.activePlan')} subtitle={plan.summary} steps={activePlanToTaskSteps(plan)} />;
}

export { activePlanToTaskSteps, type TaskStepView } from './cards-logic';

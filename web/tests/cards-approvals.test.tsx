import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ActivePlan, ApprovalPrompt } from '../src/App/types';
import { ApprovalCard } from '../src/ui/cards';
import {
  ActivePlanTaskCard,
  CheckpointApprovalCard,
  ChoiceApprovalCard,
  ConfirmApprovalCard,
  PathAccessApprovalCard,
  PlanApprovalCard,
  PlanBanner,
  RevisionApprovalCard,
} from '../src/ui/extra-cards';

afterEach(cleanup);

const q = (sel: string) => document.querySelector<HTMLElement>(sel);
const footButtons = () => Array.from(document.querySelectorAll<HTMLButtonElement>('.ap-foot button'));
const labels = () => footButtons().map((b) => [b.textContent, b.className]);

describe('ApprovalCard', () => {
  it('draws the buttons it has callbacks for, in order, and the meta after the spacer', () => {
    const onPrimary = vi.fn();
    render(
      <ApprovalCard kind="k" title="T" primaryLabel="P" onPrimary={onPrimary} tertiaryLabel="X" secondaryLabel="S" meta="m" />,
    );
    expect(q('.approval')?.dataset.tone).toBe('info');
    expect(labels()).toEqual([['P', 'btn primary']]);
    expect(q('.ap-sub')).toBeNull();
    expect(q('.ap-body')).toBeNull();
    expect(q('.ap-foot')?.lastElementChild?.textContent).toBe('m');
    fireEvent.click(footButtons()[0]);
    expect(onPrimary).toHaveBeenCalledTimes(1);
  });

  it('needs a label as well as a callback for the tertiary button', () => {
    render(<ApprovalCard kind="k" title="T" onTertiary={() => undefined} onSecondary={() => undefined} secondaryLabel="S" />);
    expect(labels()).toEqual([['S', 'btn ghost']]);
  });
});

const shellPrompt = (over: Partial<ApprovalPrompt> = {}): ApprovalPrompt => ({
  kind: 'shell',
  tone: 'error',
  title: 'Run a command?',
  subtitle: 'npm test',
  ...over,
});

describe('shell and path cards', () => {
  it('falls back to its own labels and the subtitle as preview; an empty prefix offers no always-allow', () => {
    render(<ConfirmApprovalCard prompt={shellPrompt()} onRunOnce={vi.fn()} onDeny={vi.fn()} onAlwaysAllow={vi.fn()} />);
    expect(q('.approval')?.dataset.tone).toBe('danger');
    expect(q('.ap-kind')?.textContent).toBe('shell confirmation');
    expect(q('.ap-preview')?.textContent).toBe('$ npm test');
    expect(labels().map((l) => l[0])).toEqual(['Execute', 'Reject']);
    expect(q('.ap-foot .meta')?.textContent).toBe('risk · medium · run_command');
  });

  it.each([
    [undefined, 'npm run', 'Always allow "npm run"'],
    ['Always npm', 'npm run', 'Always npm "npm run"'],
    ['Always allow npm run here', 'npm run', 'Always allow npm run here'],
    ['Always', '   ', null],
  ])('always-allow labelled %j with prefix %j shows what it sends', (label, prefix, shown) => {
    const onAlwaysAllow = vi.fn();
    const actions = label === undefined ? undefined : [{ kind: 'allow_always', label }];
    render(
      <ConfirmApprovalCard
        prompt={shellPrompt({ actions, data: { prefix } })}
        onRunOnce={vi.fn()}
        onDeny={vi.fn()}
        onAlwaysAllow={onAlwaysAllow}
      />,
    );
    const third = labels()[2]?.[0] ?? null;
    expect(third).toBe(shown);
    if (shown !== null) {
      fireEvent.click(footButtons()[2]);
      expect(onAlwaysAllow).toHaveBeenCalledWith(prefix);
    }
  });

  it('takes labels from the first action of each kind and answers with the prompt prefix', () => {
    const onRunOnce = vi.fn();
    const onDeny = vi.fn();
    const onAlwaysAllow = vi.fn();
    const prompt = shellPrompt({
      kind: 'background',
      tone: 'accent',
      preview: 'npm run dev',
      actions: [
        { kind: 'reject', label: 'No' },
        { kind: 'allow_once', label: 'Once' },
        { kind: 'allow_once', label: 'Later' },
        { kind: 'allow_always', label: 'Always npm' },
      ],
      data: { prefix: 'npm run' },
    });
    render(<ConfirmApprovalCard prompt={prompt} onRunOnce={onRunOnce} onDeny={onDeny} onAlwaysAllow={onAlwaysAllow} />);
    expect(q('.approval')?.dataset.tone).toBe('brand');
    expect(q('.ap-preview')?.textContent).toBe('$ npm run dev');
    expect(labels().map((l) => l[0])).toEqual(['Once', 'No', 'Always npm "npm run"']);
    expect(q('.ap-foot .meta')?.textContent).toBe('risk · medium · run_background');
    footButtons().forEach((b) => fireEvent.click(b));
    expect(onRunOnce).toHaveBeenCalledTimes(1);
    expect(onDeny).toHaveBeenCalledTimes(1);
    expect(onAlwaysAllow).toHaveBeenCalledWith('npm run');
  });

  it.each([
    [{ intent: 'write', prefix: '/tmp' } as const, 'Allow write', 'Always allow /tmp', 'risk · medium · write'],
    [undefined, 'Allow read', undefined, 'risk · medium · read'],
  ])('path access with data %j', (data, primary, tertiary, meta) => {
    render(
      <PathAccessApprovalCard
        prompt={shellPrompt({ tone: 'warn', subtitle: '/tmp/x', data, meta: { sandboxRoot: data ? '/work' : '' } })}
        onRunOnce={vi.fn()}
        onDeny={vi.fn()}
        onAlwaysAllow={vi.fn()}
      />,
    );
    expect(q('.approval')?.dataset.tone).toBe('warn');
    expect(labels().map((l) => l[0])).toEqual(tertiary === undefined ? [primary, 'Reject'] : [primary, 'Reject', tertiary]);
    expect(q('.ap-foot .meta')?.textContent).toBe(meta);
    expect(q('.ap-preview')?.textContent).toBe(data ? '/tmp/xworkspace: /work' : '/tmp/x');
  });
});

describe('plan cards', () => {
  it('plan: step count only with steps, and three answers', () => {
    const answers = { onApprove: vi.fn(), onCancel: vi.fn(), onRefine: vi.fn() };
    const { rerender } = render(<PlanApprovalCard plan={{ id: 3, plan: 'line1\nline2' }} {...answers} />);
    expect(q('.ap-sub')).toBeNull();
    expect(q('.ap-foot .meta')?.textContent).toBe('plan/#3');
    expect(labels()).toEqual([
      ['Approve', 'btn primary'],
      ['Cancel', 'btn ghost'],
      ['Refine', 'btn ghost'],
    ]);
    footButtons().forEach((b) => fireEvent.click(b));
    Object.values(answers).forEach((f) => expect(f).toHaveBeenCalledTimes(1));
    rerender(
      <PlanApprovalCard
        plan={{ id: 3, plan: 'p', summary: 'Sum', steps: [{ id: 'a', title: 'A', action: 'x' }] }}
        {...answers}
      />,
    );
    expect(q('.ap-sub')?.textContent).toBe('1 step');
    expect(q('.ap-body')?.textContent).toBe('Sump');
  });

  it('checkpoint: its own title or the step count', () => {
    const cp = { id: 1, stepId: 's2', result: 'did it', completed: 2, total: 5 };
    const answers = { onContinue: vi.fn(), onStop: vi.fn(), onRevise: vi.fn() };
    const { rerender } = render(<CheckpointApprovalCard checkpoint={cp} {...answers} />);
    expect(q('.ap-title')?.textContent).toBe('step 2 / 5 complete');
    expect(q('.ap-sub')?.textContent).toBe('checkpoint · 2 / 5');
    expect(q('.ap-foot .meta')?.textContent).toBe('checkpoint · s2');
    expect(q('.approval')?.dataset.tone).toBe('brand');
    expect(labels().map((l) => l[0])).toEqual(['Continue', 'Stop', 'Revise']);
    rerender(<CheckpointApprovalCard checkpoint={{ ...cp, title: 'Tests green', notes: 'n' }} {...answers} />);
    expect(q('.ap-title')?.textContent).toBe('Tests green');
    expect(q('.ap-notes')?.textContent).toBe('n');
  });

  it('revision: remaining steps with risk marks and two answers', () => {
    render(
      <RevisionApprovalCard
        revision={{
          id: 1,
          reason: 'The API changed',
          remainingSteps: [
            { id: 'a', title: 'Migrate', action: '', risk: 'high' },
            { id: 'b', title: 'Test', action: '' },
          ],
        }}
        onAccept={vi.fn()}
        onReject={vi.fn()}
      />,
    );
    expect(q('.ap-sub')?.textContent).toBe('Keep 2 remaining steps');
    const items = Array.from(document.querySelectorAll('.ap-body li')).map((li) => li.textContent);
    expect(items).toEqual(['Migrate [high]', 'Test']);
    expect(q('.risk')?.style.color).toBe('var(--tone-err)');
    expect(labels().map((l) => l[0])).toEqual(['Approve rewrite', 'Keep original']);
  });

  it('choice: one button per option and Cancel as the primary button', () => {
    const onPick = vi.fn();
    const onCancel = vi.fn();
    render(
      <ChoiceApprovalCard
        choice={{
          id: 1,
          question: 'Which one?',
          allowCustom: false,
          options: [
            { id: 'a', title: 'A', summary: 'first' },
            { id: 'b', title: 'B' },
            { id: 'c', title: 'C' },
          ],
        }}
        onPick={onPick}
        onCancel={onCancel}
      />,
    );
    expect(q('.ap-sub')?.textContent).toBe('3 options');
    const options = Array.from(document.querySelectorAll<HTMLButtonElement>('.ap-body button'));
    expect(options.map((o) => o.textContent)).toEqual(['Afirst', 'B', 'C']);
    fireEvent.click(options[1]);
    expect(onPick).toHaveBeenCalledWith('b');
    expect(labels()).toEqual([['Cancel', 'btn primary']]);
    fireEvent.click(footButtons()[0]);
    expect(onCancel).toHaveBeenCalledTimes(1);
  });
});

const active = (completed: string[]): ActivePlan => ({
  plan: 'Refactor the parser',
  summary: 'Four steps',
  steps: ['One', 'Two', 'Three', 'Four'].map((title, i) => ({ id: `s${i}`, title, action: `do ${i}` })),
  completedStepIds: completed,
  stepResults: {},
});

describe('plan banner and task card', () => {
  it.each([
    [['s0', 's1'], 'Plan running · step 3 / 4 — Three', '50%'],
    [['s0', 's1', 's2', 's3'], 'Plan running · step 4 / 4', '100%'],
  ])('completed %j reads %j', (completed, line, width) => {
    render(<PlanBanner plan={active(completed)} />);
    expect(q('.plan-banner .t')?.textContent).toBe(line);
    expect(q('.plan-banner .s')?.textContent).toBe('Refactor the parser');
    expect(q('.meter-mini .fill')?.style.width).toBe(width);
    expect(document.querySelector('.plan-banner button')).toBeNull();
  });

  it('offers Collapse only with a dismiss callback', () => {
    const onDismiss = vi.fn();
    render(<PlanBanner plan={active([])} onDismiss={onDismiss} />);
    fireEvent.click(screen.getByText('Collapse'));
    expect(onDismiss).toHaveBeenCalledTimes(1);
  });

  it('marks the steps of the active plan', () => {
    render(<ActivePlanTaskCard plan={active(['s0', 's2'])} />);
    const rows = Array.from(document.querySelectorAll<HTMLElement>('.task-step'));
    expect(rows.map((r) => r.dataset.state)).toEqual(['done', 'queued', 'done', 'queued']);
    expect(rows[0].querySelector('.nx')?.textContent).toBe('step.1');
    expect(rows[0].querySelector('.h')?.textContent).toBe('do 0');
    expect(rows[0].querySelector('.t')?.textContent).toBe('—');
    expect(q('.task-card .tt')?.textContent).toBe('Active plan');
    const ss = Array.from(document.querySelectorAll('.task-card .th .ss')).map((s) => s.textContent);
    expect(ss).toEqual(['Four steps', '2/4']);
  });
});

import { Fragment, type ReactElement } from 'react';
import { derivePrefix, isCompactionSummary, stripCompactionMarker } from '@varnosil/core-utils';
import type { AssistantSegment, PendingConfirm, ToolSegment } from '../../App/types';
import { EDIT_TOOLS, SHELL_TOOLS, extractCommand, shellState } from '../cards-logic';
import { AssistantText } from './assistant-text';
import { CompactionCard } from './compaction-card';
import { DiffCard } from './diff-card';
import { parseEditResult } from './parse-edit-result';
import { ReasoningCard } from './reasoning-card';
import { ShellCard } from './shell-card';
import { ToolCard } from './tool-card';

export interface ConfirmCallbacks {
  onApproveConfirm: (id: number) => void;
  onRejectConfirm: (id: number) => void;
  onAlwaysAllowConfirm: (id: number, prefix: string) => void;
}

export interface AssistantSegmentsProps extends ConfirmCallbacks {
  segments: readonly AssistantSegment[];
  pending: boolean;
  pendingConfirms: readonly PendingConfirm[];
}

/** The pending confirmation a running shell call answers to: the first with exactly its command. */
export function findShellApproval(
  seg: ToolSegment,
  pendingConfirms: readonly PendingConfirm[],
): PendingConfirm | undefined {
  if (seg.result !== undefined) return undefined;
  const command = extractCommand(seg.args);
  if (command === undefined) return undefined;
  return pendingConfirms.find((c) => c.command === command);
}

function ShellSegment({
  seg,
  pendingConfirms,
  onApproveConfirm,
  onRejectConfirm,
  onAlwaysAllowConfirm,
}: { seg: ToolSegment; pendingConfirms: readonly PendingConfirm[] } & ConfirmCallbacks): ReactElement {
  const command = extractCommand(seg.args) ?? seg.args;
  const approval = findShellApproval(seg, pendingConfirms);
  const state = shellState(seg, approval !== undefined);
  if (approval === undefined) {
    return <ShellCard command={command} output={seg.result} state={state} durationMs={seg.durationMs} />;
  }
  const id = approval.id;
  const prefix = derivePrefix(command);
  return (
    <ShellCard
      command={command}
      output={seg.result}
      state={state}
      durationMs={seg.durationMs}
      onApprove={() => onApproveConfirm(id)}
      onReject={() => onRejectConfirm(id)}
      alwaysAllowPrefix={prefix}
      onAlwaysAllow={() => onAlwaysAllowConfirm(id, prefix)}
    />
  );
}

function toolCardOf(seg: ToolSegment): ReactElement {
  return <ToolCard name={seg.name} args={seg.args} result={seg.result} ok={seg.ok} durationMs={seg.durationMs} />;
}

function EditSegment({ seg }: { seg: ToolSegment }): ReactElement {
  const blocks = parseEditResult(seg.result ?? '');
  if (blocks.length === 0) return toolCardOf(seg);
  return (
    <>
      {blocks.map((b, i) => (
        <DiffCard key={i} filename={b.filename} lines={b.lines} applied={seg.ok !== false} />
      ))}
    </>
  );
}

/** One element per segment of a reply, in order; each card keeps its place by position. */
export function AssistantSegments({
  segments,
  pending,
  pendingConfirms,
  ...callbacks
}: AssistantSegmentsProps): ReactElement {
  const last = segments.length - 1;
  return (
    <>
      {segments.map((seg, i) => {
        let el: ReactElement | null;
        if (seg.kind === 'text') {
          if (seg.text.trim() === '') el = null;
          else if (isCompactionSummary(seg.text)) el = <CompactionCard summary={stripCompactionMarker(seg.text)} />;
          else el = <AssistantText text={seg.text} />;
        } else if (seg.kind === 'reasoning') {
          el = <ReasoningCard text={seg.text} streaming={pending && i === last} />;
        } else if (SHELL_TOOLS.has(seg.name)) {
          el = <ShellSegment seg={seg} pendingConfirms={pendingConfirms} {...callbacks} />;
        } else if (EDIT_TOOLS.has(seg.name) && seg.result !== undefined && seg.result !== '') {
          el = <EditSegment seg={seg} />;
        } else {
          el = toolCardOf(seg);
        }
        return <Fragment key={i}>{el}</Fragment>;
      })}
    </>
  );
}

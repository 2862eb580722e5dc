export { parseEditResult, type DiffLine, type EditFileBlock } from './parse-edit-result';
export { Card, StatusIcon, type CardProps } from './card';
export { AssistantText } from './assistant-text';
export { ReasoningCard } from './reasoning-card';
export { ShellCard, type ShellCardProps } from './shell-card';
export { CompactionCard } from './compaction-card';
export { ToolCard, type ToolCardProps } from './tool-card';
export { DiffCard, type DiffCardProps } from './diff-card';
export { ApprovalCard, type ApprovalCardProps } from './approval-card';
export {
  AssistantSegments,
  findShellApproval,
  type AssistantSegmentsProps,
  type ConfirmCallbacks,
} from './assistant-segments';
export {
  extractCommand,
  mapTone,
  type ApprovalTone,
  type CardTone,
  type ShellState,
  type StatusState,
} from '../cards-logic';

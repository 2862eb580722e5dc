// Settings shorthand typed in the composer ("/effort max", "/mode yolo", "/plan")
// and the popup rows that stand for it.
import type { EditMode, ReasoningEffort } from './protocol';
import { EDIT_MODES, REASONING_EFFORTS } from './agent-options';

export type SlashSettingsCommand =
  | { type: 'editMode'; editMode: EditMode }
  | { type: 'reasoningEffort'; reasoningEffort: ReasoningEffort };

/** One popup row: the command text and the change it makes. */
export interface SlashSettingsDescriptor {
  cmd: string;
  action: SlashSettingsCommand;
}

const SHORTHAND = /^\/([A-Za-z0-9_-]+)(?:\s+(\S+))?$/;

const isEditMode = (v: string): v is EditMode => (EDIT_MODES as readonly string[]).includes(v);
const isEffort = (v: string): v is ReasoningEffort => (REASONING_EFFORTS as readonly string[]).includes(v);

/**
 * The settings change a whole input stands for, or null. The name and the one
 * optional argument are read in any case.
 */
export function parseSlashSettingsCommand(input: string): SlashSettingsCommand | null {
  const m = SHORTHAND.exec(input.trim());
  if (m === null) return null;
  const name = m[1].toLowerCase();
  const arg = m[2]?.toLowerCase();
  if (name === 'effort') {
    return arg !== undefined && isEffort(arg) ? { type: 'reasoningEffort', reasoningEffort: arg } : null;
  }
  if (name === 'plan' && arg === undefined) return { type: 'editMode', editMode: 'plan' };
  if ((name === 'model' || name === 'mode' || name === 'plan') && arg !== undefined && isEditMode(arg)) {
    return { type: 'editMode', editMode: arg };
  }
  return null;
}

/** The twelve settings rows of the slash popup, in popup order. */
export function buildSlashSettingsDescriptors(): SlashSettingsDescriptor[] {
  const mode = (editMode: EditMode): SlashSettingsCommand => ({ type: 'editMode', editMode });
  return [
    ...EDIT_MODES.map((m) => ({ cmd: `/model ${m}`, action: mode(m) })),
    { cmd: '/plan', action: mode('plan') },
    ...EDIT_MODES.filter((m) => m !== 'plan').map((m) => ({ cmd: `/plan ${m}`, action: mode(m) })),
    ...REASONING_EFFORTS.map((e) => ({
      cmd: `/effort ${e}`,
      action: { type: 'reasoningEffort', reasoningEffort: e } as const,
    })),
  ];
}

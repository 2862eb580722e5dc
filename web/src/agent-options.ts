// The models, edit modes and reasoning efforts the agent takes, in the order menus list them.
import type { EditMode, ReasoningEffort } from './protocol/types';

export const KNOWN_MODELS = ['deepseek-v4-flash', 'deepseek-v4-pro'] as const;
export const EDIT_MODES: readonly EditMode[] = ['plan', 'review', 'auto', 'yolo'];
export const REASONING_EFFORTS: readonly ReasoningEffort[] = ['low', 'medium', 'high', 'max'];

// The tab state: its records, its reducer and the helpers the views share.
import { zeroUsage } from './helpers';
import type { State } from './types';

export type * from './types';
export {
  countFileStats,
  extractToolFiles,
  fallbackSkillDesc,
  mergeSessionFiles,
  nextMessageTurn,
  sanitizeSettingsPatch,
  zeroUsage,
  type SettingsUpdate,
} from './helpers';
export {
  btwClientId,
  loadedClientId,
  nextErrorId,
  promptClientId,
  remoteClientId,
  skillClientId,
  warningId,
} from './ids';
export { applyIncoming } from './incoming';
export { reduce } from './reduce';
export { DiffStats, diffStatsSummary } from './DiffStats';

/** The state a new tab starts with. */
export function initialState(): State {
  return {
    ready: false,
    needsSetup: false,
    busy: false,
    messages: [],
    pendingConfirms: [],
    pendingPathAccess: [],
    pendingChoices: [],
    pendingPlans: [],
    pendingCheckpoints: [],
    pendingRevisions: [],
    activePlan: null,
    usage: zeroUsage(),
    sessions: [],
    externalImportSources: [],
    settings: null,
    qq: null,
    balance: null,
    mentionResults: null,
    mentionPreview: null,
    mcpSpecs: [],
    mcpBridged: false,
    skills: [],
    sessionFiles: [],
    memory: [],
    memoryDetail: null,
    jobs: [],
    activeSkill: null,
    queuedSends: [],
    retryNonce: 0,
  };
}

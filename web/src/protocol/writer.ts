import type {
  ChoiceVerdict,
  ConfirmationChoice,
  OutgoingCommand,
  SettingsPatchKey,
  TabCommand,
  TabCommandName,
} from './types';

/** The search engines' API keys: write-only, never kept by the interface. */
export const SEARCH_API_KEY_FIELDS = [
  'metasoApiKey',
  'tavilyApiKey',
  'perplexityApiKey',
  'exaApiKey',
  'braveApiKey',
  'ollamaApiKey',
] as const satisfies readonly SettingsPatchKey[];

export type SearchApiKeyField = (typeof SEARCH_API_KEY_FIELDS)[number];

/** Every `settings_save` field, in a fixed order. */
export const SETTINGS_PATCH_KEYS = [
  'reasoningEffort',
  'editMode',
  'budgetUsd',
  'baseUrl',
  'workspaceDir',
  'model',
  'editor',
  'webSearchEngine',
  'webSearchEndpoint',
  ...SEARCH_API_KEY_FIELDS,
  'subagentModels',
  'showSystemEvents',
] as const satisfies readonly SettingsPatchKey[];

type Answer = ConfirmationChoice | ChoiceVerdict | { type: string };

// Keys written after `tabId` and `cmd`, in wire order. `settings_save` and the
// answers are handled apart.
const FIELDS: { readonly [C in TabCommandName]: readonly string[] } = {
  user_input: ['text'],
  btw: ['text'],
  skill_run: ['name', 'args'],
  abort: [],
  new_chat: [],
  compact_history: [],
  retry: [],
  mention_query: ['query', 'nonce'],
  mention_preview: ['path', 'nonce'],
  mention_picked: ['path'],
  settings_save: [],
  setup_save_key: ['key'],
  confirm_response: ['id', 'response'],
  choice_response: ['id', 'response'],
  plan_response: ['id', 'response'],
  checkpoint_response: ['id', 'response'],
  revision_response: ['id', 'response'],
  session_load: ['name'],
  session_delete: ['name'],
  session_rename: ['name', 'title'],
  session_import_scan: [],
  session_import_bulk: ['sources'],
  session_import: ['source', 'path', 'name'],
  memory_read: ['path'],
  mcp_specs_add: ['spec'],
  mcp_specs_remove: ['spec'],
  jobs_list: [],
  jobs_stop: ['jobId'],
  jobs_stop_all: [],
  qq_status_get: [],
  qq_connect: [],
  qq_disconnect: [],
  qq_config_save: ['appId', 'appSecret', 'sandbox'],
};

function orderedAnswer(answer: Answer): Record<string, unknown> {
  if (answer.type === 'always_allow' && 'prefix' in answer) return { type: answer.type, prefix: answer.prefix };
  if (answer.type === 'pick' && 'optionId' in answer) return { type: answer.type, optionId: answer.optionId };
  return { type: answer.type };
}

/**
 * One command as one JSON line (no line feed), keys in wire order: per-tab
 * commands `tabId`, `cmd`, fields; `tab_close`/`tab_activate` `cmd`, `tabId`;
 * `desktop_resync`/`tab_open` `cmd` alone. An undefined field is left out, a
 * null is written as null; values are written as given (no trimming). Keys
 * that the command does not define are not written.
 * Throws when a `settings_save` does not hold exactly one settings field.
 */
export function writeCommand(command: OutgoingCommand): string {
  switch (command.cmd) {
    case 'desktop_resync':
    case 'tab_open':
      return JSON.stringify({ cmd: command.cmd });
    case 'tab_close':
    case 'tab_activate':
      return JSON.stringify({ cmd: command.cmd, tabId: command.tabId });
  }
  const source = command as unknown as Record<string, unknown>;
  const out: Record<string, unknown> = { tabId: command.tabId, cmd: command.cmd };
  if (command.cmd === 'settings_save') {
    const present = SETTINGS_PATCH_KEYS.filter((k) => source[k] !== undefined);
    if (present.length !== 1) {
      throw new Error(`settings_save needs exactly one settings field, got ${present.length}`);
    }
    out[present[0]] = source[present[0]];
    return JSON.stringify(out);
  }
  for (const key of FIELDS[command.cmd]) {
    const value = source[key];
    if (value === undefined) continue;
    out[key] = key === 'response' ? orderedAnswer(value as Answer) : value;
  }
  return JSON.stringify(out);
}

/** The line of a per-tab command sent by the tab `tabId`. */
export function writeTabCommand(tabId: string, command: TabCommand): string {
  return writeCommand({ tabId, ...command });
}
